/*
 * Builds one checkable button per option and makes them exclusive by hand. A click runs through
 * the guard into select(), which sets every button's check mark and then reports the value.
 */
#include "ui/kit/segmented.h"

#include "base/guard.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace parlune::ui::kit {

namespace {
const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.kit"));
    return logger;
}
}  // namespace

Segmented::Segmented(const Options& options, const QVariant& current, OnChange on_change, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("segBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (const auto& [text, value] : options) {
        auto* b = new QPushButton(text);
        b->setObjectName(QStringLiteral("seg"));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setChecked(value == current);
        // The lambda holds its own copies of the value and the callback, since the constructor's
        // arguments are gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, value, on_change] {
            base::guarded(log(), QStringLiteral("Erreur dans une action d'interface"),
                          [&] { select(value, on_change); });
        });
        row->addWidget(b);
        buttons_.append({value, b});
    }
}

void Segmented::select(const QVariant& value, const OnChange& on_change) {
    // Qt has already toggled the clicked button, so a click on the selected one has just unchecked
    // it; this loop checks it again.
    for (const auto& [key, b] : buttons_)
        b->setChecked(key == value);
    if (on_change)
        on_change(value);
}

}  // namespace parlune::ui::kit
