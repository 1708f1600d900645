#include "ui/kit/paint_pill.h"

#include "ui/theme/theme.h"

#include <QList>
#include <QPainter>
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
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    painter->drawRoundedRect(body, 10, 10);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(colors.text);
}

}  // namespace parlune::ui::kit
