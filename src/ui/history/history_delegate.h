#pragma once
// How the history table paints its cells, in the theme's colours and without the style sheet: plain text
// shaped once per text and kept, cut with "…" when the column is too narrow (the whole text then in a
// tooltip), dates, numbers and codes left to right in Arabic too, and the outcome pill of the result cell.
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <memory>

class QTextLayout;

namespace parlune::ui::history {

class HistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The width a cell of `column` needs for `text` in `font`: the text and its padding.
    int cell_width(int column, const QString& text, const QFont& font) const;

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
        Line cut;  // cut to `cut_for` pixels
        int cut_for = -1;
    };
    // One line of `text` laid out in `font`, read in one direction.
    static Line laid_out(const QString& text, bool right_to_left, const QFont& font);
    // The text as the cell shows it, shaped once in `font` for one reading direction.
    Shaped& shaped(const QString& text, bool right_to_left, const QFont& font) const;
    // Draws `line` in `area`, on the baseline that a font of `metrics` centred in it has, aligned as
    // `align` says.
    static void draw(QPainter* painter, const Line& line, const QRect& area, Qt::Alignment align,
                     Metrics metrics);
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
};

}  // namespace parlune::ui::history
