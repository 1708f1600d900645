#pragma once
// A whole-number field that takes only what it will use: decimal digits, Arabic-Indic ones turned into
// ASCII as they are typed, no sign, no separator, nothing above its top. What the field shows is then
// exactly the number it gives. An empty field is left to the caller (Intermediate).
#include <QValidator>
#include <QtGlobal>

namespace parlune::ui::kit {

class WholeNumberValidator : public QValidator {
public:
    explicit WholeNumberValidator(qint64 top, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    // Digits of other scripts become ASCII; anything else is left for validate() to refuse.
    void fixup(QString& input) const override;

    qint64 top() const { return top_; }

private:
    qint64 top_;
};

}  // namespace parlune::ui::kit
