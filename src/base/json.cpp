/*
 * Builds, compares, parses and writes JSON trees. parse_json() checks and decodes the bytes, then
 * a recursive-descent Parser consumes the text through one shared position; its errors travel as
 * JsonError up to document(), which turns them into an empty result. dump_json() walks a tree the
 * other way, appending to a single byte array. Objects are lists of pairs, so keys keep the order
 * in which they were first set. NaN and the infinities are read and written as bare words, beyond
 * standard JSON.
 */
#include "base/json.h"

#include "base/numbers.h"

#include <QStringDecoder>
#include <cmath>
#include <limits>

namespace parlune::base {

// Each factory sets kind_ together with the one field that belongs to it; operator== reads only
// that field.
Json Json::boolean(bool b) {
    Json j;
    j.kind_ = Kind::Bool;
    j.b_ = b;
    return j;
}
Json Json::integer(qint64 i) {
    Json j;
    j.kind_ = Kind::Int;
    j.i_ = i;
    return j;
}
Json Json::real(double r) {
    Json j;
    j.kind_ = Kind::Real;
    j.r_ = r;
    return j;
}
Json Json::string(const QString& s) {
    Json j;
    j.kind_ = Kind::String;
    j.s_ = s;
    return j;
}
Json Json::array(Array a) {
    Json j;
    j.kind_ = Kind::Array;
    j.a_ = std::move(a);
    return j;
}
Json Json::object(Object o) {
    Json j;
    j.kind_ = Kind::Object;
    j.o_ = std::move(o);
    return j;
}

// Linear search. The pointer leads into this object's own list, so a later set() that appends may
// leave it dangling.
const Json* Json::find(const QString& key) const {
    for (const auto& p : o_)
        if (p.first == key)
            return &p.second;
    return nullptr;
}

// Whatever the value was before, it becomes an object. A known key keeps its place and takes the
// new value: setting a, b, then a again leaves the order a, b.
void Json::set(const QString& key, Json value) {
    kind_ = Kind::Object;
    for (auto& p : o_) {
        if (p.first == key) {
            p.second = std::move(value);
            return;
        }
    }
    o_.append({key, std::move(value)});
}

// Kinds must match first, so integer 1 and real 1.0 differ. Objects compare pair by pair in order:
// the same keys in another order are unequal.
bool Json::operator==(const Json& o) const {
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return b_ == o.b_;
        case Kind::Int:
            return i_ == o.i_;
        case Kind::Real:
            // NaN counts as equal to NaN here, unlike plain double comparison, so a tree holding
            // one still equals its copy.
            return r_ == o.r_ || (std::isnan(r_) && std::isnan(o.r_));
        case Kind::String:
            return s_ == o.s_;
        case Kind::Array:
            return a_ == o.a_;
        case Kind::Object:
            return o_ == o.o_;
    }
    return false;
}

namespace {

// Parses one document per instance, since pos_ is never rewound to the start. The text is held by
// reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const QString& text) : t_(text) {}

    std::optional<Json> document(QString* error) {
        try {
            skip_ws();
            Json v = value();
            skip_ws();
            // The text must hold exactly one value: "1 2" fails here with "Extra data: char 2".
            if (pos_ != t_.size())
                fail("Extra data");
            return v;
        } catch (const JsonError& e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return std::nullopt;
        }
    }

private:
    // The reported offset is pos_ as it stands, zero-based and in UTF-16 units, so callers leave
    // pos_ where the message should point.
    [[noreturn]] void fail(const char* what) {
        throw JsonError(QStringLiteral("%1: char %2").arg(QString::fromLatin1(what)).arg(pos_));
    }
    void skip_ws() {
        while (pos_ < t_.size()) {
            const QChar c = t_[pos_];
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
                ++pos_;
            else
                break;
        }
    }
    // Moves pos_ only on a full match. What follows the word is not looked at: in "nullx" the "x"
    // is left for the caller to reject.
    bool match(QStringView word) {
        if (t_.mid(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }
    // Expects blanks to be skipped already, and leaves pos_ just after the value.
    Json value() {
        if (pos_ >= t_.size())
            fail("Expecting value");
        const QChar c = t_[pos_];
        if (c == u'{' || c == u'[') {
            // Deep nesting would exhaust the stack: such a document is unreadable, not a crash.
            if (depth_ >= kMaxDepth)
                fail("Too deeply nested");
            // Counts the containers now open: 1000 nested ones pass and the next is refused. An
            // exception skips the decrement, which does not matter because it ends the whole
            // parse.
            ++depth_;
            Json v = c == u'{' ? object() : array();
            --depth_;
            return v;
        }
        if (c == u'"')
            return Json::string(string());
        if (match(u"null"))
            return Json::null();
        if (match(u"true"))
            return Json::boolean(true);
        if (match(u"false"))
            return Json::boolean(false);
        if (match(u"NaN"))
            return Json::real(std::numeric_limits<double>::quiet_NaN());
        if (match(u"Infinity"))
            return Json::real(std::numeric_limits<double>::infinity());
        // Must come before number(), which would take the "-" and then fail for want of a digit.
        if (match(u"-Infinity"))
            return Json::real(-std::numeric_limits<double>::infinity());
        return number();
    }
    // Scans the extent of the number by hand and converts it once at the end, so forms that Qt's
    // conversions might accept but JSON forbids never reach them.
    Json number() {
        const qsizetype start = pos_;
        if (pos_ < t_.size() && t_[pos_] == u'-')
            ++pos_;
        if (pos_ >= t_.size() || !(t_[pos_] >= u'0' && t_[pos_] <= u'9')) {
            pos_ = start;
            fail("Expecting value");
        }
        // A leading zero ends the integer part: "012" reads as 0 and leaves "12", which document()
        // reports as extra data.
        if (t_[pos_] == u'0') {
            ++pos_;
        } else {
            while (pos_ < t_.size() && t_[pos_] >= u'0' && t_[pos_] <= u'9')
                ++pos_;
        }
        bool is_real = false;
        // The point is taken only with a digit after it; "1." reads as integer 1 and leaves the
        // point to the caller.
        if (pos_ + 1 < t_.size() && t_[pos_] == u'.' && t_[pos_ + 1] >= u'0' && t_[pos_ + 1] <= u'9') {
            is_real = true;
            ++pos_;
            while (pos_ < t_.size() && t_[pos_] >= u'0' && t_[pos_] <= u'9')
                ++pos_;
        }
        if (pos_ < t_.size() && (t_[pos_] == u'e' || t_[pos_] == u'E')) {
            qsizetype save = pos_;
            ++pos_;
            if (pos_ < t_.size() && (t_[pos_] == u'+' || t_[pos_] == u'-'))
                ++pos_;
            if (pos_ < t_.size() && t_[pos_] >= u'0' && t_[pos_] <= u'9') {
                is_real = true;
                while (pos_ < t_.size() && t_[pos_] >= u'0' && t_[pos_] <= u'9')
                    ++pos_;
            } else {
                // An "e" without digits is not part of the number: for "1e+" the position goes
                // back to the "e".
                pos_ = save;
            }
        }
        const QString text = t_.mid(start, pos_ - start);
        // The spelling decides the kind, not the value: "1e2" is the real 100, "100" an integer.
        if (!is_real) {
            bool ok = false;
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return Json::integer(i);
            // Beyond 64 bits: keep it as a real rather than wrapping.
        }
        return Json::real(text.toDouble());
    }
    // Starts on the opening quote, which the caller has checked, and ends just after the closing
    // one. Each character is consumed before it is judged, so an error offset lies one past the
    // offending character.
    QString string() {
        ++pos_;  // opening quote
        QString out;
        while (true) {
            if (pos_ >= t_.size())
                fail("Unterminated string");
            const QChar c = t_[pos_++];
            if (c == u'"')
                return out;
            if (c == u'\\')
                out += escaped();
            else if (c.unicode() < 0x20)
                fail("Invalid control character");
            else
                out += c;
        }
    }
    // The character of the escape after a backslash.
    QChar escaped() {
        if (pos_ >= t_.size())
            fail("Unterminated string");
        const QChar e = t_[pos_++];
        switch (e.unicode()) {
            case '"':
            case '\\':
            case '/':
                return e;
            case 'b':
                return u'\b';
            case 'f':
                return u'\f';
            case 'n':
                return u'\n';
            case 'r':
                return u'\r';
            case 't':
                return u'\t';
            case 'u':
                // Yields a single UTF-16 unit. A character beyond 16 bits takes two escapes, whose
                // halves simply end up side by side in the output; a lone half is kept as it is.
                return code_unit();
            default:
                fail("Invalid \\escape");
        }
        return {};
    }
    // The four hex digits of a \uXXXX escape.
    QChar code_unit() {
        if (pos_ + 4 > t_.size())
            fail("Invalid \\uXXXX escape");
        // Exactly four hex digits: toUInt alone would take a sign, blanks or "0x".
        uint code = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            const char16_t u = t_[pos_ + k].unicode();
            int v = -1;
            if (u >= u'0' && u <= u'9')
                v = u - u'0';
            else if (u >= u'a' && u <= u'f')
                v = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F')
                v = u - u'A' + 10;
            if (v < 0)
                fail("Invalid \\uXXXX escape");
            // For "00e9" the code goes 0, 0, 14, then 14 * 16 + 9 = 233.
            code = code * 16 + uint(v);
        }
        pos_ += 4;
        return QChar(char16_t(code));
    }
    Json array() {
        ++pos_;
        Json::Array items;
        skip_ws();
        // The empty array is settled here because the loop demands a value after each comma as
        // well: "[1,]" fails with "Expecting value" at char 3.
        if (pos_ < t_.size() && t_[pos_] == u']') {
            ++pos_;
            return Json::array(items);
        }
        while (true) {
            skip_ws();
            items.append(value());
            skip_ws();
            if (pos_ < t_.size() && t_[pos_] == u',') {
                ++pos_;
                continue;
            }
            if (pos_ < t_.size() && t_[pos_] == u']') {
                ++pos_;
                return Json::array(items);
            }
            fail("Expecting ',' delimiter");
        }
    }
    Json object() {
        ++pos_;
        Json obj = Json::object({});
        skip_ws();
        if (pos_ < t_.size() && t_[pos_] == u'}') {
            ++pos_;
            return obj;
        }
        while (true) {
            skip_ws();
            // Also refuses a comma before the closing brace, since a quoted key must follow each
            // comma.
            if (pos_ >= t_.size() || t_[pos_] != u'"')
                fail("Expecting property name enclosed in double quotes");
            const QString key = string();
            skip_ws();
            if (pos_ >= t_.size() || t_[pos_] != u':')
                fail("Expecting ':' delimiter");
            ++pos_;
            skip_ws();
            // Going through set() makes the last duplicate win in the first one's place:
            // {"a":1,"b":2,"a":3} yields a = 3, then b = 2.
            obj.set(key, value());
            skip_ws();
            if (pos_ < t_.size() && t_[pos_] == u',') {
                ++pos_;
                continue;
            }
            if (pos_ < t_.size() && t_[pos_] == u'}') {
                ++pos_;
                return obj;
            }
            fail("Expecting ',' delimiter");
        }
    }

    // Each level costs the stack frames of value() and of array() or object(), so raising this
    // needs more stack. For parsed trees it also bounds the recursion of dump().
    static constexpr int kMaxDepth = 1000;

    const QString& t_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

// Works in UTF-16 and converts to UTF-8 once at the end, when surrogate pairs are whole.
// Characters beyond ASCII stay raw, and "/" is not escaped.
void dump_string(const QString& s, QByteArray& out) {
    QString o;
    o.reserve(s.size() + 2);
    o += u'"';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isSurrogate()) {
            // A pair is one character, written raw; a lone half cannot be UTF-8 (toUtf8 would make it
            // "?"), so it keeps its escape.
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                o += c;
                // Takes the low half along, so the loop does not meet it again as a lone one.
                o += s[++i];
            } else {
                // Four lower-case hex digits padded with zeros, the form code_unit() reads back to
                // the same unit.
                o += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            }
            continue;
        }
        switch (c.unicode()) {
            case '"':
                o += QStringLiteral("\\\"");
                break;
            case '\\':
                o += QStringLiteral("\\\\");
                break;
            case '\n':
                o += QStringLiteral("\\n");
                break;
            case '\r':
                o += QStringLiteral("\\r");
                break;
            case '\t':
                o += QStringLiteral("\\t");
                break;
            case '\b':
                o += QStringLiteral("\\b");
                break;
            case '\f':
                o += QStringLiteral("\\f");
                break;
            default:
                if (c.unicode() < 0x20)
                    o += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    o += c;
        }
    }
    o += u'"';
    out += o.toUtf8();
}

// `level` is the depth of `v` itself. The caller has already written the indentation before `v`;
// this function indents only the children and the closing bracket. With indent 2, the array of 1
// and 2 gives "[", "  1,", "  2" and "]" on four lines; with indent 0 the line breaks remain.
void dump(const Json& v, int indent, int level, QByteArray& out) {
    switch (v.kind()) {
        case Json::Kind::Null:
            out += "null";
            return;
        case Json::Kind::Bool:
            out += v.as_bool() ? "true" : "false";
            return;
        case Json::Kind::Int:
            out += QByteArray::number(v.as_int());
            return;
        case Json::Kind::Real: {
            const double r = v.as_real();
            // These have no decimal form; the words are the ones value() recognises, so they
            // survive a round trip.
            if (std::isnan(r))
                out += "NaN";
            else if (std::isinf(r))
                out += r > 0 ? "Infinity" : "-Infinity";
            else
                out += repr_real(r).toLatin1();
            return;
        }
        case Json::Kind::String:
            dump_string(v.as_string(), out);
            return;
        case Json::Kind::Array: {
            const auto& a = v.as_array();
            if (a.isEmpty()) {
                out += "[]";
                return;
            }
            out += "[";
            for (qsizetype i = 0; i < a.size(); ++i) {
                // The separator goes before each item, with the comma left out for the first, so
                // none trails after the last.
                out += i ? ",\n" : "\n";
                out += QByteArray(indent * (level + 1), ' ');
                dump(a[i], indent, level + 1, out);
            }
            out += "\n" + QByteArray(indent * level, ' ') + "]";
            return;
        }
        case Json::Kind::Object: {
            const auto& o = v.as_object();
            if (o.isEmpty()) {
                out += "{}";
                return;
            }
            out += "{";
            for (qsizetype i = 0; i < o.size(); ++i) {
                out += i ? ",\n" : "\n";
                out += QByteArray(indent * (level + 1), ' ');
                dump_string(o[i].first, out);
                out += ": ";
                dump(o[i].second, indent, level + 1, out);
            }
            out += "\n" + QByteArray(indent * level, ' ') + "}";
            return;
        }
    }
}

}  // namespace

std::optional<Json> parse_json(const QByteArray& bytes, QString* error) {
    // Tested on the raw bytes, before decoding, so that the mark gets its own message.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (error)
            *error = QStringLiteral("Unexpected UTF-8 BOM");
        return std::nullopt;
    }
    // Stateless, so a sequence cut off at the end of the bytes is an error instead of being held
    // back for a further call.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Naming QString matters: decode() returns a lazy proxy, and it is this conversion that does
    // the decoding and sets the state hasError() reads.
    const QString text = dec.decode(bytes);
    if (dec.hasError()) {
        if (error)
            *error = QStringLiteral("invalid UTF-8");
        return std::nullopt;
    }
    return Parser(text).document(error);
}

// Starts at level 0 and adds no line break after the last byte.
QByteArray dump_json(const Json& value, int indent) {
    QByteArray out;
    dump(value, indent, 0, out);
    return out;
}

}  // namespace parlune::base
