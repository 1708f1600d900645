/*
 * Builds an alert tile once and then changes it in place. The constructor lays out the icon, and
 * beside it a column with the title above the text; show_alert refills these same labels and may
 * be called any number of times. The level drives both the look of the frame and icon and the
 * glyph.
 */
#include "ui/kit/alert_tile.h"

#include "base/text.h"
#include "ui/kit/in_place.h"
#include "ui/kit/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::kit {

namespace {

// Critical and warning share a glyph, so only their look tells them apart; an unknown level gets a
// bullet.
QString glyph(const QString& level) {
    if (level == QLatin1String("critical") || level == QLatin1String("warning"))
        return QStringLiteral("!");
    if (level == QLatin1String("info"))
        return QStringLiteral("i");
    if (level == QLatin1String("ok"))
        return QStringLiteral("\u2713");
    return QStringLiteral("\u2022");
}

}  // namespace

AlertTile::AlertTile(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("alert"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 10, 14, 10);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("alertIcon"));
    icon_->setFixedSize(36, 36);
    row_->addWidget(icon_);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    // The column takes the spare width, which pushes whatever is added to the row later to its
    // end.
    row_->addLayout(column, 1);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::RichText);
    column->addWidget(title_);
    text_ = plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    text_->hide();
    column->addWidget(text_);
}

void AlertTile::set_title_wraps(bool wraps) {
    title_->setWordWrap(wraps);
}

void AlertTile::show_alert(const QString& level, const QString& title, const QString& text) {
    set_look(this, "level", level);
    set_look(icon_, "level", level);
    set_text(icon_, glyph(level));
    // The bold is ours; the title may carry a number or a device id, so it is escaped.
    set_text(title_, QStringLiteral("<b>") + base::html_escape(title) + QStringLiteral("</b>"));
    set_text(text_, text);
    // Hidden when empty, so that a tile with only a title keeps no blank line.
    set_shown(text_, !text.isEmpty());
}

}  // namespace parlune::ui::kit
