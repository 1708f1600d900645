// Paints the program's own images into assets/: the check-box tick, the arrows of the number fields and
// lists, the window icon (every size Windows shows) and one disc per operator with its initial (no operator's
// real logo). Run through scripts/draw-assets.
#include <QBuffer>
#include <QDir>
#include <QFile>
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

// The window icon drawn at `size` pixels: a dark rounded square with the green bolt of the top-up entry of
// the side bar. Each size is drawn, not scaled down, so that the small ones stay sharp.
QImage window_icon(int size) {
    QImage img = transparent(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#000000")));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
    // The bolt of the side bar's 36 px grid, scaled, in the accent green.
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

void put16(QByteArray& out, int v) {
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, int(v & 0xffff));
    put16(out, int(v >> 16));
}

// One image of an icon file as Windows reads it: 32-bit colour with alpha, bottom row first, then the
// one-bit mask (set where the image is transparent), each row padded to four bytes.
QByteArray dib(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    const int mask_row = ((w + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, quint32(w));
    put32(out, quint32(2 * h));  // colour and mask
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // uncompressed
    put32(out, quint32(4 * w * h + mask_row * h));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out.append(char(qBlue(line[x])))
                .append(char(qGreen(line[x])))
                .append(char(qRed(line[x])))
                .append(char(qAlpha(line[x])));
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        QByteArray row(mask_row, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

// An icon file holding every size Windows asks for: Explorer, the task bar, the title bar and the
// installer each take the size they show. Qt's writer stores one image only. The 256 px image is
// stored as PNG, as Windows expects it; the small ones as bitmaps, which every reader knows.
bool save_icon(const QString& path, const QList<int>& sizes) {
    QList<QByteArray> images;
    for (const int size : sizes) {
        const QImage img = window_icon(size);
        if (size < 256) {
            images << dib(img);
            continue;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!img.save(&buffer, "png"))
            return false;
        images << png;
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, int(sizes.size()));
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));  // 0 is 256
        out.append(char(0)).append(char(0));                                            // no palette
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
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
    ok = save_icon(root + QStringLiteral("/icon.ico"), {16, 24, 32, 48, 256}) && ok;
    for (const Operator& op : kOperators)
        ok = save(operator_disc(op, family),
                  root + QStringLiteral("/operators/%1.png").arg(QLatin1String(op.file)), "png") &&
             ok;
    return ok ? 0 : 1;
}
