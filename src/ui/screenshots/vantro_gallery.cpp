/*
 * Builds one widget picturing the top-up page in four states: an empty form, a filled one, the
 * ticket of that form and a finished top-up. The pages are driven through their own fields and
 * buttons, over a history database in a temporary folder and one simulated modem, all held by a
 * single GalleryEnv. A click on the go button opens the ticket, whose handler grabs it or accepts
 * it; an accepted one reaches DemoSession, which runs the dialogue on the calling thread, so its
 * result can be read straight after the click. The environment must outlive the pages, which use
 * its stores by reference.
 */
#include "app/config.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/widgets.h"
#include "ui/screenshots/gallery.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/vantro/vantro_page.h"
#include "ussd/session.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

// Picks the caption by the current language's direction: the Arabic text when it runs right to
// left, else the French one. Both are read as UTF-8.
QString t(const char* fr, const char* ar) {
    return QString::fromUtf8(i18n::is_rtl() ? ar : fr);
}

// Stands in for the embedded session screen: runs the handed code at once on the simulated modem
// and shows the last screen of the dialogue.
class DemoSession : public window::SessionView {
public:
    // The environment owns the SIM book, so the shared pointer the session wants gets a deleter
    // that does nothing.
    DemoSession(modem::ModemManager& manager, std::shared_ptr<storage::HistoryStore> history,
                ussd::SimBookApi& book)
        : manager_(manager), history_(std::move(history)), book_(&book, [](ussd::SimBookApi*) {}) {
        auto* layout = new QVBoxLayout(this);
        screen_ = kit::plain_label(QString(), QStringLiteral("muted"), {.wrap = true});
        layout->addWidget(screen_);
        layout->addStretch(1);
    }
    void select_modem(const QString&) override {}
    void set_modems(const window::ModemInfos&) override {}
    // Before the first dialogue the label keeps its text; a dialogue without a current step
    // empties it. The signal goes out in both cases, as the contract promises one after every full
    // redraw.
    void render() override {
        if (session_) {
            const auto step = session_->current();
            screen_->setText(step ? step->received : QString());
        }
        Q_EMIT state_changed();
    }
    void reload_favorites() override {}
    void shutdown() override {}
    // Refuses only an id the manager does not know. Otherwise the reply has been waited for and
    // drawn when this returns, with no worker involved.
    bool start_preset(const QString& device_id, const QString& code, const QString& display,
                      const QStringList& secrets, const ussd::SessionMeta& meta,
                      window::UserConfirmed) override {
        const auto device = manager_.get(device_id);
        if (!device)
            return false;
        // Two reply waits of 2 seconds, then a poll interval of 0.01: short enough for a dialogue
        // that holds the calling thread.
        auto timings = [] { return ussd::SessionTimings{2.0, 2.0, 0.01}; };
        session_ = std::make_shared<ussd::UssdSession>(device, timings, history_, secrets, meta, book_);
        session_->start(code, display);
        render();
        return true;
    }
    // False before the first dialogue and again once it has ended; current_session() still returns
    // the ended one.
    bool session_active() const override { return session_ && session_->is_open(); }
    std::shared_ptr<ussd::UssdSession> current_session() const override { return session_; }

private:
    modem::ModemManager& manager_;
    std::shared_ptr<storage::HistoryStore> history_;
    std::shared_ptr<ussd::SimBookApi> book_;
    QLabel* screen_ = nullptr;
    std::shared_ptr<ussd::UssdSession> session_;
};

// The stores and the simulated fleet behind the pictured pages; deleted after them.
class GalleryEnv : public QObject {
public:
    // The order matters: the SIM store is built on the history, the book on both, and the monitor
    // on all three. The serial DEMO-0001 ties the device, its SIM row, the sessions below and
    // info() together, so it must be the same text in each.
    explicit GalleryEnv(QObject* parent) : QObject(parent) {
        history = std::make_shared<storage::HistoryStore>(dir.filePath(QStringLiteral("history.db")));
        sims = std::make_unique<storage::SimStore>(*history);
        book = std::make_unique<monitor::SimBook>(*history, *sims);
        monitor = std::make_unique<monitor::SimMonitor>(settings, *history, *sims, *book);
        modem::SimulatedDeviceOptions o;
        o.serial = QStringLiteral("DEMO-0001");
        o.operator_name = QStringLiteral("Djezzy");
        // No delay before a simulated reply: DemoSession waits for it on the thread that builds
        // the gallery.
        o.latency = 0.0;
        manager.add_simulated(std::make_shared<modem::SimulatedDevice>(o));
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
        // Each row goes through the history's own calls, opened, ended, then given its outcome.
        // start_session takes no time, so the start is overwritten afterwards by row id, which
        // keeps the pictured dates the same from one run to the next.
        for (const auto& r : rows) {
            const qint64 id = history->start_session(QStringLiteral("DEMO-0001"), QString::fromUtf8(r.op),
                                                     QStringLiteral("*710*…#"),
                                                     {.kind = QStringLiteral("transfer"),
                                                      .method = QStringLiteral("normal"),
                                                      .op = QString::fromUtf8(r.op),
                                                      .target_number = QString::fromUtf8(r.number),
                                                      .amount_da = r.amount});
            history->end_session(id, QStringLiteral("closed"));
            history->set_outcome(id, QString::fromUtf8(r.outcome), QStringLiteral("operator_success"));
            history->_exec(QStringLiteral("UPDATE sessions SET started_at = ? WHERE id = ?"),
                           {QString::fromUtf8(r.at), id});
        }
    }
    // Taken down in the reverse order of building, since each store refers to those made before
    // it. The history is closed explicitly, because sessions may still share it, and before `dir`
    // removes the folder its file is in.
    ~GalleryEnv() override {
        monitor.reset();
        book.reset();
        sims.reset();
        history->close();
    }

    // Dereferences the stores, so it may be called only once the constructor has made them.
    window::PageDeps deps() { return {settings, manager, *history, *sims, *book, *monitor}; }

    // The maker captures this environment and runs with its stores. The size is fixed so that the
    // pages come out alike whatever they hold, and the one modem listed carries the id that
    // start_preset looks up in the manager.
    vantro::VantroPage* page(QWidget* parent) {
        auto* p = new vantro::VantroPage(
            deps(), [this](const window::PageDeps&) { return new DemoSession(manager, history, *book); });
        p->setParent(parent);
        p->setFixedSize(720, 1120);
        p->set_modems({info()});
        return p;
    }

    static modem::ModemInfo info() {
        modem::ModemInfo m;
        m.device_id = QStringLiteral("DEMO-0001");
        m.operator_name = QStringLiteral("Djezzy");
        m.state = QStringLiteral("ready");
        m.simulated = true;
        return m;
    }

    // Declared first, so destroyed last: the folder outlasts the history file opened in it.
    QTemporaryDir dir;
    app::Settings settings;
    modem::ModemManager manager{settings};
    std::shared_ptr<storage::HistoryStore> history;
    std::unique_ptr<storage::SimStore> sims;
    std::unique_ptr<monitor::SimBook> book;
    std::unique_ptr<monitor::SimMonitor> monitor;
};

// A Djezzy number, 500 DA and the SIM's PIN, as the clerk fills them in.
void fill(vantro::VantroPage* page) {
    auto* number = page->findChild<QLineEdit*>(QStringLiteral("rcNumber"));
    number->setText(QStringLiteral("0770123456"));
    // The space after 500 keeps longer figures out: "500 DA" matches, "5000 DA" and "1 500 DA" do
    // not.
    for (QPushButton* b : page->findChildren<QPushButton*>(QStringLiteral("amt"))) {
        if (b->text().startsWith(QStringLiteral("500 ")))
            b->click();
    }
    // The PIN field is known by its hidden echo, not by a name; every password field of the page
    // would get the same digits.
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
        if (e->echoMode() == QLineEdit::Password)
            e->setText(QStringLiteral("4821"));
    }
}

QPushButton* go_button(vantro::VantroPage* page) {
    return page->findChild<QPushButton*>(QStringLiteral("rcNext"));
}

// The grid's widget becomes the parent of both label and content, so the ticket label, made
// without one, is owned from here on. Top alignment keeps a short picture from being stretched to
// its row's height.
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
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(28, 24, 28, 28);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(20);
    auto* pages = root;
    // No parent yet: a parent deletes its children in the order they joined it, and the pages have
    // to go first.
    auto* env = new GalleryEnv(nullptr);

    vantro::VantroPage* empty = env->page(pages);
    add(grid, 0, 0, t("Formulaire vide", "نموذج فارغ"), empty);

    vantro::VantroPage* filled = env->page(pages);
    fill(filled);
    add(grid, 0, 1, t("Numéro Djezzy, 500 DA, SIM choisie", "رقم جازي، 500 دج، الشريحة مختارة"), filled);

    // The ticket of the filled form, pictured as it opens, then left with "Modifier".
    auto* ticket = new QLabel;
    // Set before the click, which calls it with the dialog. The ticket is at least 520 wide: 430
    // becomes 520, 600 stays. grab() paints the dialog into a pixmap, so the picture outlives it,
    // and going back sends nothing, which leaves the form filled.
    filled->set_ticket_asker([ticket](vantro::TicketDialog& d) {
        d.adjustSize();
        d.resize(qMax(d.width(), 520), d.height());
        ticket->setPixmap(d.grab());
        d.back()->click();
    });
    go_button(filled)->click();
    add(grid, 1, 0, t("Récapitulatif avant l'envoi", "الملخص قبل الإرسال"), ticket);

    // A page of its own, so that the filled form above stays as pictured.
    vantro::VantroPage* result = env->page(pages);
    fill(result);
    result->set_ticket_asker([](vantro::TicketDialog& d) { d.go()->click(); });
    go_button(result)->click();
    // No session means that the top-up did not start. The answer "1" is sent as plain text, not a
    // secret, and as a spend of 500.
    if (auto session = result->panel()->current_session())
        session->send(QStringLiteral("1"), false, true, 500);
    // The answer went to the session directly, past the panel, so the panel has to be told to draw
    // the new step; its signal then tells the page.
    result->panel()->render();
    add(grid, 1, 1, t("Recharge réussie", "شحن ناجح"), result);
    // The last child: deleted after the pages that use its stores.
    env->setParent(root);
    return root;
}

}  // namespace parlune::ui::screenshots
