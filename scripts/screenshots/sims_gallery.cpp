// The SIM page over a seeded database (four SIMs: one low on credit, one offline, one without its
// reseller PIN; two open alerts), the SIM settings dialog and the list of balance reads.
#include "app/config.h"
#include "base/clock.h"
#include "gallery.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "seed.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/sims/sim_settings_dialog.h"
#include "ui/sims/sim_texts.h"
#include "ui/sims/sims_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 30, 0), Qt::UTC);

using World = PictureStores;

// Freezes the program's clock at `stamp` (local time) until the next call or until set_wall_clock
// gets an empty function. Stores written afterwards take this moment as now, so each call must
// come before the writes it dates.
void at(const QString& stamp) {
    const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    base::set_wall_clock([t] { return t; });
}

// Fields not set here keep the defaults of ModemInfo.
modem::ModemInfo info(const char* id, const char* model, const char* op, int bars, const char* state) {
    modem::ModemInfo m;
    m.device_id = QString::fromUtf8(id);
    m.model = QString::fromUtf8(model);
    m.operator_name = QString::fromUtf8(op);
    m.signal_bars = bars;
    m.state = QString::fromUtf8(state);
    return m;
}

// Records one finished transfer, with the clock frozen at `when` for its start, end and outcome
// alike. The dialled code and target number are the same for every row; modem, operator, amount,
// outcome and time vary. The clock is left at `when`, so a caller that needs another time must set
// it again.
void topup(World& w, const char* modem, const char* op, qint64 amount, const char* outcome,
           const char* when) {
    at(QString::fromLatin1(when));
    const qint64 id = w.history->start_session(QString::fromLatin1(modem), QString::fromLatin1(op),
                                               QStringLiteral("*610*0661234567*500#"),
                                               {.kind = QStringLiteral("transfer"),
                                                .op = QString::fromLatin1(op),
                                                .target_number = QStringLiteral("0661234567"),
                                                .amount_da = amount});
    w.history->end_session(id, QStringLiteral("closed"));
    // The result of status_of is dereferenced unchecked, so `outcome` must be a name it knows,
    // such as "success" or "pending_sms".
    w.history->set_outcome(id, {*parlune::vantro::status_of(QString::fromLatin1(outcome)), QString()});
}

// Fills a new set of stores and returns it, owned by `owner`. On return the clock is still frozen
// at 15:30 on 14 March, so that a caller can build its widgets at that moment; the caller must
// then release it.
World* seed(QObject* owner) {
    // 1000 DA is the general low-credit threshold of these stores. DZ-7701, at 640 DA, falls below
    // it.
    auto* w = new World(owner, 1000);
    auto& s = *w->sims;
    at(QStringLiteral("2026-03-14 09:12:00"));
    s.ensure(QStringLiteral("DZ-7701"), QStringLiteral("Djezzy"));
    s.set_number(QStringLiteral("DZ-7701"), QStringLiteral("0770123456"), std::nullopt,
                 QStringLiteral("ussd"));
    s.record_balance(QStringLiteral("DZ-7701"), 640, QStringLiteral("ussd"),
                     QStringLiteral("Votre solde est de 640 DA."));
    // The alert is raised by hand rather than by a monitor pass; its detail holds the balance,
    // then the threshold.
    s.raise_alert(QStringLiteral("DZ-7701"), QStringLiteral("low_balance"), QStringLiteral("640|1000"));

    at(QStringLiteral("2026-03-14 14:05:00"));
    s.ensure(QStringLiteral("MB-6602"), QStringLiteral("Mobilis"));
    s.set_number(QStringLiteral("MB-6602"), QStringLiteral("0661987654"), QStringLiteral("sama"),
                 QStringLiteral("ussd"));
    // Two older reads give this SIM a history. Each amount is also put into the reply text, so
    // 9800 is stored with "Solde: 9800 DA" and the number agrees with the message.
    for (const auto& [when, amount] :
         {std::pair{"2026-03-12 10:00:00", 9800}, {"2026-03-13 18:20:00", 9450}}) {
        at(QString::fromLatin1(when));
        s.record_balance(QStringLiteral("MB-6602"), amount, QStringLiteral("ussd"),
                         QStringLiteral("Solde: %1 DA\nBonus: 0 DA").arg(amount));
    }
    // The clock steps back from 14:05 to date a failed read in the morning, then returns for the
    // last balance. The reads are thus written in time order, with 8450 DA as the latest.
    at(QStringLiteral("2026-03-14 08:40:00"));
    s.record_failed_read(QStringLiteral("MB-6602"), QStringLiteral("Pas de réponse du réseau"));
    at(QStringLiteral("2026-03-14 14:05:00"));
    s.record_balance(QStringLiteral("MB-6602"), 8450, QStringLiteral("ussd"),
                     QStringLiteral("Solde: 8450 DA\nBonus: 0 DA"));
    // The expected balance follows from the other rows: 9450 DA the evening before, less the
    // successful 500 DA top-up at 10:15, gives 8950. The read at 14:05 found 8450, so the alert
    // below reports 500 DA missing, expected value first.
    s.update(QStringLiteral("MB-6602"),
             {{QStringLiteral("expected_da"), qint64(8950)},
              {QStringLiteral("note"), QStringLiteral("Puce du comptoir, rechargée le lundi")}});
    s.raise_alert(QStringLiteral("MB-6602"), QStringLiteral("balance_deficit"), QStringLiteral("8950|8450"));
    w->settings.set_pin(QStringLiteral("MB-6602"), QStringLiteral("2468"));

    at(QStringLiteral("2026-03-14 12:00:00"));
    // No balance is recorded for this SIM, so the page also has a row without one.
    s.ensure(QStringLiteral("OO-5503"), QStringLiteral("Ooredoo"));
    s.set_number(QStringLiteral("OO-5503"), QStringLiteral("0555246810"), std::nullopt,
                 QStringLiteral("sms"));

    s.ensure(QStringLiteral("MB-6604"), QStringLiteral("Mobilis"));
    s.set_number(QStringLiteral("MB-6604"), QStringLiteral("0660135790"), QStringLiteral("arseli"),
                 QStringLiteral("manual"));
    at(QStringLiteral("2026-03-13 19:45:00"));
    s.record_balance(QStringLiteral("MB-6604"), 15200, QStringLiteral("sms"),
                     QStringLiteral("Solde 15200 DA"));
    // This SIM gets a threshold of its own, 5000 DA instead of 1000. Its 15200 DA is above both,
    // so it needs no alert.
    s.update(QStringLiteral("MB-6604"), {{QStringLiteral("low_threshold_da"), qint64(5000)}});
    w->settings.set_pin(QStringLiteral("MB-6604"), QStringLiteral("1357"));

    // Rows are grouped by SIM, not by time: the 10:15 top-up is inserted after the 13:40 one, so
    // ids do not follow the start times.
    topup(*w, "DZ-7701", "Djezzy", 500, "success", "2026-03-14 09:20:00");
    topup(*w, "DZ-7701", "Djezzy", 1000, "success", "2026-03-14 11:02:00");
    topup(*w, "DZ-7701", "Djezzy", 200, "failed", "2026-03-14 13:40:00");
    topup(*w, "MB-6602", "Mobilis", 500, "success", "2026-03-14 10:15:00");
    topup(*w, "MB-6602", "Mobilis", 100, "review", "2026-03-14 14:50:00");
    topup(*w, "OO-5503", "Ooredoo", 300, "pending_sms", "2026-03-14 15:10:00");
    // Later than every seeded stamp, the last being 15:10, so nothing on the page lies in the
    // future.
    at(QStringLiteral("2026-03-14 15:30:00"));
    return w;
}

// The modem list the page is shown, written by hand because no modem is added to the manager of
// these stores. The ids must match the SIMs of seed(), or the rows and their modems would not
// meet.
QList<modem::ModemInfo> fleet() {
    QList<modem::ModemInfo> out;
    out << info("DZ-7701", "E3372h", "Djezzy", 4, "ready");
    modem::ModemInfo mb = info("MB-6602", "E8372", "Mobilis", 3, "ready");
    // Set before the insertion, since the list stores a copy.
    mb.simulated = true;
    out << mb;
    out << info("OO-5503", "E3372", "Ooredoo", 2, "ready");
    // The offline SIM: state "error", with -1 in place of a bar count.
    out << info("MB-6604", "E3372", "Mobilis", -1, "error");
    return out;
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("muted"));
    return label;
}

}  // namespace

QWidget* build_sims_gallery() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* lay = new QVBoxLayout(root);
    lay->setContentsMargins(0, 0, 0, 0);
    World* w = seed(root);
    auto* page = new sims::SimsPage(w->manager, w->settings, *w->history, *w->sims, *w->monitor, w->prompts);
    // Given while the clock is still frozen, so times worked out here are measured from 15:30; the
    // real clock comes back on the next line.
    page->set_modems(fleet());
    base::set_wall_clock({});
    QWidget* body = page->findChild<QScrollArea*>()->widget();
    // The minimum height is that of the scrolled content, so the picture shows all rows without a
    // scroll bar. It is measured after set_modems, once the rows exist.
    page->setMinimumSize(1180, body->sizeHint().height());
    lay->addWidget(page);
    return root;
}

QWidget* build_sims_dialogs_gallery() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(28, 24, 28, 28);
    row->setSpacing(28);
    World* w = seed(root);

    auto* left = new QVBoxLayout;
    const bool ar = i18n::is_rtl();
    left->addWidget(caption(ar ? QStringLiteral("إعدادات الشريحة") : QStringLiteral("Réglages d’une SIM")));
    // get() is dereferenced unchecked; seed() has created this SIM with ensure(), as it has
    // OO-5503 below.
    auto* dialog = new sims::SimSettingsDialog(*w->sims->get(QStringLiteral("MB-6602")), w->settings);
    // A dialog is a window of its own by default. Qt::Widget makes it an ordinary child that the
    // column can lay out and draw.
    dialog->setWindowFlags(Qt::Widget);
    left->addWidget(dialog);
    left->addWidget(caption(ar ? QStringLiteral("حقل غير صالح") : QStringLiteral("Un champ refusé")));
    auto* bad = new sims::SimSettingsDialog(*w->sims->get(QStringLiteral("OO-5503")), w->settings);
    bad->setWindowFlags(Qt::Widget);
    // A thousands comma makes the entry one to refuse. check() is called directly, so the error
    // shows without pressing a button.
    bad->findChild<QLineEdit*>(QStringLiteral("threshold"))->setText(QStringLiteral("1,000"));
    bad->check();
    left->addWidget(bad);
    left->addStretch(1);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(caption(i18n::tr(QStringLiteral("sim.reads"))));
    auto* box = new QMessageBox(QMessageBox::Information, i18n::tr(QStringLiteral("sim.reads")), QString(),
                                QMessageBox::Ok);
    box->setWindowFlags(Qt::Widget);
    // Plain text keeps the line breaks and stops Qt from reading an operator's message as markup.
    box->setTextFormat(Qt::PlainText);
    // MB-6602 has the fullest history: balances of 9800, 9450 and 8450 DA and one failed attempt.
    box->setText(sims::reads_text(w->sims->balance_reads(QStringLiteral("MB-6602"), 15)));
    right->addWidget(box);
    right->addStretch(1);
    row->addLayout(right, 1);
    base::set_wall_clock({});
    return root;
}

}  // namespace parlune::ui::screenshots
