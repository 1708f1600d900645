// The interface thread never calls the store while the modems, the monitor and the scans write it and the
// clerk goes from page to page: every read it needs comes from the values the writers publish or from a job.
#include "app/config.h"
#include "modem/simulator.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/shell/composition.h"
#include "ui/window/main_window.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "window_parts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <future>
#include <thread>

using namespace parlune;

// Runs the real window over a store that a second thread keeps writing, and fails if the interface
// thread makes any store call meanwhile. The test first shows the window, then starts the writer
// and puts its own thread under the store's watch. For six seconds it changes pages and asks for
// refreshes, then stops the writer and collects the statements the watch recorded. The writer
// returns how many reviews it stored, which the history badge must finally show.
class TestBusyWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void no_store_call_on_the_interface_thread();
};

void TestBusyWindow::no_store_call_on_the_interface_thread() {
    test::UiFixture u(test::UiFixture::Options().with_pool());
    // Intervals in seconds, short enough for several scans and monitor passes to fall within the
    // six-second run.
    u.settings.set(&app::SettingsData::scan_interval, 1.0);
    u.settings.set(&app::SettingsData::monitor_interval, 2.0);
    for (const char* serial : {"BUSY-1", "BUSY-2", "BUSY-3", "BUSY-4"})
        u.add_modem(QString::fromLatin1(serial), QStringLiteral("Mobilis"));
    storage::HistoryStore& history = *u.history;
    ui::window::MainWindow w(u.settings, u.manager, history, false, ui::shell::program_pages(), u.prompts);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // A counter's other writers: top-ups ending in review, and an alert on a card.
    std::atomic<bool> stop = false;
    // Nothing may return from the test between here and the stop flag being set: the future's
    // destructor waits for this thread, which would loop for ever.
    auto writer = std::async(std::launch::async, [&] {
        int n = 0;
        while (!stop.load()) {
            const qint64 id =
                history.start_session(QStringLiteral("BUSY-1"), QStringLiteral("Mobilis"),
                                      QStringLiteral("*610#"), {.kind = QStringLiteral("transfer")});
            history.add_step(id, 0, QStringLiteral("*610#"), QStringLiteral("ok"), QStringLiteral("ussd"),
                             0.1);
            history.end_session(id, QStringLiteral("closed"));
            // Every third session goes to review, so 10 sessions give reviews at 3, 6 and 9, and n
            // / 3 returns 3.
            if (++n % 3 == 0)
                history.set_outcome(id, {parlune::vantro::Status::Review, QStringLiteral("no_sms")});
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        u.sims->raise_alert(QStringLiteral("BUSY-2"), QStringLiteral("pin_problem"));
        return n / 3;
    });

    // Watched only from here, so what the window's construction and first showing read is not
    // counted.
    history.watch_thread(std::this_thread::get_id());
    const QList<ui::page_api::PageKey> keys{ui::page_api::PageKey::Vantro, ui::page_api::PageKey::Dashboard,
                                            ui::page_api::PageKey::Session, ui::page_api::PageKey::History,
                                            ui::page_api::PageKey::Sims};
    QElapsedTimer run;
    run.start();
    for (int tick = 0; run.elapsed() < 6000; ++tick) {
        w.show_page(keys[tick % keys.size()]);
        w.data_changed();
        // Every fourth tick against five pages: ticks 0, 4, 8, 12 and 16 fall on a different page
        // each.
        if (tick % 4 == 0)
            w.refresh();
        QTest::qWait(125);
    }
    stop = true;
    const qint64 reviews = writer.get();
    w.data_changed();
    // Still under watch, so that results coming back from the last pass are covered too.
    QTest::qWait(300);
    const QStringList calls = history.watched_statements();
    history.watch_thread({});
    QMap<QString, int> seen;
    // Grouped by their first 160 characters, so a repeated statement makes one report line with
    // its count.
    for (const QString& call : calls)
        ++seen[call.left(160)];
    QStringList report;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        report << QStringLiteral("%1 x %2").arg(it.value()).arg(it.key());
    QVERIFY2(calls.isEmpty(), qPrintable(report.join(QStringLiteral("\n"))));

    // The badges still follow the writers.
    QTRY_COMPARE_WITH_TIMEOUT(test::nav_badge(&w, QStringLiteral("history"))->text(),
                              QString::number(reviews), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(test::nav_badge(&w, QStringLiteral("sims"))->text(), QStringLiteral("1"), 5000);
    QCOMPARE(test::nav_badge(&w, QStringLiteral("sims"))->property("danger").toBool(), true);
    w.close();
}

QTEST_MAIN(TestBusyWindow)
#include "test_busy_window.moc"
