// The spend rating of every choice of a long menu (what the session screen does for its buttons) beside
// the reading of the same reply by parse_ussd, its anchor: both linear, so their ratio stays flat as the
// menu grows. Rounds alternate the two, CPU time of this thread, medians.
#include "../timing.h"
#include "parser/menu_parser.h"
#include "parser/safety.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>

using namespace parlune;

namespace {

struct Shape {
    const char* name;
    const char* head;
    const char* line;  // %1 the key, %2 the choice's number
};

// Spend words without a question or a price make every choice ask whether the screen is navigation.
const Shape kShapes[] = {
    {"spend words, no price", "Acheter :", "%1) Pass numero %2"},
    {"priced offers", "Choisissez :", "%1) Pass %2 Go 500 DA"},
    {"confirmation", "Voulez-vous souscrire ?", "%1) Pass numero %2"},
};

QString menu(const Shape& shape, int choices) {
    QStringList text{QString::fromUtf8(shape.head)};
    for (int i = 0; i < choices; ++i)
        text << QString::fromUtf8(shape.line).arg(i % 999 + 1).arg(i);
    return text.join(u'\n');
}

}  // namespace

// A first argument runs only the shapes whose name contains it; a second one sets the rounds (7).
int main(int argc, char** argv) {
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 7;
    std::printf("%-24s %8s %8s %10s %10s %8s\n", "menu", "choices", "KB", "parse ms", "rate ms", "ratio");
    for (const Shape& shape : kShapes) {
        if (!only.isEmpty() && !QString::fromUtf8(shape.name).contains(only))
            continue;
        for (const int choices : {1000, 4000, 8000, 10000}) {
            const QString text = menu(shape, choices);
            const parser::ParsedScreen screen = parser::parse_ussd(text);
            QList<double> parse;
            QList<double> rate;
            qsizetype high = 0;
            for (int round = 0; round < rounds; ++round) {
                parse << bench::cpu_ms([&] { high += parser::parse_ussd(text).choices.size() > 0 ? 0 : 1; });
                rate << bench::cpu_ms([&] {
                    for (const parser::Choice& c : screen.choices)
                        high += parser::assess_choice(screen, c).needs_confirmation() ? 1 : 0;
                });
            }
            const double p = bench::median(parse);
            const double r = bench::median(rate);
            std::printf("%-24s %8lld %8lld %10.2f %10.2f %8.2f\n", shape.name,
                        static_cast<long long>(screen.choices.size()),
                        static_cast<long long>(text.size() / 1024), p, r, p > 0 ? r / p : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
