// The dashboard over a seeded 30-day history with every tile kind, four modems and their SIMs.
#include "app/config.h"
#include "base/clock.h"
#include "gallery.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/kit/segmented.h"
#include "ui/workers/pool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

// The moment the whole gallery is set at, a Sunday. Every seeded session is placed relative to it,
// so the content does not change with the day it is run.
const QDateTime kNow(QDate(2026, 3, 15), QTime(14, 30, 0));

// Fields other than these three keep their defaults.
modem::ModemInfo modem_in(const char* id, const char* op, const char* state) {
    modem::ModemInfo m;
    m.device_id = QString::fromUtf8(id);
    m.operator_name = QString::fromUtf8(op);
    m.state = QString::fromUtf8(state);
    return m;
}

// Owns the stores the page reads; the page goes first.
class DashboardGallery : public QWidget {
public:
    // The order matters: the SIM store is built on the history store, and both are filled before
    // the page is made. The page is made and driven while the replaced clock is in force, so that
    // its idea of today matches the seeded days.
    DashboardGallery() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        history_ = std::make_unique<storage::HistoryStore>(dir_.filePath(QStringLiteral("history.db")));
        sims_ = std::make_unique<storage::SimStore>(*history_);
        {
            // The lambda reads clock_ at each call, so assigning clock_ is enough to move the time
            // while this object lives.
            base::ScopedWallClock wall([this] { return clock_; });
            seed();
            page_ = new dashboard::DashboardPage(*history_, *sims_, settings_);
            layout->addWidget(page_);
            settle();
            // The first three ids are those used in seed(), so these modems have sessions and SIM
            // records. The fourth has neither, and carries markup in its id and an empty operator
            // name to show how the page copes with them.
            page_->set_modems({modem_in("867530901234567", "Djezzy", "ready"),
                               modem_in("SIM-MOB-01", "ALG Mobilis", "busy"),
                               modem_in("G4T7K19A02", "Ooredoo", "error"),
                               modem_in("<b>E3372</b>", "", "blocked")});
            settle();
            // The 30-day period, as a click on its button.
            for (QWidget* w : page_->findChildren<QWidget*>()) {
                // Takes the first segmented bar found under the page and its third button, then
                // stops. Another such bar placed earlier in the page, or a new button order, would
                // change what is clicked.
                if (auto* bar = dynamic_cast<kit::Segmented*>(w)) {
                    bar->buttons()[2].second->click();
                    break;
                }
            }
            settle();
        }
    }
    // The page holds on to the stores, and as a child widget it would otherwise be deleted by the
    // QWidget destructor, which runs after the members are gone. Deleting it here also takes it
    // off the child list, so it is not deleted twice.
    ~DashboardGallery() override { delete page_; }

    // Asks for the full height of the scrolled content, so that the picture shows all of it
    // instead of the visible part. Without a scroll area or content it falls back to a fixed size.
    QSize sizeHint() const override {
        auto* area = page_->findChild<QScrollArea*>();
        if (!area || !area->widget())
            return {1320, 900};
        // The main window's width; the content wraps to it, so its height is taken at that width.
        constexpr int width = 1320;
        QWidget* content = area->widget();
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return {width, height};
    }

private:
    // Runs the event loop until the page is no longer busy, since results from background work can
    // only arrive while events are handled. It gives up after 20 seconds and returns normally, and
    // needs page_ to be set.
    void settle() {
        QElapsedTimer timer;
        timer.start();
        while (page_->busy() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Writes one finished session through the store's own calls. The clock is set to the start
    // before start_session and moved on by `seconds` before end_session, so the two calls see
    // different times.
    qint64 add(const QDateTime& at, const char* modem, const char* op, const char* method, const char* kind,
               const QString& number, std::optional<qint64> amount, const char* outcome, const char* reason,
               int seconds) {
        clock_ = at;
        storage::SessionStart start;
        start.kind = QString::fromUtf8(kind);
        start.method = QString::fromUtf8(method);
        start.op = QString::fromUtf8(op);
        start.target_number = number;
        start.amount_da = amount;
        // With a number the code carries it, for example *710*0661234567#; the session without a
        // number gets the fixed code.
        const QString code =
            number.isEmpty() ? QStringLiteral("*600*1#") : QStringLiteral("*710*") + number + u'#';
        const qint64 id =
            history_->start_session(QString::fromUtf8(modem), QString::fromUtf8(op), code, start);
        // The result of status_of is dereferenced unchecked, so `outcome` must be a status name it
        // knows.
        history_->set_outcome(
            id, {*parlune::vantro::status_of(QString::fromUtf8(outcome)), QString::fromUtf8(reason)});
        clock_ = at.addSecs(seconds);
        history_->end_session(id, QStringLiteral("closed"));
        return id;
    }

    // Must run while the replaced clock is in force, because add() sets times only through clock_.
    // Days go from oldest to newest, but sessions within a day are not in time order.
    void seed() {
        const char* modems[] = {"867530901234567", "SIM-MOB-01", "G4T7K19A02"};
        const char* ops[] = {"Djezzy", "Mobilis", "Ooredoo"};
        const char* prefixes[] = {"07", "06", "05"};
        const char* methods[] = {"normal", "normal", "offers_1", "invoice", "normal", "international"};
        const qint64 amounts[] = {100, 200, 500, 1000, 1500, 2000};
        // A busy afternoon and a quieter morning, more on market days.
        for (int d = 29; d >= 0; --d) {
            const QDate day = kNow.date().addDays(-d);
            // Day 4 is Thursday. For d = 10, Thursday 5 March, this gives 3 + 70 % 9 + 6 = 16
            // sessions; for today, a Sunday, it gives 3.
            const int n = 3 + (d * 7) % 9 + (day.dayOfWeek() == 4 ? 6 : 0);
            for (int i = 0; i < n; ++i) {
                // A scattered but repeatable value from 0 to 96, from which the operator, time,
                // outcome, number, amount and duration are all derived.
                const int k = (d * 31 + i * 17) % 97;
                const int o = (k + i) % 3;
                // Every third session falls at 9 to 11 h, the others at 14 to 18 h.
                const int hour = (i % 3 == 0) ? 9 + k % 3 : 14 + k % 5;
                const QDateTime at(day, QTime(hour, (k * 7) % 60, (k * 13) % 60));
                // Drops today's generated sessions later than 14:20, so none lies in the future.
                // For i = 1, k is 17 and the time 16:59:41, so it is skipped; only the 09:00 one
                // stays today.
                if (d == 0 && at > kNow.addSecs(-600))
                    continue;
                const char* outcome = "success";
                const char* reason = "operator_success";
                if (k % 11 == 0) {
                    outcome = "failed";
                    reason = "operator_rejected";
                } else if (k % 13 == 0) {
                    // Reached only when k is not a multiple of 11, so k = 0 counts as rejected.
                    // Here k = 13 gives no_response and k = 26 gives sms_failed.
                    outcome = "failed";
                    reason = k % 2 ? "no_response" : "sms_failed";
                }
                // Two prefix digits and eight more make ten. For k = 17 and prefix 07 the result
                // is 0761780393; the largest k gives 70053984, still eight digits.
                const QString number =
                    QString::fromUtf8(prefixes[o]) +
                    QStringLiteral("%1").arg(60000000 + k * 104729 % 39999999, 8, 10, QLatin1Char('0'));
                // Modem and operator share the index o, so a modem never changes operator. Method
                // and amount share k % 6, so invoice, for example, always goes with 1000.
                add(at, modems[o], ops[o], methods[k % 6], "transfer", number, amounts[k % 6], outcome,
                    reason, 6 + k % 23);
            }
        }
        // Still to decide, awaited SMS, and one without a number or operator.
        add(kNow.addSecs(-3 * 3600), "SIM-MOB-01", "Mobilis", "normal", "transfer",
            QStringLiteral("0661234567"), 1000, "review", "no_clear_success", 41);
        add(kNow.addSecs(-2 * 3600), "G4T7K19A02", "Ooredoo", "normal", "transfer",
            QStringLiteral("0551234567"), 500, "review", "no_response", 60);
        // The empty strings and the missing amount are deliberate: the page has to show a session
        // that has almost nothing to display.
        add(kNow.addSecs(-3000), "", "", "", "offer_direct", QString(), std::nullopt, "review", "", 25);
        add(kNow.addSecs(-1200), "SIM-MOB-01", "Mobilis", "normal", "transfer", QStringLiteral("0698765432"),
            2000, "pending_sms", "sms_expected", 12);
        add(kNow.addSecs(-400), "867530901234567", "Djezzy", "normal", "transfer",
            QStringLiteral("0770112233"), 1500, "success", "operator_success", 9);
        // The last add() left the clock at 14:23:29, the end of its session. It must be back at
        // kNow before the SIM records are written and the page is built.
        clock_ = kNow;

        // These ids must match the ones given to the page and to the sessions above. The three
        // SIMs differ on purpose: one with number and balance, one that also has an alert, and one
        // with only an alert.
        sims_->ensure(QStringLiteral("867530901234567"), QStringLiteral("Djezzy"));
        sims_->set_number(QStringLiteral("867530901234567"), QStringLiteral("0770001122"), std::nullopt,
                          QStringLiteral("ussd"));
        sims_->record_balance(QStringLiteral("867530901234567"), 48250, QStringLiteral("ussd"));
        sims_->ensure(QStringLiteral("SIM-MOB-01"), QStringLiteral("Mobilis"));
        sims_->set_number(QStringLiteral("SIM-MOB-01"), QStringLiteral("0661002030"),
                          QStringLiteral("arseli"), QStringLiteral("sms"));
        sims_->record_balance(QStringLiteral("SIM-MOB-01"), 3420, QStringLiteral("sms"));
        sims_->raise_alert(QStringLiteral("SIM-MOB-01"), QStringLiteral("low_balance"));
        sims_->ensure(QStringLiteral("G4T7K19A02"), QStringLiteral("Ooredoo"));
        sims_->raise_alert(QStringLiteral("G4T7K19A02"), QStringLiteral("balance_unreadable"));
    }

    // Members are destroyed in reverse order, so both stores are gone before the directory holding
    // the database file is removed. Keep dir_ first and sims_ after history_, which it is built
    // on.
    QTemporaryDir dir_;
    QDateTime clock_ = kNow;
    app::Settings settings_;
    std::unique_ptr<storage::HistoryStore> history_;
    std::unique_ptr<storage::SimStore> sims_;
    // Null until the constructor has seeded the stores; deleted by hand in the destructor.
    dashboard::DashboardPage* page_ = nullptr;
};

}  // namespace

// The dispatcher is set up first because the constructor already runs the page and waits for its
// work. The call returns only after those waits, and the caller owns the widget.
QWidget* build_dashboard_gallery() {
    workers::init_dispatcher();
    return new DashboardGallery;
}

}  // namespace parlune::ui::screenshots
