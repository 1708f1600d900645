#pragma once
// How the history table paints its cells, in the theme's colours and without the style sheet: plain text
// shaped once per text and kept, cut with "…" when the column is too narrow (the whole text then in a
// tooltip), dates, numbers and codes left to right in Arabic too, and the outcome pill of the result cell.
#include "ui/history/pixel_copies.h"

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <memory>

class QTextLayout;

namespace parlune::ui::history {

class HistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HistoryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The width a cell of `column` needs for `text` in `font`: the text and its padding.
    int cell_width(int column, const QString& text, const QFont& font) const;
    // How many drawn texts are kept to be copied; whether texts are kept (on unless a test compares).
    qsizetype kept_texts() const { return kept_.size(); }
    void set_keeping(bool on) { keeping_ = on; }

private:
    // One line of text, shaped: drawn with its baseline where the cell's font puts it.
    struct Line {
        std::shared_ptr<QTextLayout> layout;
        qreal ascent = 0;
        int width = 0;
    };
    struct Metrics {
        int ascent = 0;
        int height = 0;
    };
    struct Shaped {
        Line whole;
        QHash<int, Line> cuts;  // by the pixels they were cut to: a column's width changes from fill to fill
    };
    // One line of `text` laid out in `font`, read in one direction.
    static Line laid_out(const QString& text, bool right_to_left, const QFont& font);
    // The text as the cell shows it, shaped once in `font` for one reading direction.
    Shaped& shaped(const QString& text, bool right_to_left, const QFont& font) const;
    // Draws `line` in `area`, on the baseline that a font of `metrics` centred in it has, aligned as
    // `align` says.
    static void draw(QPainter* painter, const Line& line, const QRect& area, Qt::Alignment align,
                     Metrics metrics);
    // As draw(), on a cell whose `inside` is all `ground`: from its second showing the text is copied from
    // the pixels it gave, which costs a fraction of blending its glyphs again.
    void draw_kept(QPainter* painter, const Line& line, const QRect& area, Qt::Alignment align,
                   const QRect& inside, const QColor& ground, bool right_to_left) const;
    // The cells' font: a new one empties what was shaped in the old one.
    void use_font(const QFont& font) const;
    void paint_text(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paint_pill(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    mutable QHash<QString, Shaped> shaped_[2];  // left to right, right to left
    mutable QHash<QString, Shaped> pills_;
    mutable QFont font_;
    mutable QFont pill_font_;
    mutable Metrics cell_metrics_;
    mutable Metrics pill_metrics_;
    mutable QHash<QString, int> pill_widths_;  // each pill text's width in the pill font
    mutable PixelCopies kept_;                 // the texts drawn, at whole pixels from their origin
    bool keeping_ = true;
};

}  // namespace parlune::ui::history
