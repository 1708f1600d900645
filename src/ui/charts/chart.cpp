/*
 * Gives the charts their colours, fonts, text placing and number conversion, and wraps their
 * painting. A widget's paintEvent passes its drawing to paint_guarded, which owns the painter for
 * that one paint and keeps exceptions from reaching Qt's event loop. Text made by static_text is
 * placed by draw_centred.
 */
#include "ui/charts/chart.h"

#include "base/guard.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QRectF>
#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <cmath>
#include <limits>

namespace parlune::ui::charts {

namespace {
const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.charts"));
    return logger;
}
}  // namespace

QColor chart_color(const QString& value, double alpha) {
    QColor c(value);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QFont chart_font(int px, QFont::Weight weight) {
    QFont f(QString(theme::FONT_FAMILY));
    QStringList families;
    for (const QLatin1String family : theme::FALLBACK_FAMILIES)
        families << QString(family);
    f.setFamilies(families);
    // Sized in pixels, not points, so text keeps its proportion to the pixel boxes the charts lay
    // out.
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

QStaticText static_text(const QString& text, const QFont& font) {
    QStaticText st(text);
    // Plain text keeps characters such as "<" from being read as markup.
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), font);
    return st;
}

void draw_centred(QPainter& painter, const QStaticText& text, const QRectF& box) {
    const QSizeF size = text.size();
    // drawStaticText takes the top left corner: a text 40 wide in a box 100 wide starts 30 in.
    painter.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2),
                           text);
}

int trunc_to_int(double value) {
    // NaN fails every comparison below and would reach the cast, which is undefined for it, as for
    // values outside int. Infinities are caught by the two bounds.
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (value <= lo)
        return std::numeric_limits<int>::min();
    if (value >= hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);  // truncates toward zero
}

void paint_guarded(QWidget* widget, const std::function<void(QPainter&)>& draw) {
    base::guarded(log(), QStringLiteral("Erreur en dessinant un graphique"), [&] {
        // The painter lives inside the guarded call, so when draw throws, its destructor still
        // ends painting on the widget.
        QPainter p(widget);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter takes the application's direction, which would print "41 %" as "% 41" in Arabic.
        // Each text finds its own: figures read left to right, a caller's Arabic words right to left.
        p.setLayoutDirection(Qt::LayoutDirectionAuto);
        draw(p);
        p.end();
    });
}

}  // namespace parlune::ui::charts
