// A page's job scope over the real pool: the latest request wins, and the scope's end waits for its jobs.
#include "ui/workers/page_jobs.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

using namespace parlune::ui::workers;

namespace {

// A page that owns its scope, as the pages do.
struct Page : QObject {
    PageJobs jobs{this};
};

}  // namespace

class PageJobsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { init_dispatcher(); }
    void cleanup() { QVERIFY(shutdown_pool(10000)); }

    // A slow answer to the first request comes after the second's: only the second is shown.
    void late_result_of_an_old_request_is_dropped() {
        Page page;
        QSemaphore first_may_end;
        QStringList shown;
        const auto fail = [&shown](const JobError& e) { shown << QStringLiteral("error ") + e.text; };
        const quint64 a = page.jobs.run_latest(
            [&first_may_end] {
                first_may_end.acquire();
                return QStringLiteral("first");
            },
            [&shown](const QString& r) { shown << r; }, fail);
        const quint64 b = page.jobs.run_latest([] { return QStringLiteral("second"); },
                                               [&shown](const QString& r) { shown << r; }, fail);
        QVERIFY(b > a);
        QTRY_COMPARE(shown, QStringList{QStringLiteral("second")});
        first_may_end.release();
        QTRY_COMPARE(page.jobs.pending(), 0);
        QTest::qWait(50);  // the first's result, had it been kept, is delivered by now
        QCOMPARE(shown, QStringList{QStringLiteral("second")});

        // Jobs run without a request all land, and a new request leaves them alone.
        page.jobs.run([] { return 1; }, [&shown](int) { shown << QStringLiteral("check 1"); }, fail);
        page.jobs.run([] { throw std::runtime_error("no answer"); }, {}, fail);
        page.jobs.ask();
        QTRY_COMPARE(shown.size(), 3);
        QVERIFY(shown.contains(QStringLiteral("check 1")));
        QVERIFY(shown.contains(QStringLiteral("error no answer")));
    }

    // shutdown returns only once the running job has ended; its result never comes, and a job asked for
    // afterwards never runs.
    void shutdown_waits_and_drops() {
        Page page;
        std::atomic<bool> ended = false;
        std::atomic<bool> started = false;
        std::atomic<bool> queued_ran = false;
        int delivered = 0;
        page.jobs.run(
            [&] {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ended = true;
            },
            [&delivered] { ++delivered; }, {});
        QTRY_VERIFY(started);
        QElapsedTimer waited;
        waited.start();
        page.jobs.shutdown();
        QVERIFY(ended);
        QVERIFY(waited.elapsed() >= 150);
        page.jobs.run([&queued_ran] { queued_ran = true; }, [&delivered] { ++delivered; }, {});
        QVERIFY(wait_for_jobs(5000));
        QTest::qWait(50);
        QVERIFY(!queued_ran);
        QCOMPARE(delivered, 0);
        QVERIFY(page.jobs.closed());
    }

    // A page destroyed with its jobs asked for waits for them, queued ones too: what the jobs use outlives
    // them, and a job asked for (the end of a dialogue) still runs.
    void page_goes_after_its_jobs() {
        auto page = std::make_unique<Page>();
        std::atomic<int> done = 0;
        for (int i = 0; i < 3; ++i)
            page->jobs.run(
                [&done] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    ++done;
                },
                [] {}, {});
        page.reset();
        QCOMPARE(done.load(), 3);  // every job ended before the page was gone
    }
};

QTEST_MAIN(PageJobsTest)
#include "test_page_jobs.moc"
