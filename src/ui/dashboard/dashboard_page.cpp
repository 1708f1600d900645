#include "ui/dashboard/dashboard_page.h"

#include "app/config.h"
#include "app/secure.h"
#include "base/clock.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/charts/donut.h"
#include "ui/charts/gauge.h"
#include "ui/charts/hbar.h"
#include "ui/charts/hour_bars.h"
#include "ui/charts/outcomes.h"
#include "ui/charts/sparkline.h"
#include "ui/charts/stacked_bars.h"
#include "ui/dashboard/flow_layout.h"
#include "ui/kit/format.h"
#include "ui/kit/segmented.h"
#include "ui/kit/widgets.h"
#include "ui/model/sim_flags.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"
#include "vantro/operators.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace parlune::ui::dashboard {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.dashboard"));
    return logger;
}

QString t(const QString& key) {
    return i18n::tr(key);
}

QString t(const QString& key, const base::NamedArgs& values) {
    return i18n::tr(key, values);
}

QString bold(const QString& program_text) {
    return QStringLiteral("<b>") + program_text + QStringLiteral("</b>");
}

// Emits on any mouse press over the watched widget (its labels let presses through), never on release.
class PressFilter : public QObject {
public:
    PressFilter(QWidget* watched, std::function<void()> on_press)
        : QObject(watched), on_press_(std::move(on_press)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        base::guarded(log(), QStringLiteral("Tuile du tableau de bord"), on_press_);
        return true;
    }

private:
    std::function<void()> on_press_;
};

// The bold identity of a SIM card (a number, else the device id): whole when there is room, else cut
// with "…" rather than widening the card; the whole of it stays in the tooltip. The bold is our markup
// around the escaped text, as elsewhere on the page.
class FittedLabel : public QLabel {
public:
    explicit FittedLabel(const QString& plain) : plain_(plain) {
        setText(bold(base::html_escape(plain)));
        setToolTip(QStringLiteral("<nobr>") + base::html_escape(plain) + QStringLiteral("</nobr>"));
    }

    QSize minimumSizeHint() const override {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("0000\u2026"))));
        return size;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (width() >= QLabel::sizeHint().width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        QFont f = font();
        f.setBold(true);
        painter.setFont(f);
        // The cut text keeps its own direction: a number stays in order on a mirrored page.
        painter.setLayoutDirection(plain_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        const QRect area = contentsRect();
        const QString shown = QFontMetrics(f).elidedText(plain_, Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), shown, foregroundRole());
    }

private:
    QString plain_;
};

// Plain outside text that wraps between words, and inside a word too long for the width (a device id),
// so it never sets the width of its card and is never cut.
class BreakingLabel : public QLabel {
public:
    BreakingLabel(const QString& plain, const QString& name) {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        setText(plain);
        setWordWrap(true);
    }

    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(QStringLiteral("0000")) + m.left() + m.right(),
                fontMetrics().height() + m.top() + m.bottom()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        QTextLayout layout(text(), font());
        return lay_out(layout, width - m.left() - m.right()) + m.top() + m.bottom();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        QTextLayout layout(text(), font());
        lay_out(layout, area.width());
        layout.draw(&painter, area.topLeft());
    }

private:
    // Lines of `width`; returns their height.
    int lay_out(QTextLayout& layout, int width) const {
        QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return static_cast<int>(std::ceil(y));
    }
};

QHBoxLayout* value_row(const QString& caption, const QString& value) {
    auto* row = new QHBoxLayout;
    row->addWidget(kit::label(caption, QStringLiteral("small"), {.wrap = true}));
    row->addStretch(1);
    row->addWidget(kit::label(value));
    return row;
}

QString seconds_text(std::optional<double> value) {
    if (!value)
        return QStringLiteral("—");
    return t(QStringLiteral("dash.seconds"), {{QStringLiteral("n"), *value}});
}

QString legend(const charts::OutcomeColor& pair, const QString& symbol) {
    return QStringLiteral("<span style=\"color:%1\">%2</span> ").arg(QString(pair.color), symbol) +
           t(QStringLiteral("dash.legend.") + QString(pair.field));
}

qint64 field_of(const monitor::Counts& c, QLatin1String field) {
    if (field == QLatin1String("success"))
        return c.success;
    if (field == QLatin1String("failed"))
        return c.failed;
    if (field == QLatin1String("review"))
        return c.review;
    return c.pending;
}

QString operator_name_of(const QString& key) {
    return key == QLatin1String("?") ? t(QStringLiteral("modems.no_operator")) : key;
}

QString operator_of_key(const QString& key) {
    return key == QLatin1String("?") ? QString() : key;
}

QWidget* card_title(const QString& key) {
    return kit::label(t(key), QStringLiteral("cardTitle"), {.wrap = true});
}

}  // namespace

DashboardPage::DashboardPage(storage::HistoryStore& history, storage::SimStore& sims, app::Settings& settings,
                             QWidget* parent)
    : page_api::DashboardView(parent), history_(history), sims_(sims), settings_(settings) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* error_row = new QWidget;
    auto* error_layout = new QHBoxLayout(error_row);
    error_layout->setContentsMargins(28, 12, 28, 0);
    // The error text is outside text: plain, in the red flag look.
    error_ = kit::plain_label(QString(), QStringLiteral("flag"), {.wrap = true});
    error_->setProperty("tone", QStringLiteral("bad"));
    error_layout->addWidget(error_, 1);
    error_row->setVisible(false);
    outer->addWidget(error_row);

    auto* body = new QWidget;
    host_ = new QVBoxLayout(body);
    host_->setContentsMargins(0, 0, 0, 0);
    host_->setSpacing(0);
    outer->addWidget(kit::scroll_page(body), 1);
    refresh();
}

void DashboardPage::refresh() {
    if (busy_) {
        again_ = true;
        return;
    }
    start();
}

void DashboardPage::set_modems(const page_api::ModemInfos& infos) {
    auto pairs = [](const page_api::ModemInfos& list) {
        QList<std::pair<QString, QString>> out;
        for (const auto& info : list)
            out.append({info.device_id, info.state});
        return out;
    };
    const bool changed = pairs(infos) != pairs(infos_);
    infos_ = infos;
    if (changed)
        refresh();
}

bool DashboardPage::pin_known(const QString& device_id) {
    QString stored;
    for (const auto& [id, value] : settings_.get(&app::SettingsData::modem_pins)) {
        if (id == device_id) {
            stored = value;
            break;
        }
    }
    if (stored.isEmpty())
        return false;
    // A stored form is opened once; the PIN itself is dropped at once and never kept.
    auto found = pin_forms_.constFind(stored);
    if (found != pin_forms_.constEnd())
        return *found;
    const bool readable = !app::unprotect(stored).isEmpty();
    pin_forms_.insert(stored, readable);
    return readable;
}

void DashboardPage::start() {
    busy_ = true;
    ++computations_;
    QList<bool> pins;
    for (const auto& info : infos_)
        pins.append(pin_known(info.device_id));
    storage::HistoryStore* history = &history_;
    storage::SimStore* sims = &sims_;
    workers::run_async([history, sims, days = days_, now = base::now_local(), infos = infos_,
                        pins] { return load_snapshot(*history, *sims, days, now, infos, pins); },
                       [this](const Snapshot& snap) {
                           busy_ = false;
                           apply(snap);
                           if (again_) {
                               again_ = false;
                               start();
                           }
                       },
                       [this](const workers::JobError& error) {
                           busy_ = false;
                           fail(error.text.isEmpty() ? error.type : error.text);
                           if (again_) {
                               again_ = false;
                               start();
                           }
                       },
                       this);
}

void DashboardPage::apply(const Snapshot& snap) {
    std::unique_ptr<QWidget> content;
    try {
        content.reset(build_body(snap));
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Tableau de bord incomplet"), e);
        fail(base::exception_text(e));
        return;
    }
    kit::clear_layout(host_);
    host_->addWidget(content.release());
    error_->parentWidget()->setVisible(false);
    Q_EMIT refreshed(true);
}

void DashboardPage::fail(const QString& error) {
    log().warning(QStringLiteral("Actualisation du tableau de bord impossible: ") + error);
    error_->setText(t(QStringLiteral("dash.refresh_failed"), {{QStringLiteral("error"), error}}));
    error_->parentWidget()->setVisible(true);
    Q_EMIT refreshed(false);
}

void DashboardPage::set_days(int days) {
    days_ = days;
    refresh();
}

QWidget* DashboardPage::build_body(const Snapshot& snap) {
    auto content = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(content.get());
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(14);

    kit::Segmented::Options options;
    for (int n : {7, 14, 30, 90})
        options.append({t(QStringLiteral("dash.range"), {{QStringLiteral("n"), n}}), n});
    auto* period = new kit::Segmented(options, snap.stats.days,
                                      [this](const QVariant& value) { set_days(value.toInt()); });
    period->setObjectName(QStringLiteral("segBar"));
    auto* again = kit::button(t(QStringLiteral("refresh")), QString(), [this] { refresh(); });
    const QString time = base::now_local().toString(QStringLiteral("HH:mm"));
    const auto header = kit::page_header(t(QStringLiteral("dash.title")),
                                         t(QStringLiteral("dash.subtitle"), {{QStringLiteral("time"), time}}),
                                         {period, again});
    layout->addWidget(header.host);

    layout->addLayout(attention(snap));
    layout->addLayout(hero(snap.stats));
    layout->addLayout(charts(snap.stats));
    layout->addLayout(sim_park(snap));
    layout->addLayout(bottom(snap.stats));
    layout->addStretch(1);
    return content.release();
}

QGridLayout* DashboardPage::attention(const Snapshot& snap) {
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    const auto tiles = attention_tiles(snap.stats, snap.alerts, snap.infos);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const Tile& tile = tiles[i];
        QFrame* frame = kit::alert_tile(tile.level, tile.title, tile.text);
        // Four tiles share a row: long titles wrap like their texts.
        for (QLabel* l : frame->findChildren<QLabel*>())
            l->setWordWrap(l->objectName() != QLatin1String("alertIcon"));
        frame->setProperty("page", tile.page);
        if (!tile.page.isEmpty()) {
            frame->setCursor(Qt::PointingHandCursor);
            new PressFilter(frame, [this, page = tile.page] { Q_EMIT navigate(page); });
        }
        grid->addWidget(frame, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    return grid;
}

QHBoxLayout* DashboardPage::hero(const monitor::DashboardStats& stats) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);

    // Today, dark.
    {
        const auto c = kit::card(true);
        c.frame->setProperty("hero", QStringLiteral("today"));
        c.layout->addWidget(card_title(QStringLiteral("dash.today")));
        c.layout->addWidget(kit::label(QString::number(stats.today.total()), QStringLiteral("bigNumber")));
        c.layout->addWidget(
            kit::label(t(QStringLiteral("dash.today.caption")), QStringLiteral("small"), {.wrap = true}));
        if (const auto tr = trend(stats.today.total(), stats.yesterday.total())) {
            QLabel* pill = kit::label(tr->text, QStringLiteral("trend"));
            pill->setTextFormat(Qt::PlainText);
            pill->setProperty("dir", tr->up ? QStringLiteral("up") : QStringLiteral("down"));
            c.layout->addWidget(pill, 0, Qt::AlignLeft);
        }
        // Four chips break onto a second line in a narrow card.
        auto* chips = new FlowLayout;
        for (const auto& pair : charts::outcome_colors()) {
            const QString text = QStringLiteral("<span style=\"color:%1\">●</span> %2 ")
                                     .arg(QString(pair.color))
                                     .arg(field_of(stats.today, pair.field)) +
                                 t(QStringLiteral("dash.chip.") + QString(pair.field));
            chips->addWidget(kit::label(text, QStringLiteral("small")));
        }
        c.layout->addLayout(chips);
        c.layout->addWidget(kit::label(t(QStringLiteral("dash.today.amount"),
                                         {{QStringLiteral("amount"), kit::fmt_da(stats.today.amount_da)}}),
                                       QStringLiteral("small"), {.wrap = true}));
        row->addWidget(c.frame, 1);
    }
    // Success rate of the period.
    {
        const auto c = kit::card();
        c.frame->setProperty("hero", QStringLiteral("rate"));
        c.layout->addWidget(card_title(QStringLiteral("dash.rate")));
        auto* gauge = new charts::Gauge;
        gauge->set_value(stats.window.rate());
        c.layout->addWidget(gauge, 0, Qt::AlignCenter);
        QLabel* caption = kit::label(
            t(QStringLiteral("dash.rate.caption"),
              {{QStringLiteral("ok"), stats.window.success}, {QStringLiteral("ko"), stats.window.failed}}),
            QStringLiteral("small"), {.wrap = true});
        caption->setAlignment(Qt::AlignCenter);
        c.layout->addWidget(caption);
        row->addWidget(c.frame, 1);
    }
    // The period.
    {
        const auto c = kit::card();
        c.frame->setProperty("hero", QStringLiteral("period"));
        c.layout->addWidget(kit::label(t(QStringLiteral("dash.period"), {{QStringLiteral("n"), stats.days}}),
                                       QStringLiteral("cardTitle"), {.wrap = true}));
        c.layout->addWidget(kit::label(QString::number(stats.window.total()), QStringLiteral("bigNumber")));
        c.layout->addWidget(
            kit::label(t(QStringLiteral("dash.period.avg"),
                         {{QStringLiteral("n"), daily_average(stats.window.total(), stats.days)}}),
                       QStringLiteral("small"), {.wrap = true}));
        auto* spark = new charts::Sparkline;
        QList<double> values;
        for (const auto& day : stats.per_day)
            values.append(static_cast<double>(day.second.total()));
        spark->set_values(values);
        c.layout->addWidget(spark);
        c.layout->addWidget(kit::label(t(QStringLiteral("dash.period.amount"),
                                         {{QStringLiteral("amount"), kit::fmt_da(stats.window.amount_da)}}),
                                       QStringLiteral("small"), {.wrap = true}));
        row->addWidget(c.frame, 1);
    }
    // Processing time.
    {
        const auto c = kit::card();
        c.frame->setProperty("hero", QStringLiteral("timing"));
        c.layout->addWidget(card_title(QStringLiteral("dash.timing")));
        c.layout->addWidget(kit::label(seconds_text(stats.median_seconds()), QStringLiteral("bigNumber")));
        c.layout->addWidget(
            kit::label(t(QStringLiteral("dash.timing.caption")), QStringLiteral("small"), {.wrap = true}));
        c.layout->addLayout(
            value_row(t(QStringLiteral("dash.timing.avg")), seconds_text(stats.average_seconds())));
        c.layout->addLayout(
            value_row(t(QStringLiteral("dash.timing.p90")), seconds_text(stats.p90_seconds())));
        c.layout->addLayout(
            value_row(t(QStringLiteral("dash.timing.count")), QString::number(stats.durations.size())));
        row->addWidget(c.frame, 1);
    }
    return row;
}

QVBoxLayout* DashboardPage::charts(const monitor::DashboardStats& stats) {
    auto* outer = new QVBoxLayout;
    outer->setSpacing(14);
    const QDateTime now = base::now_local();

    // Top-ups per day, full width.
    {
        const auto c = kit::card();
        auto* head = new QHBoxLayout;
        head->addWidget(card_title(QStringLiteral("dash.per_day")), 1);
        auto* legends = new FlowLayout(12);
        for (const auto& pair : charts::outcome_colors())
            legends->addWidget(kit::label(legend(pair, QStringLiteral("■")), QStringLiteral("small")));
        head->addLayout(legends);
        c.layout->addLayout(head);
        QList<charts::DayBar> bars;
        for (const auto& [day, counts] : stats.per_day)
            bars.append(
                {day.toString(QStringLiteral("dd/MM")), charts::outcome_segments(counts), day == now.date()});
        auto* chart = new charts::StackedBars;
        chart->set_data(bars);
        c.layout->addWidget(chart);
        outer->addWidget(c.frame);
    }

    auto* grid = new QGridLayout;
    grid->setSpacing(14);

    // Outcome ring.
    {
        const auto c = kit::card();
        c.layout->addWidget(card_title(QStringLiteral("dash.status")));
        auto* row = new QHBoxLayout;
        auto* ring = new charts::Donut;
        ring->set_data(charts::outcome_segments(stats.window), QString::number(stats.window.total()),
                       t(QStringLiteral("dash.requests")));
        row->addWidget(ring);
        auto* legends = new QVBoxLayout;
        for (const auto& pair : charts::outcome_colors()) {
            const qint64 n = field_of(stats.window, pair.field);
            // Wraps in a narrow card; the no-break space keeps "%" with its figure.
            legends->addWidget(kit::label(legend(pair, QStringLiteral("●")) + QStringLiteral(" · ") +
                                              bold(QString::number(n)) + QStringLiteral(" · ") +
                                              QString::number(share_percent(n, stats.window.total())) +
                                              QStringLiteral("\u00a0%"),
                                          QString(), {.wrap = true}));
        }
        legends->addStretch(1);
        row->addLayout(legends, 1);
        c.layout->addLayout(row);
        grid->addWidget(c.frame, 0, 0);
    }
    // Hours of activity.
    {
        const auto c = kit::card();
        c.layout->addWidget(card_title(QStringLiteral("dash.hours")));
        QList<int> hours;
        for (qint64 n : stats.hours)
            hours.append(static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max())));
        auto* chart = new charts::HourBars;
        chart->set_data(hours, now.time().hour());
        c.layout->addWidget(chart);
        if (const auto peak = peak_hour(stats.hours))
            c.layout->addWidget(
                kit::label(t(QStringLiteral("dash.hours.peak"), {{QStringLiteral("h"), *peak}}),
                           QStringLiteral("small"), {.wrap = true}));
        grid->addWidget(c.frame, 0, 1);
    }
    // By operator: "?" sorts before any letter.
    {
        auto entries = stats.by_operator;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<BreakdownItem> items;
        for (const auto& [key, counts] : entries)
            items.append({key, operator_name_of(key), counts});
        grid->addWidget(breakdown(t(QStringLiteral("dash.by_operator")), items, true), 0, 2);
    }
    // By type, busiest first.
    {
        auto entries = stats.by_method;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.second.total() > b.second.total(); });
        QList<BreakdownItem> items;
        for (const auto& [key, counts] : entries)
            items.append({key, breakdown_type_name(key), counts});
        grid->addWidget(breakdown(t(QStringLiteral("dash.by_type")), items), 1, 0);
    }
    // Main failure reasons.
    {
        const auto c = kit::card();
        c.frame->setProperty("chart", QStringLiteral("reasons"));
        c.layout->addWidget(card_title(QStringLiteral("dash.reasons")));
        if (stats.failure_reasons.isEmpty())
            c.layout->addWidget(kit::label(t(QStringLiteral("dash.reasons.none")), QStringLiteral("small")));
        qint64 top = 1;
        for (const auto& reason : stats.failure_reasons)
            top = std::max(top, reason.second);
        for (const auto& [code, n] : stats.failure_reasons) {
            auto* line = new QHBoxLayout;
            // Long reasons wrap rather than widen the whole page.
            line->addWidget(
                kit::plain_label(t(QStringLiteral("outcome.reason.") + code), QString(), {.wrap = true}), 1);
            line->addWidget(kit::label(bold(QString::number(n))));
            c.layout->addLayout(line);
            auto* bar = new charts::HBar;
            bar->set_data({{static_cast<double>(n), QString(theme::ERR)}}, static_cast<double>(top));
            c.layout->addWidget(bar);
        }
        c.layout->addStretch(1);
        grid->addWidget(c.frame, 1, 1);
    }
    // Amounts per operator, largest first.
    {
        const auto c = kit::card();
        c.frame->setProperty("chart", QStringLiteral("amounts"));
        c.layout->addWidget(card_title(QStringLiteral("dash.amounts")));
        auto entries = stats.by_operator;
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.amount_da > b.second.amount_da;
        });
        qint64 top = 1;
        for (const auto& entry : entries)
            top = std::max(top, entry.second.amount_da);
        for (const auto& [key, counts] : entries) {
            auto* line = new QHBoxLayout;
            line->addWidget(kit::operator_logo(operator_of_key(key), 22));
            line->addWidget(kit::plain_label(operator_name_of(key), QString(), {.wrap = true}), 1);
            line->addWidget(kit::label(bold(kit::fmt_da(counts.amount_da))));
            c.layout->addLayout(line);
            QString color = theme::operator_color(key);
            if (color.isEmpty())
                color = QString(theme::TEXT);
            auto* bar = new charts::HBar;
            bar->set_data({{static_cast<double>(counts.amount_da), color}}, static_cast<double>(top));
            c.layout->addWidget(bar);
        }
        if (entries.isEmpty())
            c.layout->addWidget(kit::label(t(QStringLiteral("dash.empty")), QStringLiteral("small")));
        c.layout->addStretch(1);
        grid->addWidget(c.frame, 1, 2);
    }
    for (int col = 0; col < 3; ++col)
        grid->setColumnStretch(col, 1);
    outer->addLayout(grid);
    return outer;
}

QFrame* DashboardPage::breakdown(const QString& title, const QList<BreakdownItem>& items, bool logos) {
    const auto c = kit::card();
    c.frame->setProperty("breakdown", title);
    c.layout->addWidget(kit::plain_label(title, QStringLiteral("cardTitle"), {.wrap = true}));
    qint64 sum = 0;
    for (const auto& item : items)
        sum += item.counts.total();
    for (const auto& item : items) {
        auto* line = new QHBoxLayout;
        if (logos)
            line->addWidget(kit::operator_logo(operator_of_key(item.key), 22));
        line->addWidget(kit::plain_label(item.name, QString(), {.wrap = true}), 1);
        line->addWidget(kit::label(bold(QString::number(item.counts.total())) + QStringLiteral(" · ") +
                                       QString::number(share_percent(item.counts.total(), sum)) +
                                       QStringLiteral(" %"),
                                   QStringLiteral("small")));
        c.layout->addLayout(line);
        auto* bar = new charts::HBar;
        bar->set_data(charts::outcome_segments(item.counts));
        c.layout->addWidget(bar);
    }
    if (items.isEmpty())
        c.layout->addWidget(kit::label(t(QStringLiteral("dash.empty")), QStringLiteral("small")));
    c.layout->addStretch(1);
    return c.frame;
}

QVBoxLayout* DashboardPage::sim_park(const Snapshot& snap) {
    auto* col = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    qint64 online = 0;
    for (const auto& info : snap.infos)
        online += (info.state == QLatin1String("ready") || info.state == QLatin1String("busy")) ? 1 : 0;
    head->addWidget(kit::label(t(QStringLiteral("dash.sims")), QStringLiteral("section")));
    head->addWidget(
        kit::label(t(QStringLiteral("dash.sims.count"),
                     {{QStringLiteral("online"), online}, {QStringLiteral("total"), snap.infos.size()}}),
                   QStringLiteral("small")));
    head->addStretch(1);
    head->addWidget(kit::button(t(QStringLiteral("dash.sims.manage")), QStringLiteral("link"),
                                [this] { Q_EMIT navigate(QStringLiteral("sims")); }));
    col->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (qsizetype i = 0; i < snap.cards.size(); ++i) {
        const auto& entry = snap.cards[i];
        const monitor::Counts* found = monitor::find_counts(snap.stats.by_modem, entry.info.device_id);
        grid->addWidget(sim_card(entry, found ? *found : monitor::Counts{}), static_cast<int>(i / 4),
                        static_cast<int>(i % 4));
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    if (snap.cards.isEmpty())
        grid->addWidget(
            kit::label(t(QStringLiteral("modems.empty")), QStringLiteral("muted"), {.wrap = true}), 0, 0, 1,
            4);
    col->addLayout(grid);
    return col;
}

QFrame* DashboardPage::sim_card(const SimCardData& sim, const monitor::Counts& counts) {
    const auto& info = sim.info;
    const auto flags = model::sim_flags(sim.sim, info, sim.alerts, sim.pin_known);
    const QString tone = model::card_tone(flags);
    const auto c = kit::card(false, tone);
    c.frame->setProperty("device", info.device_id);

    const auto op = parlune::vantro::canonical_operator(info.operator_name);
    auto* head = new QHBoxLayout;
    head->addWidget(kit::operator_logo(op.value_or(QString()), 28));
    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    const bool has_number = sim.sim && !sim.sim->phone_number.isEmpty();
    const QString identity = has_number ? kit::fmt_number(sim.sim->phone_number) : info.device_id;
    // Four cards share a row: a long device id must not widen them.
    who->addWidget(new FittedLabel(identity));
    QString op_text = op.value_or(info.operator_name);
    if (op_text.isEmpty())
        op_text = t(QStringLiteral("modems.no_operator"));
    who->addWidget(
        new BreakingLabel(op_text + QStringLiteral(" · ") + info.device_id, QStringLiteral("small")));
    head->addLayout(who, 1);
    QString status = QStringLiteral("offline"), state_key = QStringLiteral("sim.state.offline");
    if (info.state == QLatin1String("ready")) {
        status = QStringLiteral("online");
        state_key = QStringLiteral("sim.state.online");
    } else if (info.state == QLatin1String("busy")) {
        status = QStringLiteral("processing");
        state_key = QStringLiteral("sim.state.processing");
    } else if (info.state == QLatin1String("blocked")) {
        status = QStringLiteral("failed");
        state_key = QStringLiteral("sim.state.blocked");
    }
    head->addWidget(kit::status_pill(status, t(state_key)), 0, Qt::AlignTop);
    c.layout->addLayout(head);

    const std::optional<qint64> balance = sim.sim ? sim.sim->balance_da : std::nullopt;
    c.layout->addLayout(value_row(t(QStringLiteral("sim.balance")), bold(kit::fmt_da(balance))));

    const auto rate = counts.rate();
    const QString rate_text = rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("—");
    c.layout->addWidget(kit::label(t(QStringLiteral("dash.sim.stats"), {{QStringLiteral("n"), counts.total()},
                                                                        {QStringLiteral("rate"), rate_text}}),
                                   QStringLiteral("small"), {.wrap = true}));
    auto* bar = new charts::HBar;
    bar->set_data(charts::outcome_segments(counts));
    c.layout->addWidget(bar);

    if (!flags.isEmpty()) {
        auto* row = new FlowLayout;
        for (qsizetype i = 0; i < flags.size() && i < 3; ++i)
            row->addWidget(kit::flag(flags[i].text, flags[i].tone));
        c.layout->addLayout(row);
    }
    return c.frame;
}

QHBoxLayout* DashboardPage::bottom(const monitor::DashboardStats& stats) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);

    {
        const auto c = kit::card();
        c.frame->setProperty("list", QStringLiteral("recent"));
        auto* head = new QHBoxLayout;
        head->addWidget(card_title(QStringLiteral("dash.recent")));
        head->addStretch(1);
        head->addWidget(kit::button(t(QStringLiteral("dash.recent.all")), QStringLiteral("link"),
                                    [this] { Q_EMIT navigate(QStringLiteral("history")); }));
        c.layout->addLayout(head);
        for (const auto& r : stats.recent) {
            auto* line = new QHBoxLayout;
            line->addWidget(kit::operator_logo(r.op, 24));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            QString number = kit::fmt_number(r.target_number);
            if (number.isEmpty())
                number = r.initial_code;
            texts->addWidget(kit::label(bold(base::html_escape(number))));
            QStringList parts;
            if (!r.op.isEmpty())
                parts << r.op;
            parts << dashboard_type_name(r);
            if (r.amount_da && *r.amount_da != 0)
                parts << kit::fmt_da(r.amount_da);
            parts.removeAll(QString());
            texts->addWidget(
                kit::plain_label(parts.join(QStringLiteral(" · ")), QStringLiteral("small"), {.wrap = true}));
            line->addLayout(texts, 1);
            line->addWidget(kit::status_pill(r.outcome));
            line->addWidget(kit::plain_label(r.started_at.mid(11, 5), QStringLiteral("small")));
            c.layout->addLayout(line);
        }
        if (stats.recent.isEmpty())
            c.layout->addWidget(kit::label(t(QStringLiteral("dash.empty")), QStringLiteral("small")));
        c.layout->addStretch(1);
        row->addWidget(c.frame, 7);
    }
    {
        const bool any = !stats.reviews.isEmpty();
        const auto c = kit::card(false, any ? QStringLiteral("warn") : QString());
        c.frame->setProperty("list", QStringLiteral("reviews"));
        c.layout->addWidget(card_title(QStringLiteral("dash.to_review")));
        if (!any)
            c.layout->addWidget(
                kit::label(t(QStringLiteral("dash.to_review.none")), QStringLiteral("small")));
        for (qsizetype i = 0; i < stats.reviews.size() && i < 8; ++i) {
            const auto& r = stats.reviews[i];
            auto* line = new QHBoxLayout;
            line->addWidget(kit::operator_logo(r.op, 22));
            QString number = kit::fmt_number(r.target_number);
            if (number.isEmpty())
                number = QStringLiteral("—");
            line->addWidget(kit::label(bold(base::html_escape(number))), 1);
            line->addWidget(kit::label(kit::fmt_da(r.amount_da)));
            line->addWidget(kit::plain_label(t(QStringLiteral("outcome.reason.") + r.outcome_reason),
                                             QStringLiteral("small"), {.wrap = true}));
            c.layout->addLayout(line);
        }
        if (any)
            c.layout->addWidget(kit::button(t(QStringLiteral("dash.to_review.open")), QStringLiteral("small"),
                                            [this] { Q_EMIT navigate(QStringLiteral("history")); }),
                                0, Qt::AlignLeft);
        c.layout->addStretch(1);
        row->addWidget(c.frame, 5);
    }
    return row;
}

}  // namespace parlune::ui::dashboard
