// What the history page lists: each filter with and without a search, among the newest rows of the
// filter, on a real history file; and the stored outcome texts read as typed values.
#include "storage/history.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace parlune;
using storage::HistoryQuery;
using storage::HistoryStore;
using storage::SessionStart;
using Show = HistoryQuery::Show;

Q_DECLARE_METATYPE(parlune::storage::HistoryQuery::Show)

namespace {

// One stored dialogue of the seed: modem, code, kind, number and the outcome column as stored.
struct Seed {
    const char* modem;
    const char* code;
    const char* kind;
    const char* number;
    const char* outcome;  // "" without outcome; any text is stored as it is
};

// Oldest first: ids grow down the list.
constexpr Seed kSeeds[] = {
    {"M-ONE", "*610*0661000001*500#", "transfer", "0661000001", "success"},      // 0
    {"sim-mob-01", "*ABC#", "manual", "", ""},                                   // 1
    {"M-ONE", "*222#", "balance", "", "success"},                                // 2
    {"M-TWO", "*610*0661000002*500#", "transfer", "0661000002", "failed"},       // 3
    {"SIM-MOB-02", "*710*0770123456#", "transfer", "0770123456", "review"},      // 4
    {"M-ONE", "*610*0661000003*500#", "transfer", "0661000003", "pending_sms"},  // 5
    {"M-TWO", "*123* 1#", "manual", "", ""},                                     // 6
    {"M-TWO", "*610*0661000004*500#", "transfer", "0661000004", "refunded"},     // 7: a text of no status
    {"M-TWO", "*610*0661000005*500#", "offer_direct", "0661000005", "success"},  // 8
};

}  // namespace

class TestHistoryQuery : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    int counter_ = 0;
    std::unique_ptr<HistoryStore> store_;
    QList<qint64> ids_;

    std::unique_ptr<HistoryStore> open_new() {
        const QString folder = tmp_.filePath(QStringLiteral("h%1").arg(++counter_));
        QDir().mkpath(folder);
        return std::make_unique<HistoryStore>(folder + QStringLiteral("/history.db"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        store_ = open_new();
        for (const Seed& s : kSeeds) {
            const qint64 id = store_->start_session(
                QString::fromLatin1(s.modem), QStringLiteral("Djezzy"), QString::fromLatin1(s.code),
                SessionStart{.kind = QString::fromLatin1(s.kind),
                             .target_number = QString::fromLatin1(s.number)});
            store_->end_session(id, QStringLiteral("closed"));
            // Written as another program could have written it: the store's own writers take a status.
            store_->_exec(QStringLiteral("UPDATE sessions SET outcome=?, outcome_reason='r' WHERE id=?"),
                          {QString::fromLatin1(s.outcome), id});
            ids_ << id;
        }
    }
    void cleanupTestCase() { store_.reset(); }

    void list_data() {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("search");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QList<int>>("expected");  // seed positions, newest first

        QTest::newRow("all") << Show::All << QString() << qint64(500)
                             << QList<int>{8, 7, 6, 5, 4, 3, 2, 1, 0};
        QTest::newRow("all, newest 3") << Show::All << QString() << qint64(3) << QList<int>{8, 7, 6};
        // An outcome's filter keeps balance consultations of that outcome; a text of no status is none.
        QTest::newRow("success") << Show::Success << QString() << qint64(500) << QList<int>{8, 2, 0};
        QTest::newRow("failed") << Show::Failed << QString() << qint64(500) << QList<int>{3};
        QTest::newRow("review") << Show::Review << QString() << qint64(500) << QList<int>{4};
        QTest::newRow("pending sms") << Show::PendingSms << QString() << qint64(500) << QList<int>{5};
        // The newest of the outcome's own rows, however many others came since.
        QTest::newRow("success, newest 2 successes")
            << Show::Success << QString() << qint64(2) << QList<int>{8, 2};
        QTest::newRow("failed, newest 1 failure") << Show::Failed << QString() << qint64(1) << QList<int>{3};
        // No outcome (a text of no status reads as none), and every balance consultation.
        QTest::newRow("other sessions")
            << Show::OtherSessions << QString() << qint64(500) << QList<int>{7, 6, 2, 1};
        // Taken among the newest rows of all, not the newest other sessions.
        QTest::newRow("other sessions among the newest 3")
            << Show::OtherSessions << QString() << qint64(3) << QList<int>{7, 6};

        QTest::newRow("number, partial")
            << Show::All << QStringLiteral("0661") << qint64(500) << QList<int>{8, 7, 5, 3, 0};
        QTest::newRow("number typed with spaces around")
            << Show::All << QStringLiteral("  0661 00 00 01 ") << qint64(500) << QList<int>{0};
        QTest::newRow("only spaces") << Show::Review << QStringLiteral("   ") << qint64(500) << QList<int>{4};
        QTest::newRow("code typed without its spaces")
            << Show::All << QStringLiteral("*123*1#") << qint64(500) << QList<int>{6};
        QTest::newRow("code, exact case")
            << Show::All << QStringLiteral("*ABC#") << qint64(500) << QList<int>{1};
        QTest::newRow("code, other case")
            << Show::All << QStringLiteral("*abc#") << qint64(500) << QList<int>{};
        QTest::newRow("modem id, any case")
            << Show::All << QStringLiteral("sim-MOB") << qint64(500) << QList<int>{4, 1};
        QTest::newRow("modem id among an outcome")
            << Show::Success << QStringLiteral("m-one") << qint64(500) << QList<int>{2, 0};
        QTest::newRow("modem id among the other sessions")
            << Show::OtherSessions << QStringLiteral("m-two") << qint64(500) << QList<int>{7, 6};
        QTest::newRow("nothing matches")
            << Show::PendingSms << QStringLiteral("0799") << qint64(500) << QList<int>{};
        // The search looks only among the rows the filter's limit keeps.
        QTest::newRow("old number beyond the newest 3")
            << Show::All << QStringLiteral("0661000001") << qint64(3) << QList<int>{};
        QTest::newRow("old success within the newest 3 successes")
            << Show::Success << QStringLiteral("0661000001") << qint64(3) << QList<int>{0};
        QTest::newRow("old success beyond the newest 2 successes")
            << Show::Success << QStringLiteral("0661000001") << qint64(2) << QList<int>{};
        QTest::newRow("other session beyond the newest 3")
            << Show::OtherSessions << QStringLiteral("*ABC#") << qint64(3) << QList<int>{};
    }
    void list() {
        QFETCH(Show, show);
        QFETCH(QString, search);
        QFETCH(qint64, limit);
        QFETCH(QList<int>, expected);
        QList<qint64> want;
        for (int i : expected)
            want << ids_[i];
        QList<qint64> got;
        for (const auto& row : store_->list(HistoryQuery{show, search, limit}))
            got << row.id;
        QCOMPARE(got, want);
    }

    // The page's rows are the store's own records, whole.
    void list_gives_whole_rows() {
        const auto rows = store_->list(HistoryQuery{Show::Success, QStringLiteral("0661000005")});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), *store_->get_session(ids_[8]));
        QCOMPARE(rows.first().kind, QStringLiteral("offer_direct"));
        QCOMPARE(rows.first().steps, 0);
    }

    // The page looks among the newest 500 unless told otherwise.
    void default_limit_is_500() {
        auto store = open_new();
        const qint64 old = store->start_session(
            QStringLiteral("M1"), QString(), QStringLiteral("*610#"),
            {.kind = QStringLiteral("transfer"), .target_number = QStringLiteral("0661111111")});
        store->set_outcome(old, {vantro::Status::Success, QStringLiteral("operator_success")});
        store->transaction([&] {
            for (int i = 0; i < 500; ++i)
                store->start_session(QStringLiteral("M1"), QString(), QStringLiteral("*100#"));
        });
        QCOMPARE(store->list({}).size(), 500);
        QVERIFY(store->list(HistoryQuery{Show::All, QStringLiteral("0661111111")}).isEmpty());
        QCOMPARE(store->list(HistoryQuery{Show::OtherSessions}).size(), 500);
        const auto found = store->list(HistoryQuery{Show::Success, QStringLiteral("0661111111")});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().id, old);
    }

    // The outcome column as stored, read back as a status and its reason.
    void stored_outcomes_read_typed_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("decided");
        QTest::addColumn<int>("status");  // a vantro::Status when decided
        QTest::newRow("success") << "success" << true << int(vantro::Status::Success);
        QTest::newRow("failed") << "failed" << true << int(vantro::Status::Failed);
        QTest::newRow("review") << "review" << true << int(vantro::Status::Review);
        QTest::newRow("pending_sms") << "pending_sms" << true << int(vantro::Status::PendingSms);
        QTest::newRow("undecided") << "" << false << 0;
        QTest::newRow("a text of no status") << "refunded" << false << 0;
        QTest::newRow("another case") << "Success" << false << 0;
    }
    void stored_outcomes_read_typed() {
        QFETCH(QString, stored);
        QFETCH(bool, decided);
        QFETCH(int, status);
        auto store = open_new();
        const qint64 id = store->start_session(QStringLiteral("M1"), QString(), QStringLiteral("*1#"));
        store->_exec(QStringLiteral("UPDATE sessions SET outcome=?, outcome_reason='why' WHERE id=?"),
                     {stored, id});
        const auto row = store->get_session(id);
        QVERIFY(row);
        QCOMPARE(row->outcome.has_value(), decided);
        if (decided)
            QCOMPARE(*row->outcome, (vantro::Outcome{vantro::Status(status), QStringLiteral("why")}));
        QCOMPARE(store->list_sessions().first(), *row);
        // Written back, a status is stored as its text, the reason as given.
        if (decided) {
            store->set_outcome(id, *row->outcome);
            QCOMPARE(*store->raw_session(id)->text(QStringLiteral("outcome")), stored);
            QCOMPARE(*store->raw_session(id)->text(QStringLiteral("outcome_reason")), QStringLiteral("why"));
        }
    }
};

QTEST_GUILESS_MAIN(TestHistoryQuery)
#include "test_history_query.moc"
