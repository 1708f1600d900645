#pragma once
// Named-placeholder formatting: "{name}" filled in one pass, "{{" and "}}" literal braces.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>

namespace parlune::base {

// A placeholder of the text had no value; what() is the placeholder's name.
class MissingKeyError : public std::runtime_error {
public:
    explicit MissingKeyError(const QString& name) : std::runtime_error(name.toStdString()), name_(name) {}
    const QString& name() const { return name_; }

private:
    QString name_;
};

// A malformed template (a lone brace).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using NamedArgs = QList<QPair<QString, QVariant>>;

// Text form of a value as it is inserted: bool "True"/"False", reals by repr_real, integers in decimal.
QString value_text(const QVariant& v);

// Fills every {name} of `templ` in one pass; inserted values are never scanned again.
// Throws MissingKeyError for a name without value, FormatError for a lone brace.
QString format_named(const QString& templ, const NamedArgs& args);

}  // namespace parlune::base
