// Paints the program's own images into assets/: the check-box tick, the arrows of the number fields and
// lists, the window icon and one disc per operator with its initial (no operator's real logo). Run through
// scripts/draw-assets.
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Operator colours of the theme; kept in step with src/ui/theme/theme.h by hand.
struct Operator {
    const char* file;
    const char* initial;
    const char* color;
};
constexpr Operator kOperators[] = {
    {"djezzy", "D", "#7F00FF"},
    {"mobilis", "M", "#16a34a"},
    {"ooredoo", "O", "#e11d48"},
};

QImage transparent(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

bool save(const QImage& img, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(img)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QImage operator_disc(const Operator& op, const QString& family) {
    const int size = 128;
    QImage img = transparent(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QLatin1String(op.color)));
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    QFont font(family);
    font.setPixelSize(64);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QLatin1String(op.initial));
    return img;
}

QImage check_tick() {
    // Drawn in the 18 px indicator of a checked box, inside its 2 px border.
    const int size = 14;
    QImage img = transparent(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF tick[] = {{2.5, 7.5}, {5.5, 10.5}, {11.5, 3.5}};
    p.drawPolyline(tick, 3);
    return img;
}

// A chevron for the step buttons of a number field and the opening button of a list, in the text colour.
QImage arrow(bool up) {
    QImage img(10, 6, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(QStringLiteral("#000000")), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF down[] = {{1.0, 1.2}, {5.0, 4.8}, {9.0, 1.2}};
    const QPointF rise[] = {{1.0, 4.8}, {5.0, 1.2}, {9.0, 4.8}};
    p.drawPolyline(up ? rise : down, 3);
    return img;
}

QImage window_icon() {
    const int size = 256;
    QImage img = transparent(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#000000")));
    p.drawRoundedRect(QRectF(8, 8, size - 16, size - 16), 56, 56);
    // The bolt of the top-up entry of the side bar, scaled from its 36 px grid, with the accent green.
    QPainterPath bolt;
    const QPointF pts[] = {{20, 4}, {8, 20}, {18, 20}, {16, 32}, {28, 15}, {18, 15}};
    const double k = 5.6, off = 27.0;
    bolt.moveTo(pts[0] * k + QPointF(off, off));
    for (const QPointF& pt : pts)
        bolt.lineTo(pt * k + QPointF(off, off));
    bolt.closeSubpath();
    p.setBrush(QColor(QStringLiteral("#06c167")));
    p.drawPath(bolt);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    QDir().mkpath(root + QStringLiteral("/operators"));
    QString family = QStringLiteral("Sans Serif");
    const int id =
        QFontDatabase::addApplicationFont(root + QStringLiteral("/fonts/PlusJakartaSans_800ExtraBold.ttf"));
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
        family = QFontDatabase::applicationFontFamilies(id).constFirst();

    bool ok = save(check_tick(), root + QStringLiteral("/check.png"), "png");
    ok = save(arrow(true), root + QStringLiteral("/arrow-up.png"), "png") && ok;
    ok = save(arrow(false), root + QStringLiteral("/arrow-down.png"), "png") && ok;
    ok = save(window_icon().scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation),
              root + QStringLiteral("/icon.ico"), "ico") &&
         ok;
    for (const Operator& op : kOperators)
        ok = save(operator_disc(op, family),
                  root + QStringLiteral("/operators/%1.png").arg(QLatin1String(op.file)), "png") &&
             ok;
    return ok ? 0 : 1;
}
