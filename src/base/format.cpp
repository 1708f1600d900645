/*
 * Expands brace templates in a single left-to-right scan, turning each looked-up value into text
 * with value_text() and throwing at the first lone brace or unknown name.
 */
#include "base/format.h"

#include "base/numbers.h"

namespace parlune::base {

QString value_text(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
        case QMetaType::Float:
            return repr_real(v.toDouble());
        case QMetaType::UnknownType:
            return QStringLiteral("None");
        default:
            return v.toString();
    }
}

QString format_named(const QString& templ, const NamedArgs& args) {
    QString out;
    out.reserve(templ.size());
    const qsizetype n = templ.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = templ[i];
        if (c == u'{') {
            // Tested before a placeholder is looked for, so "{{a}}" comes out as "{a}" without any
            // lookup.
            if (i + 1 < n && templ[i + 1] == u'{') {
                out += u'{';
                ++i;
                continue;
            }
            const qsizetype close = templ.indexOf(u'}', i + 1);
            if (close < 0)
                throw FormatError("Single '{' encountered in format string");
            // The name is everything up to the next "}", taken literally: "{}" looks up the empty
            // name and "{a:b}" the name "a:b".
            const QString name = templ.mid(i + 1, close - i - 1);
            bool found = false;
            // With duplicate names in args, the first one wins.
            for (const auto& [k, v] : args) {
                if (k == name) {
                    out += value_text(v);
                    found = true;
                    break;
                }
            }
            if (!found)
                throw MissingKeyError(name);
            // The loop's own increment then steps past the closing brace.
            i = close;
        } else if (c == u'}') {
            if (i + 1 < n && templ[i + 1] == u'}') {
                out += u'}';
                ++i;
                continue;
            }
            throw FormatError("Single '}' encountered in format string");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace parlune::base
