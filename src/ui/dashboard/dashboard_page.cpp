#include "ui/dashboard/dashboard_page.h"

#include "app/config.h"
#include "app/secure.h"
#include "base/clock.h"
#include "base/guard.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "ui/dashboard/cards.h"
#include "ui/kit/segmented.h"
#include "ui/kit/widgets.h"
#include "ui/model/modem_state.h"
#include "ui/workers/pool.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

namespace parlune::ui::dashboard {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.dashboard"));
    return logger;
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
    error_->setText(i18n::tr("dash.refresh_failed", {{QStringLiteral("error"), error}}));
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
        options.append({i18n::tr("dash.range", {{QStringLiteral("n"), n}}), n});
    auto* period = new kit::Segmented(options, snap.stats.days,
                                      [this](const QVariant& value) { set_days(value.toInt()); });
    period->setObjectName(QStringLiteral("segBar"));
    auto* again = kit::button(i18n::tr("refresh"), QString(), [this] { refresh(); });
    const QString time = base::now_local().toString(QStringLiteral("HH:mm"));
    const auto header = kit::page_header(
        i18n::tr("dash.title"), i18n::tr("dash.subtitle", {{QStringLiteral("time"), time}}), {period, again});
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
    row->addWidget(today_card(stats), 1);
    row->addWidget(rate_card(stats), 1);
    row->addWidget(period_card(stats), 1);
    row->addWidget(timing_card(stats), 1);
    return row;
}

QVBoxLayout* DashboardPage::charts(const monitor::DashboardStats& stats) {
    auto* outer = new QVBoxLayout;
    outer->setSpacing(14);
    const QDateTime now = base::now_local();
    outer->addWidget(per_day_card(stats, now));
    auto* grid = new QGridLayout;
    grid->setSpacing(14);
    grid->addWidget(status_card(stats), 0, 0);
    grid->addWidget(hours_card(stats, now), 0, 1);
    grid->addWidget(operator_breakdown(stats), 0, 2);
    grid->addWidget(type_breakdown(stats), 1, 0);
    grid->addWidget(reasons_card(stats), 1, 1);
    grid->addWidget(amounts_card(stats), 1, 2);
    for (int col = 0; col < 3; ++col)
        grid->setColumnStretch(col, 1);
    outer->addLayout(grid);
    return outer;
}

QVBoxLayout* DashboardPage::sim_park(const Snapshot& snap) {
    auto* col = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    const auto online = std::count_if(snap.infos.begin(), snap.infos.end(), &model::is_online);
    head->addWidget(kit::label(i18n::tr("dash.sims"), QStringLiteral("section")));
    head->addWidget(kit::label(i18n::tr("dash.sims.count", {{QStringLiteral("online"), qint64(online)},
                                                            {QStringLiteral("total"), snap.infos.size()}}),
                               QStringLiteral("small")));
    head->addStretch(1);
    head->addWidget(kit::button(i18n::tr("dash.sims.manage"), QStringLiteral("link"),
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
        grid->addWidget(kit::label(i18n::tr("modems.empty"), QStringLiteral("muted"), {.wrap = true}), 0, 0,
                        1, 4);
    col->addLayout(grid);
    return col;
}

QHBoxLayout* DashboardPage::bottom(const monitor::DashboardStats& stats) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    const Navigate to = [this](const QString& page) { Q_EMIT navigate(page); };
    row->addWidget(recent_card(stats, to), 7);
    row->addWidget(reviews_card(stats, to), 5);
    return row;
}

}  // namespace parlune::ui::dashboard
