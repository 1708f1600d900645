#pragma once
// Icons painted at run time (no image files): the side-bar icons and the round result badge.
// Interface thread only; nothing is cached.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace parlune::ui::theme {

// Icon of a side-bar page key ("dashboard", "vantro", "session", "history", "sims"), three pixmaps of
// 36 x 36: Normal/Off in MUTED, Normal/On in white, Active/Off in TEXT. Other keys: transparent.
QIcon nav_icon(const QString& kind);
// One 36 x 36 pixmap of that icon stroked in `color`.
QPixmap draw_nav_icon(const QString& kind, const QColor& color);

// A disc of `color` with a white glyph for "success", "failed", "review", "pending_sms", else "DA";
// drawn at twice the size with device pixel ratio 2, so it lays out as size x size.
QPixmap result_badge(const QString& status, const QColor& color, int size = 72);

}  // namespace parlune::ui::theme
