#include "ui/session/modem_panel.h"

#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

namespace parlune::ui::session {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.modem_panel"));
    return logger;
}

}  // namespace

// The list of cards. The style sheet frames each row (margin, border, padding, a thicker border when
// selected) and the list gives the card only what is inside that frame: a row as tall as its card would
// squeeze the card and cut its top line (the model and its badge).
class ModemList : public QListWidget {
public:
    using QListWidget::QListWidget;

    // The height the row's frame takes from its widget, as the list places it: the larger of a selected and
    // a plain row, so that a card keeps its height whichever row is selected.
    int row_frame(QListWidgetItem* item) const {
        constexpr int kProbe = 400;
        ensurePolished();  // the style sheet's rules reach the list only once it is polished
        QWidget probe;
        int frame = 0;
        for (const bool selected : {false, true}) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = QRect(0, 0, kProbe, kProbe);
            if (selected)
                option.state |= QStyle::State_Selected;
            itemDelegate()->updateEditorGeometry(&probe, option, indexFromItem(item));
            frame = std::max(frame, kProbe - probe.height());
        }
        return frame;
    }
};

QString modem_state_dot_color(const QString& state) {
    if (state == QLatin1String("ready"))
        return theme::ACC;
    if (state == QLatin1String("busy"))
        return theme::AMBER;
    if (state == QLatin1String("error"))
        return theme::ERR;
    // States the fleet cannot place (in practice "blocked") show in neutral grey.
    return theme::UNKNOWN_STATE;
}

QString modem_state_text_color(const QString& state) {
    if (state == QLatin1String("ready"))
        return theme::OK;
    if (state == QLatin1String("busy"))
        return theme::WARN;
    if (state == QLatin1String("error"))
        return theme::ERR;
    return theme::MUTED;
}

QString modem_signal_gauge(int signal_bars) {
    if (signal_bars < 0)
        return QStringLiteral("?");
    const int bars = std::clamp(signal_bars, 0, 5);
    return QString(bars, QChar(0x2588)) + QString(5 - bars, QChar(0x2591));
}

ModemCard::ModemCard(const modem::ModemInfo& info, QWidget* parent) : QWidget(parent) {
    // Clicks and hovering go to the list row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString color = modem_state_dot_color(info.state);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 8, 10, 8);
    outer->setSpacing(2);

    auto* top = new QHBoxLayout;
    auto* dot = new QLabel(QStringLiteral("●"));
    dot->setStyleSheet(QStringLiteral("color: ") + color + QStringLiteral("; font-size: 16px;"));
    auto* title = new QLabel;
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<b>") + info.model.toHtmlEscaped() + QStringLiteral("</b>"));
    top->addWidget(dot);
    top->addWidget(title, 1);
    if (info.simulated) {
        auto* badge = new QLabel(i18n::tr(QStringLiteral("modems.simulated")));
        badge->setObjectName(QStringLiteral("badge"));
        top->addWidget(badge);
    }
    outer->addLayout(top);

    outer->addWidget(kit::plain_label(
        info.operator_name.isEmpty() ? i18n::tr(QStringLiteral("modems.no_operator")) : info.operator_name));

    QString state_text = i18n::tr(QStringLiteral("modems.state.") + info.state);
    if (info.state == QLatin1String("error") && !info.error.isEmpty())
        state_text += QStringLiteral(" — ") + base::cp_left(info.error, 60);
    auto* state = kit::plain_label(state_text);
    state->setStyleSheet(QStringLiteral("color: ") + modem_state_text_color(info.state) +
                         QStringLiteral("; font-weight: 700;"));
    outer->addWidget(state);

    auto* detail = kit::plain_label(info.device_id + QStringLiteral("  ·  ") + info.source_ip);
    detail->setProperty("muted", true);
    detail->setStyleSheet(QStringLiteral("color: ") + theme::MUTED + QStringLiteral("; font-size: 12px;"));
    // Device id and address read left to right in the Arabic interface too.
    detail->setLayoutDirection(Qt::LeftToRight);
    outer->addWidget(detail);

    auto* sig = kit::plain_label(i18n::tr(QStringLiteral("modems.signal")) + QLatin1Char(' ') +
                                 modem_signal_gauge(info.signal_bars));
    sig->setStyleSheet(QStringLiteral("color: ") + theme::MUTED + QStringLiteral("; font-size: 12px;"));
    outer->addWidget(sig);
}

ModemPanel::ModemPanel(QWidget* parent) : QWidget(parent) {
    build();
}

void ModemPanel::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel;
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<b>") + i18n::tr(QStringLiteral("modems.title")).toHtmlEscaped() +
                   QStringLiteral("</b>"));
    title->setStyleSheet(QStringLiteral("font-size: 18px;"));
    header->addWidget(title, 1);
    refresh_ = new QPushButton(i18n::tr(QStringLiteral("modems.refresh")));
    refresh_->setObjectName(QStringLiteral("rescan"));
    connect(refresh_, &QPushButton::clicked, this, &ModemPanel::refresh_requested);
    header->addWidget(refresh_);
    layout->addLayout(header);

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("muted"));
    count_->setProperty("part", QStringLiteral("modemCount"));
    layout->addWidget(count_);

    list_ = new ModemList;
    list_->setObjectName(QStringLiteral("modemList"));
    list_->setSpacing(2);
    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { on_current_changed(current); });
    layout->addWidget(list_, 1);

    empty_ = new QLabel(i18n::tr(QStringLiteral("modems.empty")));
    empty_->setObjectName(QStringLiteral("muted"));
    empty_->setProperty("part", QStringLiteral("noModem"));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_);
}

void ModemPanel::set_scanning(bool scanning) {
    refresh_->setEnabled(!scanning);
    if (scanning && list_->count() == 0)
        count_->setText(i18n::tr(QStringLiteral("modems.scanning")));
}

void ModemPanel::set_modems(const page_api::ModemInfos& infos) {
    // The same modems as the rows show, one of them chosen: a rebuild would give the same rows and the same
    // choice again, for a card per modem at every scan (and the list would lose its scroll position).
    const bool same = shown_ && *shown_ == infos && !selected_.isEmpty();
    int row_to_select = -1;
    if (!same) {
        row_to_select = rebuild(infos);
        shown_ = infos;
    }
    count_->setText(i18n::tr(QStringLiteral("modems.count"), {{QStringLiteral("n"), infos.size()}}));
    empty_->setVisible(infos.isEmpty());
    if (same)
        return;

    const QString new_selected = row_to_select >= 0 ? infos[row_to_select].device_id : QString();
    if (new_selected != selected_) {
        selected_ = new_selected;
        Q_EMIT modem_selected(selected_);
    }
}

int ModemPanel::rebuild(const page_api::ModemInfos& infos) {
    const QString wanted = selected_;
    int row_to_select = -1;
    // A rebuild's intermediate states (cleared list, first current row) are never reported.
    const QSignalBlocker block(list_);
    list_->clear();
    for (qsizetype i = 0; i < infos.size(); ++i) {
        const modem::ModemInfo& info = infos[i];
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, info.device_id);
        // Made where it stays: a card moved into the list once measured would be styled again.
        auto* card = new ModemCard(info, list_->viewport());
        // Height from the card, width from the list: a card as wide as a long error text would push
        // the model, the badge and (in Arabic) the address out of the narrow column.
        list_->addItem(item);
        item->setSizeHint(QSize(0, card->sizeHint().height() + list_->row_frame(item)));
        list_->setItemWidget(item, card);
        if (info.device_id == wanted)
            row_to_select = static_cast<int>(i);
    }
    if (row_to_select < 0 && !infos.isEmpty())
        row_to_select = 0;
    if (row_to_select >= 0)
        list_->setCurrentRow(row_to_select);
    return row_to_select;
}

void ModemPanel::on_current_changed(QListWidgetItem* current) {
    base::guarded(log(), QStringLiteral("Selection du modem"), [&] {
        selected_ = current ? current->data(Qt::UserRole).toString() : QString();
        Q_EMIT modem_selected(selected_);
    });
}

}  // namespace parlune::ui::session
