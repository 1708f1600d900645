// The spend rating of every choice of a long menu, one assess_choice per choice as the session screen
// does for its buttons, beside the reading of the same reply by parse_ussd, its anchor (linear): in
// alternating rounds, by CPU time. The ratio stays flat as the menu grows when the rating is linear.
// Goal: rating the 10,000 choices of a menu within 2x its parse.
//
//   bench_safety [--goals] [shape]   "--goals": the 10,000-choice menus only; a shape: only the shapes
//                                    whose name holds it
#include "../timing.h"
#include "parser/menu_parser.h"
#include "parser/safety.h"

#include <QStringList>
#include <cstdio>

using namespace parlune;

namespace {

constexpr double kGoal = 2.0;

struct Shape {
    const char* name;
    const char* goal;
    const char* head;
    const char* line;  // %1 the key, %2 the choice's number
};

// Spend words without a question or a price make every choice ask whether the screen is navigation.
const Shape kShapes[] = {
    {"spend words, no price", "spend rating, 10,000 choices with spend words / their parse",
     "Acheter :", "%1) Pass numero %2"},
    {"priced offers", "spend rating, 10,000 priced offers / their parse",
     "Choisissez :", "%1) Pass %2 Go 500 DA"},
    {"confirmation", "spend rating, 10,000 choices under a confirmation / their parse",
     "Voulez-vous souscrire ?", "%1) Pass numero %2"},
};

QString menu(const Shape& shape, int choices) {
    QStringList text{QString::fromUtf8(shape.head)};
    for (int i = 0; i < choices; ++i)
        text << QString::fromUtf8(shape.line).arg(i % 999 + 1).arg(i);
    return text.join(u'\n');
}

}  // namespace

int main(int argc, char** argv) {
    const bool goals = bench::goals_only(argc, argv);
    QString only;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) != "--goals")
            only = QString::fromLocal8Bit(argv[i]);
    const QList<int> sizes = goals ? QList<int>{10000} : QList<int>{1000, 4000, 8000, 10000};
    const int rounds = goals ? 7 : 15;
    if (!goals)
        std::printf("%-24s %8s %5s %14s %14s %14s\n", "menu", "choices", "KB", "rate ms", "parse ms",
                    "ratio min/med");
    for (const Shape& shape : kShapes) {
        if (!only.isEmpty() && !QString::fromUtf8(shape.name).contains(only))
            continue;
        for (const int size : sizes) {
            const QString text = menu(shape, size);
            qsizetype seen = 0;
            // Each round rates a fresh parse, as each reply is rated once; the parse is not counted.
            const bench::Pair p = bench::alternate(
                rounds,
                [&] {
                    const parser::ParsedScreen screen = parser::parse_ussd(text);
                    return bench::cpu_ms([&] {
                        for (const parser::Choice& c : screen.choices)
                            seen += parser::assess_choice(screen, c).needs_confirmation() ? 1 : 0;
                    });
                },
                [&] { return bench::cpu_ms([&] { seen += parser::parse_ussd(text).choices.size(); }); });
            if (!goals)
                std::printf("%-24s %8d %5lld %6.2f/%-7.2f %6.2f/%-7.2f %6.3f/%-7.3f\n", shape.name, size,
                            static_cast<long long>(text.size() / 1024), bench::minimum(p.program),
                            bench::median(p.program), bench::minimum(p.anchor), bench::median(p.anchor),
                            p.ratio_min(), p.ratio_median());
            if (size == 10000)
                bench::goal_ratio(shape.goal, p, kGoal);
        }
    }
    return 0;
}
