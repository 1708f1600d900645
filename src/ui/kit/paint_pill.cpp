#include "ui/kit/paint_pill.h"

#include "ui/theme/theme.h"

#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringList>
#include <utility>

namespace parlune::ui::kit {

namespace {

// A colour of the theme's tables: "#rrggbb" or the style sheets' "rgba(r,g,b,a)" with a from 0 to 255.
QColor theme_color(QLatin1String text) {
    const QString s = text;
    if (!s.startsWith(QLatin1String("rgba(")) || !s.endsWith(QLatin1Char(')')))
        return QColor(s);
    const QStringList parts = s.mid(5, s.size() - 6).split(QLatin1Char(','));
    if (parts.size() != 4)
        return QColor();
    return QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                  parts[3].trimmed().toInt());
}

}  // namespace

const PillColors& pill_colors(const QString& status) {
    // Parsed once: the views paint them for every pill in sight.
    static const QList<std::pair<QString, PillColors>> table = [] {
        QList<std::pair<QString, PillColors>> out;
        for (const auto& c : theme::STATUS_COLORS)
            out.append({QString(c.status), PillColors{theme_color(c.text), theme_color(c.tint)}});
        return out;
    }();
    const PillColors* none = &table.last().second;
    for (const auto& [key, colors] : table) {
        if (key == status)
            return colors;
        if (key == QLatin1String("none"))
            none = &colors;
    }
    return *none;
}

void paint_pill(QPainter* painter, const QRectF& body, const PillColors& colors) {
    // Tables paint a pill per row at every repaint: the antialiased body is drawn once per size and colour
    // and copied after, where it lands on whole device pixels as drawn (no rotation, no fractional place).
    const QTransform& to_device = painter->deviceTransform();
    const QRectF on_device = to_device.mapRect(body);
    const qreal scale = to_device.m11();
    const bool whole = [&] {
        const QRect r = on_device.toRect();
        return to_device.type() <= QTransform::TxScale && scale > 0 && scale == to_device.m22() &&
               QRectF(r) == on_device && !r.isEmpty() && r.width() <= 1024 && r.height() <= 256;
    }();
    if (whole) {
        const QSize pixels = on_device.size().toSize();
        const QString key = QStringLiteral("parlune.pill:%1:%2x%3:%4")
                                .arg(colors.background.rgba())
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(scale);
        QPixmap cached;
        if (!QPixmapCache::find(key, &cached)) {
            cached = QPixmap(pixels);
            cached.setDevicePixelRatio(scale);
            cached.fill(Qt::transparent);
            QPainter p(&cached);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colors.background);
            p.drawRoundedRect(QRectF(QPointF(0, 0), body.size()), 10, 10);
            p.end();
            QPixmapCache::insert(key, cached);
        }
        painter->drawPixmap(body.topLeft(), cached);
    } else {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.background);
        painter->drawRoundedRect(body, 10, 10);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(colors.text);
}

}  // namespace parlune::ui::kit
