/*
 * Builds a two-by-two grid of the top-up form: empty, filled in, its summary ticket, and the
 * result of a confirmed transfer. One GalleryEnv supplies the stores and the simulated modem to
 * all the pages. The forms are driven through their own fields and buttons, and the ticket dialog
 * is answered by a handler set on the shared prompts. That handler is replaced between the two
 * submissions, so their order matters: the first leaves the ticket, the second confirms it and
 * runs the dialogue.
 */
#include "app/config.h"
#include "gallery.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "seed.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/vantro/vantro_page.h"
#include "ui/workers/pool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

// False as well while no dialogue exists yet, so it can be polled straight after a click.
bool settled(session::SessionPanel* panel) {
    return panel->current() && !panel->current()->busy;
}

// The stores and the simulated fleet behind the pictured pages; deleted after them.
class GalleryEnv : public PictureStores {
public:
    explicit GalleryEnv(QObject* parent) : PictureStores(parent) {
        quick_waits();
        modem::SimulatedDeviceOptions o;
        o.serial = QStringLiteral("DEMO-0001");
        o.operator_name = QStringLiteral("Djezzy");
        o.latency = 0.0;
        manager.add_simulated(std::make_shared<modem::SimulatedDevice>(o));
        // The SIM's row is created first; update() then fills in its number and balance.
        sims->ensure(QStringLiteral("DEMO-0001"), QStringLiteral("Djezzy"));
        sims->update(QStringLiteral("DEMO-0001"),
                     {{QStringLiteral("phone_number"), QStringLiteral("0770998877")},
                      {QStringLiteral("balance_da"), qint64(3420)}});
        // Earlier top-ups, at fixed times.
        const struct {
            const char* number;
            const char* op;
            qint64 amount;
            const char* outcome;
            const char* at;
        } rows[] = {{"0661234567", "Mobilis", 1000, "success", "2026-03-14 09:05:33"},
                    {"0550123456", "Ooredoo", 500, "pending_sms", "2026-03-14 08:47:10"},
                    {"0770123456", "Djezzy", 200, "failed", "2026-03-13 18:22:41"}};
        for (const auto& r : rows) {
            // These sessions start under the running clock, unlike those of the SIM gallery; the
            // start time is overwritten further down.
            const qint64 id = history->start_session(QStringLiteral("DEMO-0001"), QString::fromUtf8(r.op),
                                                     QStringLiteral("*710*…#"),
                                                     {.kind = QStringLiteral("transfer"),
                                                      .method = QStringLiteral("normal"),
                                                      .op = QString::fromUtf8(r.op),
                                                      .target_number = QString::fromUtf8(r.number),
                                                      .amount_da = r.amount});
            history->end_session(id, QStringLiteral("closed"));
            // Every outcome in the table must be a name status_of knows, because its result is
            // dereferenced unchecked.
            history->set_outcome(id, {*parlune::vantro::status_of(QString::fromUtf8(r.outcome)),
                                      QStringLiteral("operator_success")});
            // Puts the table's fixed time in place of the real start time, so the listed history
            // does not change from run to run. The values bind in order: time, then id.
            history->_exec(QStringLiteral("UPDATE sessions SET started_at = ? WHERE id = ?"),
                           {QString::fromUtf8(r.at), id});
        }
    }
    // Each page works on this object's stores, so the object must outlive it. The fixed size keeps
    // the pictured forms equal, however much each one holds.
    vantro::VantroPage* page(QWidget* parent) {
        // The operator's own question before the transfer is answered yes: the clerk sends "1".
        auto* p = new vantro::VantroPage(deps(), &session::make_embedded_session);
        p->setParent(parent);
        p->setFixedSize(720, 1120);
        p->set_modems(manager.infos());
        return p;
    }
};

// A Djezzy number, 500 DA and the SIM's PIN, as the clerk fills them in.
void fill(vantro::VantroPage* page) {
    // The number goes in before the buttons are looked up, since typing it brings in the amount
    // row.
    auto* number = page->findChild<QLineEdit*>(QStringLiteral("rcNumber"));
    number->setText(QStringLiteral("0770123456"));
    for (QPushButton* b : page->findChildren<QPushButton*>(QStringLiteral("amt"))) {
        // The trailing space makes the match exact: "500 DA" is clicked, "5000 DA" is not.
        if (b->text().startsWith(QStringLiteral("500 ")))
            b->click();
    }
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
        // The PIN field is recognised by its masked echo mode rather than by a name, which leaves
        // the number field untouched.
        if (e->echoMode() == QLineEdit::Password)
            e->setText(QStringLiteral("4821"));
    }
}

// The form's own button, which opens the ticket; the one that confirms inside the ticket is
// "rcGo".
QPushButton* go_button(vantro::VantroPage* page) {
    return page->findChild<QPushButton*>(QStringLiteral("rcNext"));
}

// Both alignments are to the top, so a short picture stays under its caption instead of being
// centred beside a taller neighbour.
void add(QGridLayout* grid, int row, int col, const QString& caption, QWidget* content) {
    auto* box = new QVBoxLayout;
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("muted"));
    box->addWidget(label);
    box->addWidget(content, 0, Qt::AlignTop);
    grid->addLayout(box, row, col, Qt::AlignTop);
}

}  // namespace

QWidget* build_vantro_gallery() {
    workers::init_dispatcher();
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(28, 24, 28, 28);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(20);
    auto* pages = root;
    // Created without a parent on purpose: as a child of root from the start, it would be deleted
    // ahead of the pages added later.
    auto* env = new GalleryEnv(nullptr);

    vantro::VantroPage* empty = env->page(pages);
    add(grid, 0, 0, t("Formulaire vide", "نموذج فارغ"), empty);

    vantro::VantroPage* filled = env->page(pages);
    fill(filled);
    add(grid, 0, 1, t("Numéro Djezzy, 500 DA, SIM choisie", "رقم جازي، 500 دج، الشريحة مختارة"), filled);

    // The ticket of the filled form, pictured as it opens, then left with "Modifier".
    auto* ticket = new QLabel;
    // Must be in place before the click below, which opens the dialog. The label is captured by
    // pointer and receives its picture inside the handler.
    env->prompts.on_dialog = [ticket](QDialog& d) {
        // Its whole size: adjustSize() keeps a window within two thirds of the screen, and the summary
        // would scroll.
        d.resize(d.sizeHint().expandedTo(QSize(520, 0)));
        // Grabbed before the button is clicked, while the ticket is still open.
        ticket->setPixmap(d.grab());
        d.findChild<QPushButton*>(QStringLiteral("rcGhost"))->click();
        return d.result();
    };
    go_button(filled)->click();
    add(grid, 1, 0, t("Récapitulatif avant l'envoi", "الملخص قبل الإرسال"), ticket);

    // The same top-up confirmed: the dialogue really runs on the simulated modem, then its "1".
    vantro::VantroPage* result = env->page(pages);
    fill(result);
    // Replaces the first handler, whose form has already been submitted. From here a ticket is
    // confirmed.
    env->prompts.on_dialog = [](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("rcGo"))->click();
        return d.result();
    };
    go_button(result)->click();
    // With no session panel on the page the cast gives null, and the page is pictured as it
    // stands.
    if (auto* panel = qobject_cast<session::SessionPanel*>(result->panel())) {
        wait_for([panel] { return settled(panel); });
        click_choice(panel, QStringLiteral("1"));
        // Being settled is not enough here: just after the click the panel may still show the
        // first step, not yet busy. Asking for two steps makes the wait last until the answer to
        // "1" has arrived.
        wait_for([panel] { return settled(panel) && panel->current_session()->steps().size() == 2; });
    }
    add(grid, 1, 1, t("Recharge réussie", "شحن ناجح"), result);
    // The last child: deleted after the pages that use its stores.
    env->setParent(root);
    return root;
}

}  // namespace parlune::ui::screenshots
