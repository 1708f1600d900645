// Statistics records: tallies, the success-rate rule, duration figures and the stamp reader.
#include "monitor/stats_records.h"

#include <QtTest>

using namespace parlune::monitor;

// Checks the statistics records against fixed inputs: how outcome texts are tallied, how the
// success rate and the duration figures are rounded, and which texts the stamp reader accepts. The
// table-driven tests come in pairs: a slot ending in _data fills rows, and Qt Test runs the slot
// of the same name once per row, which takes its columns back with QFETCH. The class has no
// fields, so the slots do not depend on one another. Where nothing can be computed or read, the
// tests expect an empty optional rather than a zero.
class StatsRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void counts_tally_each_outcome() {
        Counts c;
        QCOMPARE(c.total(), 0);
        // With neither a success nor a failure there is nothing to divide by, so the rate is
        // absent.
        QVERIFY(!c.rate().has_value());
        c.add("success", 500);
        c.add("success", std::nullopt);
        c.add("failed", 1000);
        c.add("review", 200);
        c.add("pending_sms", 300);
        QCOMPARE(c.success, 2);
        QCOMPARE(c.failed, 1);
        QCOMPARE(c.review, 1);
        QCOMPARE(c.pending, 1);
        // Amounts count for successes alone: 500 plus an absent amount stays 500, and the 1000,
        // 200 and 300 of the other outcomes are left out.
        QCOMPARE(c.amount_da, 500);
        QCOMPARE(c.total(), 5);
        // Review and pending rows stay out of the rate: 2 successes and 1 failure give 2/3, so
        // 66.7 percent, though five outcomes were tallied.
        QCOMPARE(*c.rate(), 66.7);
    }

    void counts_unknown_outcomes_are_pending() {
        Counts c;
        // The match is exact and minds the case: an empty text, capitals and an unknown word each
        // end as pending, and their amounts are not added.
        c.add("", 100);
        c.add("SUCCESS", 100);
        c.add("weird", std::nullopt);
        QCOMPARE(c.pending, 3);
        QCOMPARE(c.success, 0);
        QCOMPARE(c.amount_da, 0);
    }

    void success_rate_rounds_half_to_even_data() {
        QTest::addColumn<qint64>("success");
        QTest::addColumn<qint64>("failed");
        QTest::addColumn<double>("rate");
        QTest::newRow("0/4") << qint64(0) << qint64(4) << 0.0;
        QTest::newRow("3/1") << qint64(3) << qint64(1) << 75.0;
        QTest::newRow("1/2") << qint64(1) << qint64(2) << 33.3;
        QTest::newRow("1/7 exact half") << qint64(1) << qint64(7) << 12.5;
        // 6.25 and 18.75 are exact in binary, so they are true ties: the first goes down to the
        // even 6.2, the second up to the even 18.8.
        QTest::newRow("1/15 6.25 -> 6.2") << qint64(1) << qint64(15) << 6.2;
        QTest::newRow("3/13 18.75 -> 18.8") << qint64(3) << qint64(13) << 18.8;
        QTest::newRow("1/79") << qint64(1) << qint64(79) << 1.2;
        QTest::newRow("2/0") << qint64(2) << qint64(0) << 100.0;
    }
    void success_rate_rounds_half_to_even() {
        QFETCH(qint64, success);
        QFETCH(qint64, failed);
        QFETCH(double, rate);
        const auto r = success_rate(success, failed);
        QVERIFY(r.has_value());
        QCOMPARE(*r, rate);
    }

    void success_rate_none_without_decisions() { QVERIFY(!success_rate(0, 0).has_value()); }

    void duration_figures_data() {
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<double>("median");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("p90");
        QTest::newRow("one") << QList<double>{42.0} << 42.0 << 42.0 << 42.0;
        // Sorted, this is 12, 30, 45, 61: the median is (30 + 45) / 2 = 37.5, the average 148 / 4
        // = 37, and p90 takes the last value.
        QTest::newRow("four unsorted") << QList<double>{61, 12, 45, 30} << 37.5 << 37.0 << 61.0;
        QTest::newRow("mean 2.25 -> 2.2") << QList<double>{3, 1, 3, 2} << 2.5 << 2.2 << 3.0;
        QTest::newRow("mean 2.75 -> 2.8") << QList<double>{2, 3, 3, 3} << 3.0 << 2.8 << 3.0;
        QTest::newRow("median half to even") << QList<double>{0.1, 0.4} << 0.2 << 0.2 << 0.4;
    }
    void duration_figures() {
        QFETCH(QList<double>, durations);
        QFETCH(double, median);
        QFETCH(double, average);
        QFETCH(double, p90);
        QCOMPARE(*median_of(durations), median);
        QCOMPARE(*average_of(durations), average);
        QCOMPARE(*p90_of(durations), p90);
    }

    void p90_index_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("expected");  // values are 0..n-1, so the value is the index
        QTest::newRow("10") << 10 << 9.0;
        // 0.9 times 11 is 9.9 and the index expected is 9, so the position is cut down, not
        // rounded.
        QTest::newRow("11") << 11 << 9.0;
        QTest::newRow("20") << 20 << 18.0;
        QTest::newRow("21") << 21 << 18.0;
        QTest::newRow("30") << 30 << 27.0;
        QTest::newRow("100") << 100 << 90.0;
    }
    void p90_index() {
        QFETCH(int, n);
        QFETCH(double, expected);
        QList<double> v;
        // Filled from the largest value down, so the index comes out right only if the order of
        // the input does not matter.
        for (int i = n - 1; i >= 0; --i)
            v << double(i);
        QCOMPARE(*p90_of(v), expected);
    }

    void duration_figures_none_when_empty() {
        QVERIFY(!median_of({}).has_value());
        QVERIFY(!average_of({}).has_value());
        QVERIFY(!p90_of({}).has_value());
    }

    void parse_reads_stamps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const auto at = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("full") << "2024-03-05 14:07:09" << at(2024, 3, 5, 14, 7, 9);
        QTest::newRow("no leading zeros") << "2024-3-5 4:7:9" << at(2024, 3, 5, 4, 7, 9);
        QTest::newRow("several blanks") << "2024-03-05  \t14:07:09" << at(2024, 3, 5, 14, 7, 9);
        QTest::newRow("arabic-indic digits") << QString::fromUtf8(
                                                    "\u0662\u0660\u0662\u0664-\u0660\u0663-\u0660\u0665 "
                                                    "\u0661\u0664:\u0660\u0667:\u0660\u0669")
                                             << at(2024, 3, 5, 14, 7, 9);
        QTest::newRow("29 Feb leap") << "2024-02-29 23:59:59" << at(2024, 2, 29, 23, 59, 59);
    }
    void parse_reads_stamps() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto r = _parse(text);
        QVERIFY(r.has_value());
        QCOMPARE(*r, expected);
    }

    void parse_refuses_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("T separator") << "2024-03-05T14:07:09";
        QTest::newRow("date only") << "2024-03-05";
        QTest::newRow("leading blank") << " 2024-03-05 14:07:09";
        QTest::newRow("trailing blank") << "2024-03-05 14:07:09 ";
        // In Perl-style patterns a "$" also matches before a final newline, so a pattern ended by
        // it alone would let this text through.
        QTest::newRow("trailing newline") << "2024-03-05 14:07:09\n";
        QTest::newRow("30 February") << "2024-02-30 10:00:00";
        QTest::newRow("hour 24") << "2024-03-05 24:00:00";
        QTest::newRow("second 60") << "2024-03-05 10:00:60";
        QTest::newRow("minute 60") << "2024-03-05 10:60:00";
        QTest::newRow("month 0") << "2024-00-05 10:00:00";
        QTest::newRow("two-digit year") << "24-03-05 10:00:00";
        QTest::newRow("fraction") << "2024-03-05 10:00:00.5";
        QTest::newRow("29 Feb non-leap") << "2023-02-29 10:00:00";
        QTest::newRow("letter in exact form") << "2024-03-0x 10:00:00";
        // QDate has no year 0, so a text of the right shape can still name no date.
        QTest::newRow("year 0") << "0000-03-05 10:00:00";
    }
    void parse_refuses() {
        QFETCH(QString, text);
        QVERIFY(!_parse(text).has_value());
    }

    void parse_none_for_absent() { QVERIFY(!_parse(std::nullopt).has_value()); }
};

#include "test_stats_records.moc"

QTEST_GUILESS_MAIN(StatsRecordsTest)
