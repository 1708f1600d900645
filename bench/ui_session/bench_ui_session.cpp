// The session screen answering menus of 1,000 to 64,000 priced choices (up to 1.8 MB), and of 135,000 (about
// 4 MiB, the most a modem's reply may be), beside the reading of the same reply by parse_ussd, its anchor
// (linear), in alternating rounds, by CPU time of the interface thread. A round of the screen: the menu's
// reply shown (its result applied, laid out and painted), its first choice clicked (the spend question
// answered yes, painted), and the next reply shown, which removes the menu's buttons. The dialogue runs on
// the worker pool, as in the program; the worker's time (the modem, the parse, the history) is not counted.
// The ratio falls as the menu grows when the screen's share does not grow with it. Goal: the 64,000-choice
// round within 2x its parse.
//
//   bench_ui_session [--goals] [choices...]   "--goals": the 64,000-choice menu only
#include "../timing.h"
#include "app/config.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "parser/menu_parser.h"
#include "storage/history.h"
#include "ui/kit/prompts.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace parlune;
using parlune::bench::cpu_ms;

namespace {

constexpr double kGoal = 2.0;
constexpr int kGoalChoices = 64000;

// Every question answered "send", without a box.
class Yes final : public ui::kit::Prompts {
public:
    bool question(QWidget*, const ui::kit::Question& q) override {
        longest = std::max(longest, q.text.size());
        return true;
    }
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    QString save_path(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int run_dialog(QDialog&) override { return 0; }
    qsizetype longest = 0;
};

QString menu(int choices) {
    QString text = QStringLiteral("Choisissez votre offre :");
    for (int i = 0; i < choices; ++i)
        text += QStringLiteral("\n%1. Pass numero %2 100 DA").arg(i % 999 + 1).arg(i);
    return text;
}

// What the ended jobs posted, until nothing is left: a dialogue's result lands through its future's
// continuation, which posts once more.
void drain() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// The worker's result, then what it posts, then the layout and the paint.
void applied(ui::session::SessionPanel& panel) {
    ui::workers::wait_for_jobs(-1);
    drain();
    panel.grab();
}

struct Round {
    double shown = 0.0;
    double clicked = 0.0;
    double next = 0.0;
    double all() const { return shown + clicked + next; }
};

Round one_round(ui::session::SessionPanel& panel) {
    auto* code = panel.findChild<QLineEdit*>(QStringLiteral("code"));
    auto* start = panel.findChild<QWidget*>(QStringLiteral("codeRow"))
                      ->findChild<QPushButton*>(QStringLiteral("primary"));
    code->setText(QStringLiteral("*100#"));
    Round r;
    // The reply comes through the worker and the dialogue's continuations: the interface thread's CPU from
    // the click until the menu's buttons stand, laid out and painted (the worker's time is not counted; the
    // thread sleeps between looks).
    QList<ui::session::ChoiceButton*> buttons;
    const double before = bench::thread_cpu_ms();
    start->click();
    for (int i = 0; i < 20000 && buttons.isEmpty(); ++i) {
        QApplication::processEvents();
        // Those shown: the screen keeps the buttons of earlier replies hidden for the next ones.
        buttons.clear();
        for (ui::session::ChoiceButton* b : panel.findChildren<ui::session::ChoiceButton*>())
            if (!b->isHidden())
                buttons << b;
        if (buttons.isEmpty())
            QThread::usleep(500);
    }
    panel.grab();
    r.shown = bench::thread_cpu_ms() - before;
    if (buttons.isEmpty()) {
        std::fprintf(stderr, "no choice button\n");
        std::exit(1);
    }
    r.clicked = cpu_ms([&] {
        buttons.first()->click();
        QApplication::processEvents();
        panel.grab();
    });
    ui::workers::wait_for_jobs(-1);
    r.next = cpu_ms([&] { applied(panel); });
    // Ended, not counted: the next round starts a new dialogue.
    panel.findChild<QPushButton*>(QStringLiteral("danger"))->click();
    applied(panel);
    return r;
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

    const bool goals = bench::goals_only(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) != "--goals")
            sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = goals ? QList<int>{kGoalChoices}
                      : QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 64000, 135000};
    const int rounds = goals ? 5 : 7;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    qputenv("APPDATA", tmp.path().toUtf8());
    {
        storage::HistoryStore history(tmp.filePath(QStringLiteral("history.db")));
        app::Settings settings;
        Yes prompts;
        if (!goals)
            std::printf("%8s %6s %16s %16s %16s %16s %16s %14s\n", "choices", "KB", "shown ms", "clicked ms",
                        "next ms", "screen ms", "parse ms", "ratio min/med");
        for (const int size : sizes) {
            const QString text = menu(size);
            modem::SimulatedDeviceOptions o;
            o.serial = QStringLiteral("MENU-%1").arg(size);
            o.operator_name = QStringLiteral("Djezzy");
            o.latency = 0.0;
            o.script = modem::UssdScript{
                {QStringLiteral("root"), {text, {{QStringLiteral("*"), QStringLiteral("done")}}}},
                {QStringLiteral("done"), {QStringLiteral("Merci."), {}}}};
            // A fleet of its own: the fleet takes one Djezzy modem.
            modem::ModemManager manager(settings);
            manager.add_simulated(std::make_shared<modem::SimulatedDevice>(o));
            ui::session::SessionPanel panel(manager, settings, history, prompts);
            panel.resize(1000, 700);
            panel.show();
            panel.set_modems(manager.infos());
            panel.select_modem(o.serial);

            QList<double> shown, clicked, next;
            one_round(panel);  // warm: fonts, style, caches
            const bench::Pair p = bench::alternate(
                rounds,
                [&] {
                    const Round r = one_round(panel);
                    shown << r.shown;
                    clicked << r.clicked;
                    next << r.next;
                    return r.all();
                },
                [&] {
                    qsizetype seen = 0;
                    const double ms = cpu_ms([&] { seen += parser::parse_ussd(text).choices.size(); });
                    if (seen != size)
                        std::fprintf(stderr, "parsed %lld choices of %d\n", static_cast<long long>(seen),
                                     size);
                    return ms;
                });
            if (!goals)
                std::printf(
                    "%8d %6lld %7.1f/%-8.1f %7.1f/%-8.1f %7.1f/%-8.1f %7.1f/%-8.1f %7.1f/%-8.1f "
                    "%6.3f/%-7.3f\n",
                    size, static_cast<long long>(text.size() / 1024), bench::minimum(shown),
                    bench::median(shown), bench::minimum(clicked), bench::median(clicked),
                    bench::minimum(next), bench::median(next), bench::minimum(p.program),
                    bench::median(p.program), bench::minimum(p.anchor), bench::median(p.anchor),
                    p.ratio_min(), p.ratio_median());
            if (size == kGoalChoices)
                bench::goal_ratio("64,000-choice menu shown and answered, interface thread / its parse", p,
                                  kGoal);
            panel.shutdown();
            ui::workers::wait_for_jobs(-1);
        }
        if (!goals)
            std::printf("longest spend question: %lld characters\n", static_cast<long long>(prompts.longest));
        ui::workers::shutdown_pool(-1);
    }
    return 0;
}
