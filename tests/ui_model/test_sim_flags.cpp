// The SIM flags and ages both the dashboard and the SIM page show: order, tones, duplicates, the PIN rule of
// the balance check, and the bounds of each age text; how a modem's state reads as online and as a pill.
#include "base/clock.h"
#include "i18n/strings.h"
#include "ui/charts/outcomes.h"
#include "ui/model/modem_state.h"
#include "ui/model/sim_flags.h"
#include "ui/theme/theme.h"

#include <QtTest>
#include <optional>

using namespace parlune;
using namespace parlune::ui;

// Feeds hand-built SIM records, modem states and alerts to the model functions and compares the
// flags, tones, age texts and pills that come back. The registration here lets a data row carry an
// optional stamp, so a missing one can be told from an empty one. Expected texts are French, so
// init sets that language before each row. Ages are measured against a replaced clock, which keeps
// their bounds exact. No widget is built.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Takes only the fields the tests vary. A balance of nullopt means it was never read, which
// differs from a balance of 0.
storage::SimRow sim_row(const QString& op, const QString& card, std::optional<qint64> balance,
                        const QString& number) {
    storage::SimRow row;
    row.device_id = QStringLiteral("dev");
    row.operator_name = op;
    row.card_type = card;
    row.balance_da = balance;
    row.phone_number = number;
    return row;
}

storage::AlertRow alert(const QString& kind, const QString& severity) {
    storage::AlertRow a;
    a.device_id = QStringLiteral("dev");
    a.kind = kind;
    a.severity = severity;
    return a;
}

// Joins text and tone, as in "Injoignable|bad", so one comparison covers wording, tone and order.
// A flag with an empty tone ends in the bare bar: "Solde inconnu|".
QStringList texts(const QList<model::SimFlag>& flags) {
    QStringList out;
    for (const auto& f : flags)
        out << f.text + QLatin1Char('|') + f.tone;
    return out;
}

}  // namespace

class SimFlagsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well. ago_in_arabic_uses_the_arabic_table leaves Arabic set,
    // and the tests after it rely on this to get French back.
    void init() { i18n::set_language(QStringLiteral("fr")); }

    void flags_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("has_balance");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("pin_known");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("expected");
        const QString unknown = QStringLiteral("Solde inconnu|");
        const QString no_pin = QStringLiteral("PIN non défini|muted");
        const QString no_number = QStringLiteral("Numéro inconnu|muted");
        const QString offline = QStringLiteral("Injoignable|bad");
        const QString num = QStringLiteral("0661000000");
        // The base case: balance and number known, modem ready, no flag. An unknown PIN does not
        // matter for this operator.
        QTest::newRow("healthy Djezzy") << "Djezzy"
                                        << "" << true << num << false << "ready" << QStringList{};
        QTest::newRow("Ooredoo needs the PIN")
            << "Ooredoo"
            << "" << true << num << false << "ready" << QStringList{no_pin};
        QTest::newRow("Ooredoo with PIN") << "Ooredoo"
                                          << "" << true << num << true << "ready" << QStringList{};
        // For Mobilis the card type decides: arseli needs the PIN, sama in the next row does not.
        QTest::newRow("Mobilis arseli needs the PIN")
            << "Mobilis"
            << "arseli" << true << num << false << "ready" << QStringList{no_pin};
        QTest::newRow("Mobilis sama does not") << "Mobilis"
                                               << "sama" << true << num << false << "ready" << QStringList{};
        QTest::newRow("no operator never") << ""
                                           << "" << true << num << false << "ready" << QStringList{};
        // Everything wrong at once, which fixes the order: balance, PIN, number, and the modem's
        // own state last.
        QTest::newRow("all record flags, then offline")
            << "Ooredoo"
            << "" << false << "" << false << "error" << QStringList{unknown, no_pin, no_number, offline};
        // A blocked modem is not online in modem_state_data below, yet it does not get the
        // "Injoignable" flag, which the error state gives.
        QTest::newRow("busy and blocked are no flag")
            << "Djezzy"
            << "" << true << num << false << "blocked" << QStringList{};
    }
    void flags() {
        QFETCH(QString, op);
        QFETCH(QString, card);
        QFETCH(bool, has_balance);
        QFETCH(QString, number);
        QFETCH(bool, pin_known);
        QFETCH(QString, state);
        QFETCH(QStringList, expected);
        modem::ModemInfo info;
        info.device_id = QStringLiteral("dev");
        info.state = state;
        // The 500 only stands for a known balance. The alert list passed below is empty, so each
        // flag here comes from the record or the modem's state.
        const auto sim = sim_row(op, card, has_balance ? std::optional<qint64>(500) : std::nullopt, number);
        QCOMPARE(texts(model::sim_flags(sim, info, {}, pin_known)), expected);
    }

    // Four alerts go in and three flags come out: the second low_balance is dropped although it is
    // critical, and the first keeps its place and its empty tone. The kind "mystery" has no text,
    // so its key is shown instead. The flags from the record and the modem's state follow the
    // alerts.
    void alerts_come_first_in_store_order_and_duplicates_drop() {
        const QList<storage::AlertRow> alerts{
            alert(QStringLiteral("pin_problem"), QStringLiteral("critical")),
            alert(QStringLiteral("low_balance"), QStringLiteral("warning")),
            alert(QStringLiteral("low_balance"), QStringLiteral("critical")),
            alert(QStringLiteral("mystery"), QStringLiteral("warning"))};
        modem::ModemInfo info;
        info.state = QStringLiteral("error");
        const auto flags = model::sim_flags(
            sim_row(QStringLiteral("Djezzy"), {}, std::nullopt, QStringLiteral("06")), info, alerts, false);
        QCOMPARE(texts(flags),
                 (QStringList{QStringLiteral("Problème de PIN|bad"), QStringLiteral("Solde bas|"),
                              QStringLiteral("alert.mystery|"), QStringLiteral("Solde inconnu|"),
                              QStringLiteral("Injoignable|bad")}));
    }

    // A missing record is not a record with gaps: no "Solde inconnu", and no "Injoignable" without
    // a modem. Alerts need neither and still come through.
    void nothing_known_gives_only_alerts() {
        QVERIFY(model::sim_flags(std::nullopt, std::nullopt, {}, false).isEmpty());
        const auto flags = model::sim_flags(std::nullopt, std::nullopt,
                                            {alert(QStringLiteral("balance_unreadable"), {})}, false);
        QCOMPARE(texts(flags), QStringList{QStringLiteral("Solde illisible|")});
    }

    // The card takes the worst tone among its flags. An empty tone is amber and gives "warn",
    // "bad" beats it in either order, and "muted" alone leaves the card plain.
    void card_tone_data() {
        QTest::addColumn<QStringList>("tones");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no flag") << QStringList{} << "";
        QTest::newRow("grey only") << QStringList{"muted"} << "";
        QTest::newRow("amber") << QStringList{"muted", ""} << "warn";
        QTest::newRow("red wins over amber after it") << QStringList{"", "bad"} << "bad";
        QTest::newRow("red wins over amber before it") << QStringList{"bad", ""} << "bad";
    }
    void card_tone() {
        QFETCH(QStringList, tones);
        QFETCH(QString, expected);
        QList<model::SimFlag> flags;
        // The size before each append numbers the texts x0, x1 and so on, so no two flags are the
        // same.
        for (const QString& t : tones)
            flags.append({QStringLiteral("x") + QString::number(flags.size()), t});
        QCOMPARE(model::card_tone(flags), expected);
    }

    void ago_data() {
        QTest::addColumn<std::optional<QString>>("stamp");
        QTest::addColumn<QString>("expected");
        // Now is 2026-03-10 12:00:00.500; the half second shows where the bounds sit.
        auto at = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
        // Stamps hold whole seconds and now ends in .500, so an age never falls exactly on a
        // bound. The rows come in pairs half a second either side of 60, 3600 and 86400 seconds.
        QTest::newRow("none") << std::optional<QString>() << "jamais";
        QTest::newRow("empty") << at("") << "jamais";
        // A date that does not exist reads like a missing stamp; it is not rolled over into March.
        QTest::newRow("30 February") << at("2026-02-30 10:00:00") << "jamais";
        QTest::newRow("59.5 s") << at("2026-03-10 11:59:01") << "à l’instant";
        QTest::newRow("60.5 s") << at("2026-03-10 11:59:00") << "il y a 1 min";
        // Units are cut, not rounded: 3599.5 s is 59.99 minutes and still shows 59.
        QTest::newRow("3599.5 s") << at("2026-03-10 11:00:01") << "il y a 59 min";
        QTest::newRow("3600.5 s") << at("2026-03-10 11:00:00") << "il y a 1 h";
        QTest::newRow("86399.5 s") << at("2026-03-09 12:00:01") << "il y a 23 h";
        QTest::newRow("86400.5 s") << at("2026-03-09 12:00:00") << "il y a 1 j";
        // February 2026 has 28 days, so 28 February 07:00 to 10 March 07:00 is 10 days. The 5
        // hours left over are dropped.
        QTest::newRow("10 days 5 hours") << at("2026-02-28 07:00:00") << "il y a 10 j";
        // A stamp in the future, as after a clock change, reads as just now and not as a negative
        // age.
        QTest::newRow("an hour ahead") << at("2026-03-10 13:00:00") << "à l’instant";
    }
    void ago() {
        QFETCH(std::optional<QString>, stamp);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0, 0, 500));
        // Must stay in scope until the comparison is done, as ago takes the current time from the
        // clock and not from an argument.
        base::ScopedWallClock clock([now] { return now; });
        QCOMPARE(model::ago(stamp), expected);
    }

    void ago_in_arabic_uses_the_arabic_table() {
        i18n::set_language(QStringLiteral("ar"));
        QCOMPARE(model::ago(std::nullopt), i18n::tr(QStringLiteral("time.never")));
        // The comparison above would also pass if the Arabic table gave the French text, so this
        // one rules that out.
        QVERIFY(model::ago(std::nullopt) != QStringLiteral("jamais"));
    }

    void segments_follow_the_outcome_order() {
        monitor::Counts c;
        c.success = 3;
        c.failed = 1;
        c.pending = 2;
        const auto segments = charts::outcome_segments(c);
        QCOMPARE(segments.size(), 4);
        // The third value is the review count, which is not set above. Its segment is still there
        // with 0, so the positions and colours of the others do not shift.
        const double values[] = {3, 1, 0, 2};
        const QLatin1String colors[] = {theme::ACC, theme::ERR, theme::AMBER, theme::INFO};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(segments[i].value, values[i]);
            QCOMPARE(segments[i].color, QString(colors[i]));
        }
        // Ties the third place, the amber one, to the review field; values and colours alone would
        // not show which count it belongs to.
        QCOMPARE(QString(charts::outcome_colors()[2].field), QStringLiteral("review"));
    }

    // One reading of a modem's state for the window's count, the dashboard's and the SIM page's cards.
    void modem_state_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text_key");
        QTest::newRow("ready") << "ready" << true << "online"
                               << "sim.state.online";
        QTest::newRow("busy") << "busy" << true << "processing"
                              << "sim.state.processing";
        // Blocked counts as not online, like error, but gets a pill of its own so the page can
        // tell the two apart. An empty state falls back to offline.
        QTest::newRow("blocked") << "blocked" << false << "failed"
                                 << "sim.state.blocked";
        QTest::newRow("error") << "error" << false << "offline"
                               << "sim.state.offline";
        QTest::newRow("unknown") << "" << false << "offline"
                                 << "sim.state.offline";
    }
    void modem_state() {
        QFETCH(QString, state);
        QFETCH(bool, online);
        QFETCH(QString, status);
        QFETCH(QString, text_key);
        modem::ModemInfo info;
        info.state = state;
        QCOMPARE(model::is_online(info), online);
        // The pill is built from the same string as info.state, so each row checks that the online
        // count and the pill agree on one state.
        const model::StatePill pill = model::state_pill(state);
        QCOMPARE(pill.status, status);
        QCOMPARE(pill.text_key, text_key);
        // The status must be one the theme knows, so a status renamed on one side only fails here.
        QVERIFY(theme::is_known_status(pill.status));
    }
};

// Starts a QCoreApplication without a GUI, which is enough because the tests handle only values
// and texts.
QTEST_GUILESS_MAIN(SimFlagsTest)
#include "test_sim_flags.moc"
