// Reading of modem replies made of many repeated siblings, beside Qt's XML stream reader alone
// tokenising the same bytes.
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

using bench::median;
using bench::time_ms;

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

void compare(const char* name, const QByteArray& body, int count, int runs) {
    qsizetype tokens = 0;
    qsizetype read = 0;
    // Taken in turns, after one warm-up call of each, so that a busy moment weighs on both.
    tokenise(body);
    modem::parse_xml(body);
    QList<double> qt_runs, our_runs;
    for (int i = 0; i < runs; ++i) {
        qt_runs.append(time_ms([&] { tokens = tokenise(body); }));
        our_runs.append(time_ms([&] { read = modem::parse_xml(body).size(); }));
    }
    const double qt = median(qt_runs);
    const double ours = median(our_runs);
    std::printf("%-34s %8.1f KB %7d siblings  parse_xml %8.2f ms  QXmlStreamReader %8.2f ms  ratio %.2f\n",
                name, double(body.size()) / 1024.0, count, ours, qt, ours / qt);
    if (tokens == 0 || read != 1)
        std::printf("  unexpected result\n");
}

}  // namespace

int main() {
    int count = 0;
    const QByteArray flat = flat_reply(1024 * 1024, count);
    compare("1 MB, <Item> siblings", flat, count, 15);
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
