// Reading of modem replies made of many repeated siblings, beside Qt's XML stream reader alone
// tokenising the same bytes, in alternating rounds by CPU time. Goal: the 1 MB reply of repeated
// siblings read within 2x the tokenising.
//
//   bench_modem [--goals]   "--goals": that reply only, in fewer rounds
#include "../timing.h"
#include "modem/hilink_client.h"

#include <QElapsedTimer>
#include <QList>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace parlune;

namespace {

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// <response><Item>n</Item>...</response> of at least `bytes`.
QByteArray flat_reply(qsizetype bytes, int& count) {
    QByteArray out = kDeclaration + "<response>";
    count = 0;
    while (out.size() < bytes)
        out += "<Item>" + QByteArray::number(count++) + "</Item>";
    return out + "</response>";
}

// An SMS list of at least `bytes`: <Message> records of five fields each.
QByteArray records_reply(qsizetype bytes, int& count) {
    QByteArray out = kDeclaration + "<response><Count>0</Count><Messages>";
    count = 0;
    while (out.size() < bytes) {
        out += "<Message><Smstat>0</Smstat><Index>" + QByteArray::number(40000 + count) +
               "</Index><Phone>Mobilis</Phone><Content>Votre solde est de " + QByteArray::number(count) +
               " DA. Merci.</Content><Date>2024-01-02 03:04:05</Date></Message>";
        ++count;
    }
    return out + "</Messages></response>";
}

qsizetype tokenise(const QByteArray& body) {
    QXmlStreamReader reader(body);
    qsizetype tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return tokens;
}

bench::Pair compare(const char* name, const QByteArray& body, int count, int runs) {
    qsizetype tokens = 0;
    qsizetype read = 0;
    // Taken in turns, after one warm-up call of each, so that a busy moment weighs on both.
    tokenise(body);
    modem::parse_xml(body);
    const bench::Pair p = bench::alternate(
        runs, [&] { return bench::cpu_ms([&] { read = modem::parse_xml(body).size(); }); },
        [&] { return bench::cpu_ms([&] { tokens = tokenise(body); }); });
    std::printf(
        "%-26s %7.1f KB %6d siblings  parse_xml %6.2f/%-6.2f ms  QXmlStreamReader %6.2f/%-6.2f ms  "
        "ratio %.2f/%.2f (min/median, CPU)\n",
        name, double(body.size()) / 1024.0, count, bench::minimum(p.program), bench::median(p.program),
        bench::minimum(p.anchor), bench::median(p.anchor), p.ratio_min(), p.ratio_median());
    if (tokens == 0 || read != 1)
        std::printf("  unexpected result\n");
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const bool goals = bench::goals_only(argc, argv);
    int count = 0;
    const QByteArray flat = flat_reply(1024 * 1024, count);
    const bench::Pair p = compare("1 MB, <Item> siblings", flat, count, goals ? 9 : 15);
    bench::goal_ratio("modem XML, 1 MB reply of repeated siblings / QXmlStreamReader tokenising", p, 2.0);
    if (goals)
        return 0;
    int records = 0;
    const QByteArray sms = records_reply(1024 * 1024, records);
    compare("1 MB, <Message> records", sms, records, 15);
    QByteArray small = kDeclaration + "<response>";
    for (int i = 0; i < 40000; ++i)
        small += "<a>" + QByteArray::number(i % 10) + "</a>";
    small += "</response>";
    compare("320 KB, <a> siblings", small, 40000, 15);
    return 0;
}
