#pragma once
// The text a widget paints, in the order a reader sees it: the widget is rendered onto a device that keeps
// every run of text the painter draws (where, and in which direction its glyphs go), and the runs are put
// back together line by line, left to right, each right-to-left run read backwards. A code reversed by the
// bidirectional algorithm ("#••••*200*760*") shows here as it shows on the screen.
#include <QLabel>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace parlune::test {

namespace detail {

struct PaintedRun {
    QPointF at;
    qreal width;
    QString text;
};

class RunRecorder : public QPaintEngine {
public:
    RunRecorder()
        : QPaintEngine(
              QPaintEngine::PaintEngineFeatures(QPaintEngine::AllFeatures & ~QPaintEngine::PainterPaths)) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        QString text = item.text();
        if (item.renderFlags() & QTextItem::RightToLeft)
            std::reverse(text.begin(), text.end());
        // Bidirectional controls take no room on the screen.
        text.remove(QRegularExpression(QStringLiteral("[\\x{200e}\\x{200f}\\x{2066}-\\x{2069}]")));
        runs << PaintedRun{state->transform().map(p), item.width(), text};
    }
    QList<PaintedRun> runs;
};

class RunDevice : public QPaintDevice {
public:
    explicit RunDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }
    mutable RunRecorder engine;

private:
    QSize size_;
};

}  // namespace detail

// One line of text as painted: what it reads left to right, and where its ink starts and ends.
struct PaintedLine {
    QString text;
    qreal left = 0;
    qreal right = 0;
};

// The lines `widget` paints (its children included), top to bottom. The painter takes the widget's
// direction, as the widget's own painter on the screen does.
inline QList<PaintedLine> painted(QWidget* widget) {
    detail::RunDevice device(widget->size());
    {
        QPainter painter(&device);
        painter.setLayoutDirection(widget->layoutDirection());
        widget->render(&painter);
    }
    QList<detail::PaintedRun> runs = device.engine.runs;
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        return std::lround(a.at.y()) != std::lround(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QList<PaintedLine> lines;
    long baseline = 0;
    for (const detail::PaintedRun& r : runs) {
        if (lines.isEmpty() || std::lround(r.at.y()) != baseline)
            lines << PaintedLine{QString(), r.at.x(), r.at.x() + r.width};
        baseline = std::lround(r.at.y());
        lines.last().text += r.text;
        lines.last().left = std::min(lines.last().left, r.at.x());
        lines.last().right = std::max(lines.last().right, r.at.x() + r.width);
    }
    return lines;
}

// What each line reads, left to right.
inline QStringList painted_lines(QWidget* widget) {
    QStringList out;
    for (const PaintedLine& line : painted(widget))
        out << line.text;
    return out;
}

// `text` as a label reads it when laid out left to right alone: what a code must look like wherever it is.
inline QString painted_left_to_right(const QString& text) {
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setLayoutDirection(Qt::LeftToRight);
    label.setText(text);
    label.resize(label.sizeHint());
    const QStringList lines = painted_lines(&label);
    return lines.join(u'\n');
}

}  // namespace parlune::test
