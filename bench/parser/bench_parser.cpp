// 64 KB operator replies of four shapes analysed by parse_ussd, beside a plain line split of the same
// text (median of 15 parses and of 51 splits). Goal: the parse within 20x the split.
#include "parser/menu_parser.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace parlune;

namespace {

constexpr qsizetype kSize = 64 * 1024;

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v[v.size() / 2];
}

// Median milliseconds of `runs` calls.
double time_ms(int runs, const std::function<void()>& fn) {
    QList<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t << double(timer.nsecsElapsed()) / 1e6;
    }
    return median(t);
}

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
    QString text;
};

}  // namespace

// An argument runs only the shapes whose name contains it.
int main(int argc, char** argv) {
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QList<Shape> shapes{
        {"menu of priced offers", build([](int i) {
             return QStringLiteral("%1) Pass Internet %2 Go %3 DA 30 jours")
                 .arg(i % 999 + 1)
                 .arg(i % 9 + 1)
                 .arg(100 + i);
         })},
        {"one choice, continued lines", build([](int i) {
             return i == 0 ? QStringLiteral("1- Liste des numeros")
                           : QStringLiteral("0661%1 actif").arg(i, 6, 10, QChar(u'0'));
         })},
        {"menu with group titles", build([](int i) {
             return i % 2 ? QStringLiteral("%1. Pass %2").arg(i % 99 + 1).arg(i)
                          : QStringLiteral("Offres %1 :").arg(i);
         })},
        {"final text", build([](int i) {
             return QStringLiteral("Votre solde est de %1 DA, valable jusqu'au 12/05").arg(i);
         })},
    };

    std::printf("%-30s %8s %10s %10s %8s\n", "reply (64 KB)", "lines", "parse ms", "split ms", "ratio");
    for (const Shape& s : shapes) {
        if (!only.isEmpty() && !QString::fromLatin1(s.name).contains(only))
            continue;
        qsizetype choices = 0;
        const double parse = time_ms(15, [&] { choices += parser::parse_ussd(s.text).choices.size(); });
        qsizetype parts = 0;
        const double split = time_ms(51, [&] { parts = s.text.split(u'\n').size(); });
        std::printf("%-30s %8lld %10.3f %10.3f %8.1f\n", s.name, static_cast<long long>(parts), parse, split,
                    split > 0 ? parse / split : 0.0);
    }
    return 0;
}
