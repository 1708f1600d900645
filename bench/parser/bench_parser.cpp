// 64 KB operator replies of four shapes analysed by parse_ussd, beside a plain line split of the same
// text, in alternating rounds, by CPU time. Goal: every parse within 20x the split.
//
//   bench_parser [--goals] [shape]   "--goals": fewer rounds; a shape: only the shapes whose name holds it
#include "../timing.h"
#include "parser/menu_parser.h"

#include <QStringList>
#include <QStringView>
#include <cstdio>
#include <functional>

using namespace parlune;

namespace {

constexpr qsizetype kSize = 64 * 1024;
constexpr double kGoal = 20.0;

// Lines from `line(i)` until the text holds kSize characters.
QString build(const std::function<QString(int)>& line) {
    QString text;
    for (int i = 0; text.size() < kSize; ++i) {
        if (i)
            text += u'\n';
        text += line(i);
    }
    return text;
}

struct Shape {
    const char* name;
    const char* goal;
    QString text;
};

}  // namespace

int main(int argc, char** argv) {
    const bool goals = bench::goals_only(argc, argv);
    QString only;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) != "--goals")
            only = QString::fromLocal8Bit(argv[i]);
    const QList<Shape> shapes{
        {"menu of priced offers", "USSD parse, 64 KB menu of priced offers / its split into QStringViews",
         build([](int i) {
             return QStringLiteral("%1) Pass Internet %2 Go %3 DA 30 jours")
                 .arg(i % 999 + 1)
                 .arg(i % 9 + 1)
                 .arg(100 + i);
         })},
        {"one choice, continued lines",
         "USSD parse, 64 KB choice with continued lines / its split into QStringViews", build([](int i) {
             return i == 0 ? QStringLiteral("1- Liste des numeros")
                           : QStringLiteral("0661%1 actif").arg(i, 6, 10, QChar(u'0'));
         })},
        {"menu with group titles", "USSD parse, 64 KB menu with group titles / its split into QStringViews",
         build([](int i) {
             return i % 2 ? QStringLiteral("%1. Pass %2").arg(i % 99 + 1).arg(i)
                          : QStringLiteral("Offres %1 :").arg(i);
         })},
        {"final text", "USSD parse, 64 KB final text / its split into QStringViews", build([](int i) {
             return QStringLiteral("Votre solde est de %1 DA, valable jusqu'au 12/05").arg(i);
         })},
    };

    // Each sample times enough calls to take about a millisecond or more. The anchor is the split into
    // QStringViews, which copies nothing; the split into QStrings, which allocates every line, is shown
    // beside it.
    const int rounds = goals ? 15 : 31;
    if (!goals)
        std::printf("%-30s %6s %14s %14s %14s %14s %14s\n", "reply (64 KB)", "lines", "parse ms",
                    "view split ms", "ratio min/med", "QString split", "ratio min/med");
    for (const Shape& s : shapes) {
        if (!only.isEmpty() && !QString::fromLatin1(s.name).contains(only))
            continue;
        qsizetype choices = 0, parts = 0;
        parser::parse_ussd(s.text);  // first use builds the patterns
        QList<double> strings;
        const bench::Pair p = bench::alternate(
            rounds,
            [&] {
                return bench::cpu_ms_each(2, [&] { choices += parser::parse_ussd(s.text).choices.size(); });
            },
            [&] {
                strings << bench::cpu_ms_each(20, [&] { parts = s.text.split(u'\n').size(); });
                return bench::cpu_ms_each(20, [&] { parts = QStringView(s.text).split(u'\n').size(); });
            });
        if (!goals) {
            const bench::Pair v{p.program, strings};
            std::printf("%-30s %6lld %6.3f/%-7.3f %6.3f/%-7.3f %6.1f/%-7.1f %6.3f/%-7.3f %6.1f/%-7.1f\n",
                        s.name, static_cast<long long>(parts), bench::minimum(p.program),
                        bench::median(p.program), bench::minimum(p.anchor), bench::median(p.anchor),
                        p.ratio_min(), p.ratio_median(), bench::minimum(strings), bench::median(strings),
                        v.ratio_min(), v.ratio_median());
        }
        // The split into QStrings beside it: what a parser that kept every line would pay at least.
        const QByteArray what =
            QByteArray(s.goal) + QByteArray(" [parse / split into QStrings: ") +
            QByteArray::number(bench::minimum(p.program) / bench::minimum(strings), 'f', 1) +
            QByteArray("x min]");
        bench::goal_ratio(what.constData(), p, kGoal);
    }
    return 0;
}
