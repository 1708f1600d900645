#pragma once
// A framed bar ("segBar") of exclusive checkable buttons ("seg"). Declares no signal: every click,
// also on the selected button, calls `on_change` with that button's value.
#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

class QPushButton;

namespace parlune::ui::kit {

class Segmented : public QFrame {
public:
    using Options = QList<QPair<QString, QVariant>>;  // (caption, value), values distinct
    using OnChange = std::function<void(const QVariant&)>;

    // The button whose value equals `current` starts checked (none when no value matches);
    // construction never calls `on_change`.
    Segmented(const Options& options, const QVariant& current, OnChange on_change, QWidget* parent = nullptr);

    // Value -> button, in the order of the options.
    const QList<QPair<QVariant, QPushButton*>>& buttons() const { return buttons_; }

private:
    void select(const QVariant& value, const OnChange& on_change);

    QList<QPair<QVariant, QPushButton*>> buttons_;
};

}  // namespace parlune::ui::kit
