/*
 * Pictures the history page twice over one seeded store: first with all sessions and the top-up
 * decided by hand selected, then with the review filter and an unanswered top-up selected. seed()
 * writes the sessions through the store's usual calls while the wall clock is held at each
 * session's date. The panels read in the background, so each filter and each selection is followed
 * by a wait before the next step uses the result. The seeded `resolved_by` and `reason` texts are
 * what the selections search for.
 */
#include "base/clock.h"
#include "gallery.h"
#include "i18n/strings.h"
#include "monitor/book.h"
#include "seed.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/history/history_panel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

// The seeded history lives as long as the gallery that shows it.
using SeededHistory = PictureStores;

// One session as written in the table below. `at` has to follow base::kStampFormat, otherwise it
// parses to an invalid date. An empty `outcome` stands for a session that is not a top-up, and an
// empty `resolved_by` for one that was not decided by hand.
struct Seed {
    const char* at;
    const char* modem;
    const char* op;
    const char* code;
    storage::SessionStart start;
    const char* status;
    const char* outcome;
    const char* reason;
    const char* resolved_by;
    QList<storage::StepRow> steps;
};

// Each session goes in by the same path: start, steps, end, then the outcome. The id returned by
// the start ties the later calls to it.
void seed(storage::HistoryStore& h) {
    const auto step = [](const char* ts, const char* sent, const char* received, const char* source,
                         double elapsed, const char* error = "") {
        storage::StepRow s;
        s.ts = QString::fromUtf8(ts);
        s.sent = QString::fromUtf8(sent);
        s.received = QString::fromUtf8(received);
        s.source = QString::fromUtf8(source);
        s.elapsed = elapsed;
        s.error = QString::fromUtf8(error);
        return s;
    };
    // Filled by position, so the order here must follow the fields of storage::SessionStart. The
    // amount is in whole dinars: 500 goes with the code ending in "*500#".
    const auto topup = [](const char* method, const char* op, const char* number, qint64 amount) {
        return storage::SessionStart{QStringLiteral("transfer"), QString::fromUtf8(method),
                                     QString::fromUtf8(op), QString::fromUtf8(number), amount};
    };
    // Eight sessions: two successes, one failure, two to review, one waiting for its SMS, and two
    // without an outcome (a balance read and a cancelled menu). Exactly one is "manual" and
    // exactly one has the reason "no_response"; the gallery selects by these, so a second one
    // would make the selection ambiguous. The SMS text with <, > and & would show a pane that
    // takes received text for markup.
    const QList<Seed> seeds{
        {"2026-12-16 09:12:40",
         "867530901234567",
         "Djezzy",
         "*766#",
         {QStringLiteral("balance")},
         "closed",
         "",
         "",
         "",
         {step("2026-12-16 09:12:43", "*766#", "Votre solde est de 18 250,00 DA.", "ussd", 2.6)}},
        {"2026-12-16 10:03:05",
         "SIM-MOB-01",
         "Mobilis",
         "*610*••••*0661234567*500#",
         topup("normal", "Mobilis", "0661234567", 500),
         "closed",
         "success",
         "operator_success",
         "",
         {step("2026-12-16 10:03:09", "*610*••••*0661234567*500#",
               "Transfert de 500 DA vers 0661234567 effectué avec succès.", "ussd", 3.4)}},
        {"2026-12-16 11:20:17",
         "867530901234567",
         "Djezzy",
         "*710*0770123456*1000#",
         topup("normal", "Djezzy", "0770123456", 1000),
         "closed",
         "failed",
         "operator_rejected",
         "",
         {step("2026-12-16 11:20:21", "*710*0770123456*1000#",
               "Solde insuffisant pour effectuer ce transfert.", "ussd", 4.1)}},
        {"2026-12-16 14:45:52",
         "G4T7K19A02",
         "Ooredoo",
         "*113*0551234567*12500*••••#",
         topup("normal", "Ooredoo", "0551234567", 12500),
         "no_response",
         "review",
         "no_response",
         "",
         {step("2026-12-16 14:45:52", "*113*0551234567*12500*••••#", "", "none", 30.0, "no_response")}},
        {"2026-12-16 15:02:11",
         "SIM-MOB-01",
         "Mobilis",
         "*610*••••*0662345678*2000#",
         topup("normal", "Mobilis", "0662345678", 2000),
         "closed",
         "pending_sms",
         "sms_expected",
         "",
         {step("2026-12-16 15:02:16", "*610*••••*0662345678*2000#",
               "Votre demande est en cours de traitement.\nVous recevrez un SMS de confirmation.", "ussd",
               5.2)}},
        {"2026-12-16 15:40:03",
         "SIM-MOB-01",
         "Mobilis",
         "*610*••••*0663456789*1500#",
         topup("normal", "Mobilis", "0663456789", 1500),
         "closed",
         "success",
         "manual",
         "manual",
         {step("2026-12-16 15:40:08", "*610*••••*0663456789*1500#",
               "Votre demande est en cours de traitement.\nVous recevrez un SMS de confirmation.", "ussd",
               4.8),
          step("2026-12-16 15:41:30", "", "Transfert de 1500 DA vers 0663456789 <réussi> & confirmé.", "sms",
               82.0)}},
        {"2026-12-16 16:05:44",
         "867530901234567",
         "Djezzy",
         "*100#",
         {},
         "cancelled",
         "",
         "",
         "",
         {step("2026-12-16 16:05:46", "*100#", "1. Offres\n2. Mon compte\n3. Services", "ussd", 1.9),
          step("2026-12-16 16:05:59", "2", "", "none", 0.0, "cancelled")}},
        {"2026-12-16 16:31:09",
         "G4T7K19A02",
         "Ooredoo",
         "*113*0559876543*300*••••#",
         topup("normal", "Ooredoo", "0559876543", 300),
         "closed",
         "review",
         "no_clear_success",
         "",
         {step("2026-12-16 16:31:13", "*113*0559876543*300*••••#",
               "Votre opération a été prise en compte.\nMerci de patienter.", "ussd", 3.9)}},
    };
    for (const Seed& s : seeds) {
        // Holds the wall clock at the session's date until the end of this round, so the pictures
        // do not change with the day they are made. It needs a name: an unnamed object would be
        // destroyed at once and give the real clock back before the calls below.
        const base::ScopedWallClock clock([at = QString::fromUtf8(s.at)] {
            return QDateTime::fromString(at, QString::fromLatin1(base::kStampFormat));
        });
        const qint64 id = h.start_session(QString::fromUtf8(s.modem), QString::fromUtf8(s.op),
                                          QString::fromUtf8(s.code), s.start);
        // Numbers the steps from 0 within their session, in the order of the table.
        qint64 idx = 0;
        for (const auto& st : s.steps)
            h.add_step(id, idx++, st.sent, st.received, st.source, st.elapsed, st.error);
        h.end_session(id, QString::fromUtf8(s.status));
        // Only a text that gives a status leads to an outcome: "success" sets one, while a text
        // without a status leaves the session as it was ended.
        if (const auto status = parlune::vantro::status_of(QString::fromUtf8(s.outcome)))
            h.set_outcome(id, {*status, QString::fromUtf8(s.reason)},
                          storage::OutcomeExtra{QString::fromUtf8(s.resolved_by)});
    }
}

}  // namespace

// Runs the event loop while it builds, so a QApplication must exist and the call can take some
// time.
QWidget* build_history_gallery() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* data = new SeededHistory(root);
    // Seeding comes before the first panel is made, so its first read already finds the sessions.
    seed(*data->history);

    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(28, 24, 28, 28);
    col->setSpacing(10);
    auto* caption = new QLabel(t("Historique : sessions et recharges, une recharge décidée à la main choisie",
                                 "السجل: الجلسات وعمليات الشحن، مع اختيار عملية حُسمت يدويًا"));
    caption->setObjectName(QStringLiteral("muted"));
    col->addWidget(caption);
    auto* panel = new history::HistoryPanel(*data->history, data->book.get(), data->prompts);
    // Wider than the minimum that the renderer asks for: 1480 plus the two 28 px margins makes the
    // page at least 1536 px wide.
    panel->setMinimumSize(1480, 900);
    col->addWidget(panel, 1);
    // The top-up decided by hand: its pill, its steps and its SMS in the pane. The rows and then the steps
    // are read on the pool: the picture waits for both.
    panel->set_filter(storage::HistoryQuery::Show::All);
    // The result is not checked: after the default 10 seconds the build goes on with whatever rows
    // are there.
    wait_for([panel] { return !panel->loading(); });
    // The rows can be searched only now that the first wait is over; selecting one starts the
    // reading of its steps, hence the second wait.
    for (const auto& r : panel->rows())
        if (r.resolved_by == QLatin1String("manual"))
            panel->select_session(r.id);
    wait_for([panel] { return !panel->loading(); });

    auto* caption2 =
        new QLabel(t("Filtre « À vérifier », une recharge sans réponse choisie : boutons de décision",
                     "مرشح «للتحقق»، مع اختيار عملية بلا رد: أزرار القرار"));
    caption2->setObjectName(QStringLiteral("muted"));
    col->addWidget(caption2);
    auto* review = new history::HistoryPanel(*data->history, data->book.get(), data->prompts);
    review->setMinimumSize(1480, 560);
    // A separate panel over the same store, so this filter leaves the first picture's rows and
    // selection alone.
    review->set_filter(storage::HistoryQuery::Show::Review);
    wait_for([review] { return !review->loading(); });
    // The outcome is optional and is tested before its reason is read. Two seeds are to review,
    // those of 14:45:52 and 16:31:09; the reason picks the first, which got no answer.
    for (const auto& r : review->rows())
        if (r.outcome && r.outcome->reason == QLatin1String("no_response"))
            review->select_session(r.id);
    wait_for([review] { return !review->loading(); });
    // Joins the page after its reads are done: loading depends on the event loop, not on the panel
    // being placed or shown.
    col->addWidget(review, 1);
    return root;
}

}  // namespace parlune::ui::screenshots
