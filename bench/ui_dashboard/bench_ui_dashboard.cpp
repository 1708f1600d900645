// The dashboard over 100,000 top-ups in 90 days: `compute` alone, then full refreshes of the page for 90
// days timed as the longest stall of the interface thread, its total busy time, and the time until painted.
#include "../timing.h"
#include "app/config.h"
#include "base/clock.h"
#include "monitor/stats.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/kit/segmented.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace parlune;

namespace {

using bench::median;
using bench::time_ms;

const char* kFill =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
    "INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, status, kind, method, op, "
    "target_number, amount_da, outcome, outcome_reason) "
    "SELECT 'MODEM-' || (i % 4), 'Djezzy', '*x#', "
    "strftime('%Y-%m-%d %H:%M:%S', ?1, '-' || ((i * 7717) % (89 * 86400)) || ' seconds'), "
    "strftime('%Y-%m-%d %H:%M:%S', ?1, '-' || ((i * 7717) % (89 * 86400) - 20 - i % 40) || ' seconds'), "
    "'closed', CASE i % 4 WHEN 0 THEN 'offer_direct' WHEN 1 THEN 'offer_menu' ELSE 'transfer' END, "
    "CASE i % 5 WHEN 0 THEN 'invoice' ELSE '' END, "
    "CASE i % 3 WHEN 0 THEN 'Djezzy' WHEN 1 THEN 'Mobilis' ELSE 'Ooredoo' END, '0770123456', "
    "100 + (i % 10) * 100, "
    "CASE i % 10 WHEN 0 THEN 'failed' WHEN 1 THEN 'review' WHEN 2 THEN 'pending_sms' ELSE 'success' END, "
    "CASE i % 10 WHEN 0 THEN 'operator_rejected' WHEN 1 THEN 'no_clear_success' ELSE '' END FROM n";

// Gaps between turns of the event loop while a refresh runs.
struct Probe {
    QElapsedTimer clock;
    qint64 last = 0;
    double longest = 0;
    double busy = 0;  // sum of the gaps above 2 ms
    void tick() {
        const qint64 t = clock.nsecsElapsed();
        const double gap = double(t - last) / 1e6;
        longest = std::max(longest, gap);
        if (gap > 2.0)
            busy += gap;
        last = t;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::theme::load_fonts();
    app.setStyleSheet(ui::theme::stylesheet());
    ui::workers::init_dispatcher();
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    storage::HistoryStore history(dir.filePath(QStringLiteral("history.db")));
    storage::SimStore sims(history);
    app::Settings settings;
    const QDateTime now = base::now_local();
    history._exec(QString::fromLatin1(kFill), {base::stamp(now)});

    QList<double> alone;
    for (int i = 0; i < 5; ++i)
        alone << time_ms([&] { monitor::compute(history, 90, now); });

    ui::dashboard::DashboardPage page(history, sims, settings);
    page.resize(1400, 900);
    page.show();
    auto settle = [&] {
        while (page.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    settle();
    QList<modem::ModemInfo> infos;
    for (int i = 0; i < 4; ++i) {
        modem::ModemInfo m;
        m.device_id = QStringLiteral("MODEM-%1").arg(i);
        m.operator_name = QStringLiteral("Djezzy");
        m.state = QStringLiteral("ready");
        infos << m;
    }
    page.set_modems(infos);
    settle();
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<ui::kit::Segmented*>(w)) {
            bar->buttons()[3].second->click();  // 90 days
            break;
        }
    }
    settle();

    // Until painted, without the probe, which keeps the interface thread spinning.
    QList<double> total;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer whole;
        whole.start();
        page.refresh();
        while (page.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        page.repaint();
        total << double(whole.nsecsElapsed()) / 1e6;
    }

    QList<double> longest, busy;
    for (int run = 0; run < 5; ++run) {
        Probe probe;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] { probe.tick(); });
        probe.clock.start();
        timer.start();
        page.refresh();
        probe.tick();
        settle();
        page.repaint();
        probe.tick();
        timer.stop();
        longest << probe.longest;
        busy << probe.busy;
    }
    std::printf("compute(90 days) alone: %.1f ms (median of 5)\n", median(alone));
    std::printf("refresh, longest interface-thread stall: %.1f ms\n", median(longest));
    std::printf("refresh, interface-thread busy in all: %.1f ms\n", median(busy));
    std::printf("refresh, total until painted: %.1f ms (%.2fx compute)\n", median(total),
                median(total) / std::max(0.001, median(alone)));
    ui::workers::shutdown_pool(10000);
    return 0;
}
