// The history page's reload over a history of 100,000 dialogues, beside the store's listing alone.
//   bench_ui_history [--goals]   "--goals": only the goals, by CPU time in alternating rounds with the
//                                store's listings behind them (a filter change, search keystrokes)
//   bench_ui_history --pool      only the listings through the pool beside the same on this thread
#include "../timing.h"
#include "base/clock.h"
#include "i18n/strings.h"
#include "monitor/book.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/history/history_panel.h"
#include "ui/kit/prompts.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <random>

using namespace parlune;
using parlune::bench::median;
using parlune::bench::process_cpu_ms;
using parlune::bench::time_ms;
using Show = parlune::storage::HistoryQuery::Show;

namespace {

int kDialogues = 100000;  // fewer with --loop, for a count under valgrind

double median_ms(int runs, const std::function<void()>& fn) {
    QList<double> t;
    for (int i = 0; i < runs; ++i)
        t << time_ms(fn);
    return median(t);
}

// Until the panel's read on the pool has come back and its rows are laid out and painted.
void settle(const ui::history::HistoryPanel& panel) {
    while (panel.loading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

// The goals: a filter change and a search keystroke, each with the read on the pool and the layout and
// paint that follow, at most twice the store's listing behind it (CPU time of the whole process, every
// thread, alternating rounds).
bool goals(ui::history::HistoryPanel& panel, storage::HistoryStore& store, int rounds) {
    QLineEdit* search = panel.findChild<QLineEdit*>(QStringLiteral("search"));
    const auto list_all = [&] { (void)store.list({}); };
    const auto list_review = [&] { (void)store.list({Show::Review}); };
    // A round: to "À vérifier" and back to "Tout", each reload showing other rows.
    const auto filters = [&] {
        return process_cpu_ms([&] {
            panel.set_filter(Show::Review);
            settle(panel);
            panel.set_filter(Show::All);
            settle(panel);
        });
    };
    const auto listings = [&] {
        return process_cpu_ms([&] {
            list_review();
            list_all();
        });
    };
    filters();
    const bench::Pair filter = bench::alternate(rounds, filters, listings);
    // A round: eight keystrokes, each a reload of other rows.
    const QStringList typed{"0", "06", "061", "0612", "061", "06", "0", ""};
    const auto keystrokes = [&] {
        return process_cpu_ms([&] {
            for (const QString& text : typed) {
                search->setText(text);
                settle(panel);
            }
        });
    };
    const auto typed_listings = [&] {
        return process_cpu_ms([&] {
            for (const QString& text : typed)
                (void)store.list({Show::All, text});
        });
    };
    keystrokes();
    const bench::Pair keys = bench::alternate(rounds, keystrokes, typed_listings);
    std::printf("filter change, CPU ms per round (min/median): page %.2f/%.2f, listings %.2f/%.2f\n",
                bench::minimum(filter.program), median(filter.program), bench::minimum(filter.anchor),
                median(filter.anchor));
    std::printf("8 keystrokes, CPU ms per round (min/median): page %.2f/%.2f, listings %.2f/%.2f\n",
                bench::minimum(keys.program), median(keys.program), bench::minimum(keys.anchor),
                median(keys.anchor));
    const bool a =
        bench::goal_ratio("history filter change, read, layout and paint / the store's listing (process CPU)",
                          filter, 2.0, bench::Judged::min_and_median);
    const bool b = bench::goal_ratio(
        "history search keystroke, read, layout and paint / the store's listing (process CPU)", keys, 2.0,
        bench::Judged::min_and_median);
    return a && b;
}

// The filter change's two listings read through the pool and waited for (the page's path without the page),
// beside the same listings on this thread, in alternating rounds: what the hand-over to a pool thread costs.
void pool_hand_over(storage::HistoryStore& store, int rounds) {
    const auto through_pool = [&](Show show) {
        bool done = false;
        ui::workers::run_async([&store, show] { return store.list({show}); },
                               [&done](QList<storage::SessionRow> rows) {
                                   done = true;
                                   ui::workers::drop(std::move(rows));
                               },
                               {}, nullptr);
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const bench::Pair p = bench::alternate(
        rounds,
        [&] {
            return process_cpu_ms([&] {
                through_pool(Show::Review);
                through_pool(Show::All);
            });
        },
        [&] {
            return process_cpu_ms([&] {
                (void)store.list({Show::Review});
                (void)store.list({});
            });
        });
    std::printf(
        "listings through the pool / on this thread (process CPU, %d rounds): %.2f/%.2f ms min, "
        "%.2f/%.2f ms median, ratio %.2fx min, %.2fx median\n",
        rounds, bench::minimum(p.program), bench::minimum(p.anchor), median(p.program), median(p.anchor),
        p.ratio_min(), p.ratio_median());
}

// `rounds` rounds of filter changes or of keystrokes (as the goals'), or with `listing` the store's listings
// behind them.
[[gnu::noinline]] void rounds_of(ui::history::HistoryPanel& panel, storage::HistoryStore& store, bool keys,
                                 bool listing, int rounds) {
    QLineEdit* search = panel.findChild<QLineEdit*>(QStringLiteral("search"));
    const QStringList typed{"0", "06", "061", "0612", "061", "06", "0", ""};
    for (int i = 0; i < rounds; ++i) {
        if (keys) {
            for (const QString& text : typed) {
                if (listing) {
                    (void)store.list({Show::All, text});
                } else {
                    search->setText(text);
                    settle(panel);
                }
            }
        } else if (listing) {
            (void)store.list({Show::Review});
            (void)store.list({});
        } else {
            panel.set_filter(Show::Review);
            settle(panel);
            panel.set_filter(Show::All);
            settle(panel);
        }
    }
}

// The rounds counted, after three uncounted ones, for the instructions of the interface thread:
// `valgrind --tool=callgrind --toggle-collect='*loop_rounds*' bench_ui_history --loop filter|keys [--listing]
// [rounds [dialogues]]`.
[[gnu::noinline]] void loop_rounds(ui::history::HistoryPanel& panel, storage::HistoryStore& store, bool keys,
                                   bool listing, int rounds) {
    rounds_of(panel, store, keys, listing, rounds);
}

void report(const char* what, double page, double listing) {
    std::printf("%-52s %8.2f ms   listing %6.2f ms   ratio %.2f %s\n", what, page, listing, page / listing,
                page / listing <= 2.0 ? "" : "(above 2)");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ui::theme::load_fonts();
    app.setStyleSheet(ui::theme::stylesheet());
    i18n::set_language(QStringLiteral("fr"));
    ui::workers::init_dispatcher();

    const QStringList args = QCoreApplication::arguments();
    const bool loop = args.size() > 2 && args[1] == QLatin1String("--loop");
    const bool loop_keys = loop && args[2] == QLatin1String("keys");
    const bool listing = args.contains(QStringLiteral("--listing"));
    int rounds = 10;
    if (loop) {
        QList<int> numbers;
        for (const QString& a : args.mid(3))
            if (a != QLatin1String("--listing"))
                numbers << a.toInt();
        if (!numbers.isEmpty())
            rounds = numbers[0];
        if (numbers.size() > 1)
            kDialogues = numbers[1];
    }

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    storage::HistoryStore store(tmp.filePath(QStringLiteral("history.db")));
    storage::SimStore sims(store);
    monitor::SimBook book(store, sims);

    // One dialogue every ~16 minutes over three years: a quarter balance checks, mixed outcomes, one step
    // each.
    QElapsedTimer build;
    build.start();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pct(0, 99);
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 span = 3LL * 365 * 24 * 3600;
    {
        QDateTime at;
        const base::ScopedWallClock clock([&at] { return at; });
        const QStringList modems{"867530901234567", "SIM-MOB-01", "G4T7K19A02", "860012345678901"};
        for (int chunk = 0; chunk < kDialogues; chunk += 5000) {
            store.transaction([&] {
                for (int i = chunk; i < std::min(kDialogues, chunk + 5000); ++i) {
                    at = now.addSecs(-span + span * i / kDialogues);
                    const int k = pct(rng);
                    const bool balance = k < 25;
                    const bool manual = !balance && k < 35;
                    const QString number = QStringLiteral("06%1").arg(i % 100000000, 8, 10, QLatin1Char('0'));
                    const qint64 id = store.start_session(
                        modems[i % modems.size()], QStringLiteral("Mobilis"),
                        balance  ? QStringLiteral("*222#")
                        : manual ? QStringLiteral("*100#")
                                 : QStringLiteral("*610*••••*") + number + QStringLiteral("*500#"),
                        {.kind = balance  ? "balance"
                                 : manual ? "manual"
                                          : "transfer",
                         .method = balance || manual ? "" : "normal",
                         .op = balance || manual ? "" : "Mobilis",
                         .target_number = balance || manual ? "" : number,
                         .amount_da =
                             balance || manual ? std::nullopt : std::optional<qint64>(100 * (1 + i % 50))});
                    store.add_step(id, 0, QStringLiteral("*610#"), QStringLiteral("Transfert effectue."),
                                   QStringLiteral("ussd"), 2.5);
                    store.end_session(id, QStringLiteral("closed"));
                    if (!manual) {
                        const int o = pct(rng);
                        store.set_outcome(id,
                                          {balance  ? vantro::Status::Success
                                           : o < 80 ? vantro::Status::Success
                                           : o < 90 ? vantro::Status::Failed
                                           : o < 97 ? vantro::Status::Review
                                                    : vantro::Status::PendingSms,
                                           "operator_success"},
                                          {.resolved_by = o % 5 == 0 ? "sms" : ""});
                    }
                }
            });
        }
    }
    std::printf("built %d dialogues in %.1f s\n\n", kDialogues, build.nsecsElapsed() / 1e9);

    ui::kit::BoxPrompts prompts;  // the benchmark asks nothing
    ui::history::HistoryPanel panel(store, &book, prompts);
    panel.resize(1400, 900);
    panel.show();
    settle(panel);

    if (loop) {
        for (int warm = 0; warm < 3; ++warm)
            rounds_of(panel, store, loop_keys, false, 1);
        loop_rounds(panel, store, loop_keys, listing, rounds);
        ui::workers::shutdown_pool(-1);
        store.close();
        return 0;
    }

    if (args.contains(QStringLiteral("--pool"))) {
        pool_hand_over(store, 40);
        ui::workers::shutdown_pool(-1);
        store.close();
        return 0;
    }

    if (bench::goals_only(argc, argv)) {
        goals(panel, store, 15);
        ui::workers::shutdown_pool(-1);
        store.close();
        return 0;
    }

    const int runs = 25;
    const double list_all = median_ms(runs, [&] { (void)store.list_sessions(); });
    const double list_review = median_ms(
        runs, [&] { (void)store.list_sessions(std::nullopt, 500, {.outcome = vantro::Status::Review}); });

    // Reload with the rows unchanged (the refresh pass of a shown page).
    report("reload(), default filter, rows unchanged, read on the pool",
           median_ms(runs,
                     [&] {
                         panel.reload();
                         settle(panel);
                     }),
           list_all);

    // Every reload shows other rows: filters in turn.
    int turn = 0;
    const double filters = median_ms(runs, [&] {
        panel.set_filter(turn++ % 2 ? Show::Review : Show::All);
        settle(panel);
    });
    report("set_filter(), all <-> review, with layout and paint", filters, (list_all + list_review) / 2);
    // The same, the interface thread's share: the click, then the rows' refill, layout and paint.
    QList<double> alone;
    for (int i = 0; i < runs; ++i)
        alone << bench::cpu_ms([&] {
            panel.set_filter(turn++ % 2 ? Show::Review : Show::All);
            settle(panel);
        });
    report("  ... interface-thread CPU of it", median(alone), (list_all + list_review) / 2);

    // Keystrokes of a search: each one a reload of other rows.
    panel.set_filter(Show::All);
    const QStringList typed{"0", "06", "061", "0612", "061", "06", "0", ""};
    QList<double> keys;
    for (int round = 0; round < 4; ++round)
        for (const QString& text : typed)
            keys << time_ms([&] {
                panel.findChild<QLineEdit*>(QStringLiteral("search"))->setText(text);
                settle(panel);
            });
    report("search keystroke (reload of other rows), with paint", median(keys), list_all);
    std::printf("  slowest keystroke %.2f ms\n", *std::max_element(keys.begin(), keys.end()));

    // A new panel: every item and pill made once.
    report("first fill of a new panel",
           median_ms(5,
                     [&] {
                         ui::history::HistoryPanel fresh(store, &book, prompts);
                         fresh.resize(1400, 900);
                         fresh.show();
                         settle(fresh);
                     }),
           list_all);
    pool_hand_over(store, 40);
    std::printf("\n");
    panel.set_filter(Show::All);
    panel.findChild<QLineEdit*>(QStringLiteral("search"))->clear();
    goals(panel, store, 31);
    ui::workers::shutdown_pool(-1);
    store.close();
    return 0;
}
