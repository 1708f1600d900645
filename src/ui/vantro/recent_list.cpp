/*
 * Reads the newest top-ups on a worker, turns them into display strings and paints them as cards.
 * reload() numbers its request and starts the read, show_rows() formats the answer and fills the
 * model, and the view then asks the delegate for heights and painting. The delegate's sizeHint()
 * and row_boxes() use the same fonts, paddings and gap, so a change to one must be carried into
 * the other. The view's own height is the sum of its row heights, so the layout has to be told
 * when rows or fonts change.
 */
#include "ui/vantro/recent_list.h"

#include "base/log.h"
#include "i18n/strings.h"
#include "storage/history.h"
#include "ui/kit/format.h"
#include "ui/kit/paint_pill.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"
#include "ui/vantro/blocks.h"
#include "ui/workers/pool.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace parlune::ui::vantro {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int GAP = 8;  // between two rows
constexpr int LOGO = 30;
constexpr int PAD_X = 14;
constexpr int PAD_Y = 10;
constexpr int SPACING = 10;  // between the pieces of a row
constexpr int RADIUS = 18;

// The operator's logo at `size`, loaded and scaled once for the whole program; null for an unknown name.
QPixmap logo(const QString& op, int size) {
    for (const theme::OperatorColor& entry : theme::OPERATOR_COLORS) {
        if (op.compare(entry.name, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = theme::resource_path(QStringLiteral("assets/operators/") +
                                                  QString(entry.name).toLower() + u".png"_s);
        // The size is part of the key, so the same logo asked for at two sizes gives two entries.
        const QString key = QStringLiteral("operator-logo:%1:%2").arg(path).arg(size);
        QPixmap pix;
        // The file is read only on a cache miss. If it cannot be loaded, nothing is stored, the
        // null pixmap is returned and the next call tries again.
        if (!QPixmapCache::find(key, &pix) && pix.load(path)) {
            // The aspect ratio is kept, so the result can be smaller than `size` one way: a 60 x
            // 30 file at 30 becomes 30 x 15.
            pix = pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, pix);
        }
        return pix;
    }
    return QPixmap();
}

// Changes its own copy of the font: the family stays that of the base, while size and weight are
// replaced.
QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont number_font(const QFont& base) {
    return sized(base, 18, QFont::ExtraBold);
}
QFont when_font(const QFont& base) {
    return sized(base, 12, QFont::DemiBold);
}
QFont amount_font(const QFont& base) {
    return sized(base, 16, QFont::Bold);
}
QFont pill_font(const QFont& base) {
    return sized(base, 12, QFont::ExtraBold);
}

// Where the pieces of one row go, placed left to right inside its card (painting mirrors them with the
// card in a right-to-left row): the logo, the number over the date and operator, then the amount and the
// outcome pill at the far end.
struct RowBoxes {
    QRect card;
    QRect logo;
    QRect pill;
    QRect amount;
    QRect number;
    QRect when;
};

// Measures with the same font helpers paint() draws with. The pill and the amount take their full
// text width first; the number and the date share what remains.
RowBoxes row_boxes(const QRect& rect, const QFont& base, const QString& status, const QString& amount) {
    RowBoxes b;
    // The gap belongs to the row but not to the card, so the space between two cards is the bottom
    // of the upper row.
    b.card = rect.adjusted(0, 0, 0, -GAP);
    // The extra pixel on each side is the card's border line.
    const QRect inner = b.card.adjusted(PAD_X + 1, PAD_Y + 1, -PAD_X - 1, -PAD_Y - 1);
    // The + 1 makes up for center() rounding down: with `inner` from 0 to 39 the centre is 19, so
    // the logo starts at 19 - 15 + 1 = 5 and ends at 34, with 5 pixels free above and below.
    b.logo = QRect(inner.left(), inner.center().y() - LOGO / 2 + 1, LOGO, LOGO);
    // The outcome pill at the far end, the amount before it.
    const QFontMetrics pill_fm(pill_font(base));
    // Leaves 10 pixels on each side of the status text and 4 above and below it.
    const QSize pill_size(pill_fm.horizontalAdvance(status) + 20, pill_fm.height() + 8);
    // QRect::right() is the last pixel inside, hence the + 1: with right() at 299 and a pill 60
    // wide, it covers 240 to 299.
    b.pill = QRect(inner.right() + 1 - pill_size.width(), inner.center().y() - pill_size.height() / 2 + 1,
                   pill_size.width(), pill_size.height());
    const int amount_w = QFontMetrics(amount_font(base)).horizontalAdvance(amount);
    b.amount = QRect(b.pill.left() - SPACING - amount_w, inner.top(), amount_w, inner.height());
    // The number and, under it, the date and operator, from the logo's side.
    const int left = b.logo.right() + 1 + SPACING;
    // With the card at 0 the logo covers 15 to 44 and the texts start at 55; an amount starting at
    // 200 leaves them 200 - 10 - 55 = 135 pixels. In a row too narrow for everything the width
    // stops at 0 instead of going negative.
    const QRect texts(left, inner.top(), std::max(0, b.amount.left() - SPACING - left), inner.height());
    const int number_h = QFontMetrics(number_font(base)).height();
    const int when_h = QFontMetrics(when_font(base)).height();
    // Centres the two lines as one block: with `texts` from 0 to 39 and heights of 22 and 15, the
    // top is 20 - 18 = 2.
    const int top = texts.center().y() + 1 - (number_h + when_h) / 2;
    b.number = QRect(texts.left(), top, texts.width(), number_h);
    b.when = QRect(texts.left(), b.number.bottom() + 1, texts.width(), when_h);
    return b;
}

// One row: a card with its pieces where row_boxes puts them, mirrored as a whole in a right-to-left row.
class RecentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width can be 0 because a vertical list widens its rows to the viewport. With text
    // heights of 22 and 15 the row is 37 + 20 + 2 + 8 = 67 high, which leaves row_boxes() exactly
    // 37 pixels inside the card.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int texts =
            QFontMetrics(number_font(option.font)).height() + QFontMetrics(when_font(option.font)).height();
        return {0, std::max(LOGO, texts) + 2 * PAD_Y + 2 + GAP};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Qt::LayoutDirection dir = option.direction;
        const QString status = index.data(RecentModel::StatusTextRole).toString();
        const QString amount = index.data(RecentModel::AmountRole).toString();
        const RowBoxes b = row_boxes(option.rect, option.font, status, amount);
        // Placed left to right inside the card, then mirrored with it.
        const auto place = [&](const QRect& r) { return QStyle::visualRect(dir, b.card, r); };

        // The view paints its rows with one painter, so pen, font, hints and direction are put
        // back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setLayoutDirection(dir);
        QPainterPath frame;
        // A 1-pixel pen is centred on its path; the half-pixel inset makes the straight edges fill
        // whole pixels instead of blurring over two.
        frame.addRoundedRect(QRectF(b.card).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
        p->fillPath(frame, QColor(QString(theme::SURF)));
        p->setPen(QPen(QColor(QString(theme::LINE)), 1));
        p->drawPath(frame);
        paint_logo(p, place(b.logo), index.data(RecentModel::OperatorRole).toString(), option.font);

        kit::paint_pill(p, QRectF(place(b.pill)),
                        kit::pill_colors(index.data(RecentModel::StatusRole).toString()));
        p->setFont(pill_font(option.font));
        // No pen is set here: the status takes the one the painter holds after paint_pill(), so
        // the text must follow that call.
        p->drawText(place(b.pill), Qt::AlignCenter, status);

        p->setPen(QColor(QString(theme::TEXT)));
        p->setFont(amount_font(option.font));
        p->drawText(place(b.amount), Qt::AlignCenter, amount);

        // The painter's right-to-left direction would swap left and right once more; AlignAbsolute
        // prevents that, so the side chosen here is the side drawn.
        const Qt::Alignment leading =
            Qt::AlignAbsolute | Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        const QFont number = number_font(option.font);
        p->setFont(number);
        p->drawText(place(b.number), leading,
                    QFontMetrics(number).elidedText(index.data(RecentModel::NumberRole).toString(),
                                                    Qt::ElideRight, b.number.width()));
        const QFont when = when_font(option.font);
        p->setPen(QColor(QString(theme::MUTED)));
        p->setFont(when);
        p->drawText(place(b.when), leading,
                    QFontMetrics(when).elidedText(index.data(RecentModel::WhenRole).toString(),
                                                  Qt::ElideRight, b.when.width()));
        p->restore();
    }

private:
    // The operator's logo centred in `at`, or a grey dot for an operator without one.
    static void paint_logo(QPainter* p, const QRect& at, const QString& op, const QFont& base) {
        const QPixmap pix = logo(op, LOGO);
        if (!pix.isNull()) {
            // Centres a logo that does not fill the square: one of 30 x 20 is drawn 5 pixels
            // lower.
            p->drawPixmap(at.topLeft() + QPoint((LOGO - pix.width()) / 2, (LOGO - pix.height()) / 2), pix);
            return;
        }
        p->setPen(QColor(QString(theme::MUTED)));
        p->setFont(sized(base, LOGO / 2, QFont::Normal));
        p->drawText(at, Qt::AlignCenter, QStringLiteral("\u25CF"));
    }
};

// A list as high as its rows: the page scrolls, never the list.
class RowsView : public QListView {
public:
    using QListView::QListView;

    // Each row's hint includes the gap below its card, and the last gap is taken off: six rows of
    // 67 give 402 - 8 = 394. Without rows or without a model the height is 0, not -8.
    QSize sizeHint() const override {
        int height = 0;
        for (int row = 0; model() && row < model()->rowCount(); ++row)
            height += sizeHintForRow(row);
        return {QListView::sizeHint().width(), std::max(0, height - GAP)};
    }
    // The height is also the minimum, so a layout short of room cannot squeeze the rows; the width
    // may shrink freely.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void changeEvent(QEvent* event) override {
        QListView::changeEvent(event);
        // Row heights come from the font, so the layout must ask for the size hint again.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }
};

}  // namespace

// A list has no children: a valid parent is one of its rows and gets 0.
int RecentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RecentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
        case NumberRole:
            return row.number;
        case WhenRole:
            return row.when;
        case AmountRole:
            return row.amount;
        case StatusRole:
            return row.status;
        case StatusTextRole:
            return row.status_text;
        case OperatorRole:
            return row.op;
        default:
            return {};
    }
}

// Replaces the whole list between the two reset calls, which make an attached view drop its old
// indexes and read again.
void RecentModel::set_rows(QList<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

RecentList::RecentList(storage::HistoryStore& history, QWidget* parent) : QFrame(parent), history_(history) {
    // make_card() also names this frame "rcCard", the name the style sheet below selects.
    QVBoxLayout* layout = make_card(this);
    auto* head = new QHBoxLayout;
    layout->addLayout(head);
    head->addWidget(kit::plain_label(i18n::tr("rc.recent"), QStringLiteral("rcH2")));
    head->addStretch(1);
    model_ = new RecentModel(this);
    view_ = new RowsView(this);
    view_->setObjectName(QStringLiteral("recentRows"));
    view_->setModel(model_);
    // A view does not own its delegate; the parent given here is what deletes it.
    view_->setItemDelegate(new RecentDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    // Holds because sizeHint() depends on the font and not on the row's content; the view may then
    // measure one row for all.
    view_->setUniformItemSizes(true);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed keeps the view at the height RowsView computes, so no row is hidden behind the
    // disabled scroll bars.
    view_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    view_->viewport()->setAutoFillBackground(false);
    view_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    layout->addWidget(view_);
    none_ = kit::plain_label(i18n::tr("rc.recent.none"), QStringLiteral("small"));
    none_->setParent(this);
    layout->addWidget(none_);
    // The selector names the card because labels and list views are QFrames too and would
    // otherwise take its border.
    setStyleSheet(u"QFrame#rcCard { background: "_s + QString(theme::BG) + u"; border: 1px solid "_s +
                  QString(theme::LINE) +
                  u"; border-radius: 16px; }\nQLabel#rcH2 { font-size: 22px; font-weight: 800; }\n"_s);
}

void RecentList::reload() {
    const quint64 request = requests_.ask();
    // A counter rather than a flag, since reloads can overlap: with two under way, loading() stays
    // true until both have ended.
    ++loading_;
    // The job captures the store by reference and not this widget, so the store must outlive the
    // read.
    workers::run_async(
        [&history = history_] {
            storage::SessionFilter filter;
            filter.recharges_only = true;
            return history.list_sessions(std::nullopt, 6, filter);
        },
        [this, request](const QList<storage::SessionRow>& rows) {
            // Counted down before the request check, because an outdated answer has ended too even
            // though its rows are dropped.
            --loading_;
            if (requests_.current(request))
                show_rows(rows);
        },
        [this](const workers::JobError& e) {
            --loading_;
            static const base::Logger log(QStringLiteral("parlune.ui.vantro"));
            log.warning(QStringLiteral("Dernieres recharges non lues: ") + e.text);
        },
        this);
}

void RecentList::show_rows(const QList<storage::SessionRow>& rows) {
    QList<RecentModel::Row> shown;
    shown.reserve(rows.size());
    for (const storage::SessionRow& row : rows) {
        // A top-up whose number formats to nothing is shown by its initial code instead.
        QString number = kit::fmt_number(row.target_number);
        if (number.isEmpty())
            number = row.initial_code;
        // Cuts by position and so relies on "yyyy-mm-dd hh:mm" order: day at 8, month at 5, time
        // at 11. A shorter text gives empty pieces, not an error.
        const QString when =
            row.started_at.mid(8, 2) + u'/' + row.started_at.mid(5, 2) + u' ' + row.started_at.mid(11, 5);
        // Figures, codes and names read left to right in a row of either direction; the amount keeps its
        // unit beside it.
        shown << RecentModel::Row{
            row.op,
            kit::ltr(number),
            kit::ltr(when) + QStringLiteral(" \u00b7 ") + kit::ltr(row.op),
            kit::ltr(kit::fmt_da(row.amount_da)),
            row.outcome ? parlune::vantro::status_text(row.outcome->status) : QStringLiteral("none"),
            row.outcome ? kit::outcome_text(row.outcome->status) : QStringLiteral("—"),
        };
    }
    model_->set_rows(std::move(shown));
    view_->setVisible(!rows.isEmpty());
    none_->setVisible(rows.isEmpty());
    // The view's height follows its row count, so the layout is told to measure it again.
    view_->updateGeometry();
    // The card appears after any answer shown, with its rows or with the line for an empty
    // history.
    setVisible(true);
}

}  // namespace parlune::ui::vantro
