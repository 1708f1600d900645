#include "ui/vantro/recent_list.h"

#include "i18n/strings.h"
#include "storage/history.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"
#include "ui/vantro/blocks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRegularExpression>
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

// A colour of the theme's tables, "#rrggbb" or "rgba(r,g,b,a)".
QColor css_color(QLatin1String text) {
    static const QRegularExpression rgba(QStringLiteral("^rgba\\((\\d+),(\\d+),(\\d+),(\\d+)\\)$"));
    const QRegularExpressionMatch m = rgba.match(QString(text));
    if (m.hasMatch())
        return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                      m.captured(4).toInt());
    return QColor(QString(text));
}

const theme::StatusColor& status_color(const QString& status) {
    for (const theme::StatusColor& entry : theme::STATUS_COLORS)
        if (status == entry.status)
            return entry;
    return theme::STATUS_COLORS.back();  // "none"
}

// The operator's logo at `size`, loaded and scaled once for the whole program; null for an unknown name.
QPixmap logo(const QString& op, int size) {
    for (const theme::OperatorColor& entry : theme::OPERATOR_COLORS) {
        if (op.compare(entry.name, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = theme::resource_path(QStringLiteral("assets/operators/") +
                                                  QString(entry.name).toLower() + u".png"_s);
        const QString key = QStringLiteral("operator-logo:%1:%2").arg(path).arg(size);
        QPixmap pix;
        if (!QPixmapCache::find(key, &pix) && pix.load(path)) {
            pix = pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, pix);
        }
        return pix;
    }
    return QPixmap();
}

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

// One row: a card with the logo, the number over the date and operator, then the amount and the outcome
// pill at the far end; every piece placed by the row's direction, so that a right-to-left row is the
// mirror of a left-to-right one.
class RecentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int texts =
            QFontMetrics(number_font(option.font)).height() + QFontMetrics(when_font(option.font)).height();
        return {0, std::max(LOGO, texts) + 2 * PAD_Y + 2 + GAP};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Qt::LayoutDirection dir = option.direction;
        const QRect card = option.rect.adjusted(0, 0, 0, -GAP);
        const QRect inner = card.adjusted(PAD_X + 1, PAD_Y + 1, -PAD_X - 1, -PAD_Y - 1);
        // Placed left to right inside the card, then mirrored with it.
        auto place = [&](const QRect& r) { return QStyle::visualRect(dir, card, r); };

        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setLayoutDirection(dir);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
        p->fillPath(frame, QColor(QString(theme::SURF)));
        p->setPen(QPen(QColor(QString(theme::LINE)), 1));
        p->drawPath(frame);

        const QRect logo_at(inner.left(), inner.center().y() - LOGO / 2 + 1, LOGO, LOGO);
        const QPixmap pix = logo(index.data(RecentModel::OperatorRole).toString(), LOGO);
        if (!pix.isNull()) {
            const QRect r = place(logo_at);
            p->drawPixmap(r.topLeft() + QPoint((LOGO - pix.width()) / 2, (LOGO - pix.height()) / 2), pix);
        } else {
            p->setPen(QColor(QString(theme::MUTED)));
            p->setFont(sized(option.font, LOGO / 2, QFont::Normal));
            p->drawText(place(logo_at), Qt::AlignCenter, QStringLiteral("\u25CF"));
        }

        // The outcome pill at the far end, the amount before it.
        const theme::StatusColor& colors = status_color(index.data(RecentModel::StatusRole).toString());
        const QString status = index.data(RecentModel::StatusTextRole).toString();
        const QFontMetrics pill_fm(pill_font(option.font));
        const QSize pill_size(pill_fm.horizontalAdvance(status) + 20, pill_fm.height() + 8);
        const QRect pill_at(inner.right() + 1 - pill_size.width(),
                            inner.center().y() - pill_size.height() / 2 + 1, pill_size.width(),
                            pill_size.height());
        QPainterPath pill;
        pill.addRoundedRect(QRectF(place(pill_at)), 10, 10);
        p->fillPath(pill, css_color(colors.tint));
        p->setPen(css_color(colors.text));
        p->setFont(pill_font(option.font));
        p->drawText(place(pill_at), Qt::AlignCenter, status);

        const QString amount = index.data(RecentModel::AmountRole).toString();
        const QFontMetrics amount_fm(amount_font(option.font));
        const int amount_w = amount_fm.horizontalAdvance(amount);
        const QRect amount_at(pill_at.left() - SPACING - amount_w, inner.top(), amount_w, inner.height());
        p->setPen(QColor(QString(theme::TEXT)));
        p->setFont(amount_font(option.font));
        p->drawText(place(amount_at), Qt::AlignCenter, amount);

        // The number and, under it, the date and operator, from the logo's side.
        const int left = logo_at.right() + 1 + SPACING;
        const QRect texts(left, inner.top(), std::max(0, amount_at.left() - SPACING - left), inner.height());
        const Qt::Alignment leading =
            Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        const QFontMetrics number_fm(number_font(option.font));
        const QFontMetrics when_fm(when_font(option.font));
        const int top = texts.center().y() + 1 - (number_fm.height() + when_fm.height()) / 2;
        const QRect number_at(texts.left(), top, texts.width(), number_fm.height());
        const QRect when_at(texts.left(), number_at.bottom() + 1, texts.width(), when_fm.height());
        p->setFont(number_font(option.font));
        p->drawText(place(number_at), leading | Qt::AlignVCenter,
                    number_fm.elidedText(index.data(RecentModel::NumberRole).toString(), Qt::ElideRight,
                                         texts.width()));
        p->setPen(QColor(QString(theme::MUTED)));
        p->setFont(when_font(option.font));
        p->drawText(
            place(when_at), leading | Qt::AlignVCenter,
            when_fm.elidedText(index.data(RecentModel::WhenRole).toString(), Qt::ElideRight, texts.width()));
        p->restore();
    }
};

// A list as high as its rows: the page scrolls, never the list.
class RowsView : public QListView {
public:
    using QListView::QListView;

    QSize sizeHint() const override {
        int height = 0;
        for (int row = 0; model() && row < model()->rowCount(); ++row)
            height += sizeHintForRow(row);
        return {QListView::sizeHint().width(), std::max(0, height - GAP)};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void changeEvent(QEvent* event) override {
        QListView::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }
};

}  // namespace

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

void RecentModel::set_rows(QList<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

RecentList::RecentList(storage::HistoryStore& history, QWidget* parent) : QFrame(parent), history_(history) {
    QVBoxLayout* layout = make_card(this);
    auto* head = new QHBoxLayout;
    layout->addLayout(head);
    head->addWidget(kit::plain_label(i18n::tr("rc.recent"), QStringLiteral("rcH2")));
    head->addStretch(1);
    model_ = new RecentModel(this);
    view_ = new RowsView(this);
    view_->setObjectName(QStringLiteral("recentRows"));
    view_->setModel(model_);
    view_->setItemDelegate(new RecentDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setUniformItemSizes(true);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    view_->viewport()->setAutoFillBackground(false);
    view_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    layout->addWidget(view_);
    none_ = kit::plain_label(i18n::tr("rc.recent.none"), QStringLiteral("small"));
    none_->setParent(this);
    layout->addWidget(none_);
    setStyleSheet(u"QFrame#rcCard { background: "_s + QString(theme::BG) + u"; border: 1px solid "_s +
                  QString(theme::LINE) +
                  u"; border-radius: 16px; }\nQLabel#rcH2 { font-size: 22px; font-weight: 800; }\n"_s);
}

void RecentList::reload() {
    storage::SessionFilter filter;
    filter.recharges_only = true;
    const QList<storage::SessionRow> rows = history_.list_sessions(std::nullopt, 6, filter);
    QList<RecentModel::Row> shown;
    shown.reserve(rows.size());
    for (const storage::SessionRow& row : rows) {
        QString number = kit::fmt_number(row.target_number);
        if (number.isEmpty())
            number = row.initial_code;
        const QString when =
            row.started_at.mid(8, 2) + u'/' + row.started_at.mid(5, 2) + u' ' + row.started_at.mid(11, 5);
        // Figures, codes and names read left to right in a row of either direction; the amount keeps its
        // unit beside it.
        shown << RecentModel::Row{
            row.op,
            kit::ltr(number),
            kit::ltr(when) + QStringLiteral(" \u00b7 ") + kit::ltr(row.op),
            kit::ltr(kit::fmt_da(row.amount_da)),
            theme::is_known_status(row.outcome) ? row.outcome : QStringLiteral("none"),
            i18n::tr(QStringLiteral("outcome.") + row.outcome),
        };
    }
    model_->set_rows(std::move(shown));
    view_->setVisible(!rows.isEmpty());
    none_->setVisible(rows.isEmpty());
    view_->updateGeometry();
    setVisible(true);
}

}  // namespace parlune::ui::vantro
