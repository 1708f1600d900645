/*
 * Builds the loose Qt pieces a page is assembled from: darkened colour names, checkable pills,
 * replaceable grids, shadowed cards and centred rows. Nothing is remembered between calls.
 * centered_row() adds the left stretch and place_centered() the widget and the right one, so they
 * are called in that order.
 */
#include "ui/vantro/blocks.h"

#include "ui/kit/card_shadow.h"

#include <QColor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace parlune::ui::vantro {

QString mix_black(const QString& color, double ratio) {
    const QColor c(color);
    // Truncated, not rounded: 22 x 0.8 gives 17.
    const auto scale = [ratio](int v) { return static_cast<int>(static_cast<double>(v) * ratio); };
    return QColor(scale(c.red()), scale(c.green()), scale(c.blue())).name();
}

QPushButton* pill(const QString& text, const QString& object_name, int height) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(height);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

std::pair<QWidget*, QGridLayout*> fresh_grid(QVBoxLayout* host_layout, QWidget* old, int index) {
    if (old != nullptr) {
        old->hide();
        // Detaching takes the old host out of the layout at once, so `index` counts the items
        // without it. The deletion waits for the event loop, so a signal handler of a widget
        // inside `old` can still return.
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* host = new QWidget;
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    host_layout->insertWidget(index, host);
    return {host, grid};
}

QVBoxLayout* make_card(QFrame* frame) {
    frame->setObjectName(QStringLiteral("rcCard"));
    kit::cast_shadow(frame, {.blur = 24, .offset = QPoint(0, 8), .color = QColor(0, 0, 0, 16)});
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 22, 24, 24);
    layout->setSpacing(12);
    return layout;
}

QWidget* centered_row(QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    return host;
}

void place_centered(QWidget* row, QWidget* widget) {
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    widget->setMaximumWidth(CARD_WIDTH);
    // Capped at CARD_WIDTH, the widget leaves the rest to the two equal stretches: in 1020 pixels
    // it gets 820, with 100 on each side.
    layout->addWidget(widget, 100);
    layout->addStretch(1);
}

}  // namespace parlune::ui::vantro
