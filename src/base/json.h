#pragma once
// A small JSON reader and writer for the settings file. Unlike QJsonDocument it keeps integers apart
// from reals (60.0 stays a real), keeps key order (a repeated key keeps its first place, last value wins),
// refuses a byte-order mark and invalid UTF-8, and writes 2-space indentation with reals in shortest form.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

namespace parlune::base {

class Json {
public:
    enum class Kind { Null, Bool, Int, Real, String, Array, Object };
    using Array = QList<Json>;
    using Object = QList<QPair<QString, Json>>;

    Json() = default;
    static Json null() { return Json(); }
    static Json boolean(bool b);
    static Json integer(qint64 i);
    static Json real(double r);
    static Json string(const QString& s);
    static Json array(Array a);
    static Json object(Object o);

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool as_bool() const { return b_; }
    qint64 as_int() const { return i_; }
    double as_real() const { return r_; }
    const QString& as_string() const { return s_; }
    const Array& as_array() const { return a_; }
    const Object& as_object() const { return o_; }

    // Object access: the member's value, or nullptr.
    const Json* find(const QString& key) const;
    // Sets a member, keeping the place of an existing key.
    void set(const QString& key, Json value);

    bool operator==(const Json& other) const;

private:
    Kind kind_ = Kind::Null;
    bool b_ = false;
    qint64 i_ = 0;
    double r_ = 0.0;
    QString s_;
    Array a_;
    Object o_;
};

// A document that is not valid JSON; what() says what was expected and where ("Expecting value: char 7").
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Parses a whole document; none with `error` set when it is not valid JSON (or has a BOM, or bad UTF-8,
// or nests deeper than 1000 levels).
std::optional<Json> parse_json(const QByteArray& bytes, QString* error = nullptr);

// Writes with `indent` spaces per level, ", " never used at line ends, ": " after keys,
// non-ASCII written as is (a surrogate without its partner as its \\uXXXX escape, so that it reads back
// the same), reals by repr_real. No final line feed.
QByteArray dump_json(const Json& value, int indent = 2);

}  // namespace parlune::base
