/*
 * Paints the side-bar icons and the result badge with QPainter on transparent pixmaps. nav_icon
 * calls draw_nav_icon once per state colour, and that sets up the pen before draw_shapes adds the
 * lines for the page key. result_badge works alone, in fractions of its size, so its glyph scales
 * with the disc. No state is shared between calls.
 */
#include "ui/theme/icons.h"

#include "ui/theme/theme.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace parlune::ui::theme {

namespace {

// A path of straight lines ending with a line back to its start (not a closed subpath).
QPainterPath outline(std::initializer_list<QPointF> points) {
    // Needs at least one point, since the first is read unchecked. The path is left open, so its
    // start corner gets two caps instead of a join; the round caps of the caller's pen make it
    // look like the other corners.
    QPainterPath path;
    path.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    path.lineTo(*points.begin());
    return path;
}

// Coordinates are pixels of the 36 x 36 canvas. They stay within 4 to 32, so the 3.2 wide pen,
// reaching 1.6 beyond them, is not cut off.
void draw_shapes(QPainter& p, const QString& kind) {
    if (kind == QLatin1String("dashboard")) {
        p.drawRoundedRect(QRectF(5, 5, 11, 14), 2.5, 2.5);
        p.drawRoundedRect(QRectF(20, 5, 11, 8), 2.5, 2.5);
        p.drawRoundedRect(QRectF(20, 17, 11, 14), 2.5, 2.5);
        p.drawRoundedRect(QRectF(5, 23, 11, 8), 2.5, 2.5);
    } else if (kind == QLatin1String("vantro")) {
        p.drawPath(outline({{20, 4}, {8, 20}, {18, 20}, {16, 32}, {28, 15}, {18, 15}}));
    } else if (kind == QLatin1String("session")) {
        p.drawRoundedRect(QRectF(4, 6, 28, 24), 4, 4);
        const QPointF prompt[] = {{10, 14}, {15, 18}, {10, 22}};
        p.drawPolyline(prompt, 3);
        p.drawLine(QPointF(18, 23), QPointF(25, 23));
    } else if (kind == QLatin1String("history")) {
        p.drawEllipse(QRectF(5, 5, 26, 26));
        const QPointF hands[] = {{18, 11}, {18, 18}, {23, 21}};
        p.drawPolyline(hands, 3);
    } else if (kind == QLatin1String("sims")) {
        p.drawPath(outline({{9, 4}, {22, 4}, {29, 11}, {29, 32}, {9, 32}}));
        p.drawRoundedRect(QRectF(13, 17, 12, 10), 1.5, 1.5);
    }
}

}  // namespace

QPixmap draw_nav_icon(const QString& kind, const QColor& color) {
    QPixmap pix(36, 36);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw_shapes(p, kind);
    p.end();
    return pix;
}

// The colours are those of the sheet's QPushButton#nav rules for plain, checked and hover, so icon
// and caption change together.
QIcon nav_icon(const QString& kind) {
    QIcon icon;
    icon.addPixmap(draw_nav_icon(kind, QColor(MUTED)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(draw_nav_icon(kind, QColor(QStringLiteral("#ffffff"))), QIcon::Normal, QIcon::On);
    icon.addPixmap(draw_nav_icon(kind, QColor(TEXT)), QIcon::Active, QIcon::Off);
    return icon;
}

QPixmap result_badge(const QString& status, const QColor& color, int size) {
    QPixmap pix(2 * size, 2 * size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, size, size));
    // At size 72 the pen is 6.48 wide. Its round cap is what turns each drawPoint below into a dot
    // of that diameter.
    p.setPen(
        QPen(QColor(QStringLiteral("#ffffff")), size * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto at = [size](double fx, double fy) { return QPointF(fx * size, fy * size); };
    if (status == QLatin1String("success")) {
        const QPointF tick[] = {at(0.30, 0.52), at(0.44, 0.66), at(0.71, 0.37)};
        p.drawPolyline(tick, 3);
    } else if (status == QLatin1String("failed")) {
        p.drawLine(at(0.34, 0.34), at(0.66, 0.66));
        p.drawLine(at(0.66, 0.34), at(0.34, 0.66));
    } else if (status == QLatin1String("review")) {
        p.drawLine(at(0.5, 0.27), at(0.5, 0.56));
        p.drawPoint(at(0.5, 0.72));
    } else if (status == QLatin1String("pending_sms")) {
        p.drawPoint(at(0.32, 0.5));
        p.drawPoint(at(0.5, 0.5));
        p.drawPoint(at(0.68, 0.5));
    } else {
        QFont font{QString(FONT_FAMILY)};
        // The cast cuts the fraction off: 72 gives 21.6, so 21.
        font.setPixelSize(static_cast<int>(size * 0.3));
        font.setWeight(QFont::ExtraBold);
        p.setFont(font);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("DA"));
    }
    p.end();
    // Set only after painting: a painter opened on a pixmap of ratio 2 would scale by itself, on
    // top of scale(2, 2).
    pix.setDevicePixelRatio(2);
    return pix;
}

}  // namespace parlune::ui::theme
