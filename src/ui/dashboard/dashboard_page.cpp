/*
 * Keeps the dashboard current with snapshots computed by background jobs, one at a time. The
 * button, a new period and a change of modems lead to refresh(), which starts a job or, while one
 * runs, notes that another must follow. A job's answer goes to apply() or fail(), unless a newer
 * request has overtaken it, and then finished() frees the page for the next job. Three flags carry
 * this: busy_ for a running job, again_ for one more wanted, stale_ for modems that changed while
 * the page was hidden.
 */
#include "ui/dashboard/dashboard_page.h"

#include "app/config.h"
#include "app/secure.h"
#include "base/clock.h"
#include "base/guard.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "ui/dashboard/attention.h"
#include "ui/dashboard/charts_band.h"
#include "ui/dashboard/fleet.h"
#include "ui/dashboard/hero.h"
#include "ui/dashboard/lists.h"
#include "ui/kit/in_place.h"
#include "ui/kit/segmented.h"
#include "ui/kit/widgets.h"
#include "ui/workers/pool.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.dashboard"));
    return logger;
}

// Only the id and the state count, in list order: a modem that moves in the list is a change, a
// difference in another field is not.
QList<std::pair<QString, QString>> pairs_of(const page_api::ModemInfos& list) {
    QList<std::pair<QString, QString>> out;
    for (const auto& info : list)
        out.append({info.device_id, info.state});
    return out;
}

}  // namespace

DashboardPage::DashboardPage(storage::HistoryStore& history, storage::SimStore& sims, app::Settings& settings,
                             QWidget* parent)
    : page_api::Page(parent), history_(history), sims_(sims), settings_(settings) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The row is shown and hidden rather than the label, so its margins go too. apply() and fail()
    // reach it as the label's parent.
    auto* error_row = new QWidget(this);
    auto* error_layout = new QHBoxLayout(error_row);
    error_layout->setContentsMargins(28, 12, 28, 0);
    // The error text is outside text: plain, in the red flag look.
    error_ = kit::plain_label(QString(), QStringLiteral("flag"), {.wrap = true});
    error_->setProperty("tone", QStringLiteral("bad"));
    error_layout->addWidget(error_, 1);
    error_row->setVisible(false);
    outer->addWidget(error_row);

    body_ = new QWidget;
    outer->addWidget(kit::scroll_page(body_), 1);
    build();
    // Nothing to show before the first figures arrive.
    body_->hide();
    // No modems have been handed over yet, so this first computation runs with an empty list.
    refresh();
}

DashboardPage::~DashboardPage() = default;

void DashboardPage::build() {
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(14);

    kit::Segmented::Options options;
    for (int n : {7, 14, 30, 90})
        options.append({i18n::tr("dash.range", {{QStringLiteral("n"), n}}), n});
    period_ = new kit::Segmented(options, days_, [this](const QVariant& value) { set_days(value.toInt()); });
    auto* again = kit::button(i18n::tr("refresh"), QString(), [this] { refresh(); });
    const auto header = kit::page_header(i18n::tr("dash.title"), QString(), {period_, again});
    subtitle_ = header.subtitle;
    layout->addWidget(header.host);

    // A key that page_key() does not know is ignored, and no signal goes out.
    const Navigate to = [this](const QString& page) {
        if (const std::optional<page_api::PageKey> key = page_api::page_key(page))
            Q_EMIT navigate(*key);
    };
    attention_ = std::make_unique<AttentionGrid>(body_, to);
    layout->addLayout(attention_->layout());
    hero_ = std::make_unique<HeroCards>(body_);
    layout->addLayout(hero_->layout());
    charts_ = std::make_unique<ChartsBand>(body_);
    layout->addLayout(charts_->layout());
    park_ = std::make_unique<SimPark>(body_, to);
    layout->addLayout(park_->layout());
    bottom_ = std::make_unique<BottomLists>(body_, to);
    layout->addLayout(bottom_->layout());
    layout->addStretch(1);
}

// Being shown refreshes whatever `visible` says; another reason counts only while the page is
// visible.
void DashboardPage::refresh(page_api::Refresh why, bool visible) {
    if (why == page_api::Refresh::Shown || visible)
        refresh();
}

void DashboardPage::shutdown() {
    jobs_.shutdown();
}

void DashboardPage::refresh() {
    // Asked even while a job runs, so that the running job's request is no longer the current one
    // and its answer is dropped. Several calls in that time lead to one more job: with 7 days
    // running, a click on 14 and then on 30 computes 30 next and skips 14.
    jobs_.ask();
    if (busy_) {
        again_ = true;
        return;
    }
    start();
}

void DashboardPage::set_modems(const page_api::ModemInfos& infos) {
    const bool changed = pairs_of(infos) != pairs_of(infos_);
    // Kept even when nothing that counts has changed, so the next job works from the newest list.
    infos_ = infos;
    if (!changed)
        return;
    // A hidden page waits until it is shown: a scan must not cost the interface thread a refresh nobody
    // sees.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    refresh();
}

void DashboardPage::showEvent(QShowEvent* event) {
    page_api::Page::showEvent(event);
    if (!stale_)
        return;
    // After the window's own reaction to the page change, which may already refresh it.
    QTimer::singleShot(0, this, [this] {
        // start() clears stale_, so if a job has been started in the meantime there is nothing
        // left to do here.
        if (stale_ && isVisible())
            refresh();
    });
}

// Tells whether a PIN is stored for the modem and can be opened. The first entry with its id
// decides, and an empty one counts as none.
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
    // The cache is keyed by the stored form, so a changed PIN is a new key and is tried afresh.
    // Failures are remembered too.
    if (found != pin_forms_.constEnd())
        return *found;
    const bool readable = !app::unprotect(stored).isEmpty();
    pin_forms_.insert(stored, readable);
    return readable;
}

void DashboardPage::start() {
    busy_ = true;
    stale_ = false;
    ++computations_;
    // One answer per modem, in the order of infos_: load_snapshot() gets the two lists side by
    // side. They are worked out here because pin_known() uses the page's settings and cache.
    QList<bool> pins;
    for (const auto& info : infos_)
        pins.append(pin_known(info.device_id));
    // The job captures the stores by pointer and the rest by value, never the page itself. Both
    // stores must outlive it.
    storage::HistoryStore* history = &history_;
    storage::SimStore* sims = &sims_;
    const quint64 request = jobs_.latest();
    jobs_.run([history, sims, days = days_, now = base::now_local(), infos = infos_,
               pins] { return load_snapshot(*history, *sims, days, now, infos, pins); },
              [this, request](const Snapshot& snap) {
                  if (jobs_.current(request))
                      apply(snap);
                  // Runs for a dropped answer as well: without it busy_ would stay set and later
                  // refreshes would only set again_.
                  finished();
              },
              [this, request](const workers::JobError& error) {
                  if (jobs_.current(request))
                      fail(error.text.isEmpty() ? error.type : error.text);
                  finished();
              });
}

void DashboardPage::finished() {
    busy_ = false;
    // Calls start() and not refresh(), since the waiting request has already been asked for and
    // start() picks it up as the latest.
    if (again_) {
        again_ = false;
        start();
    }
}

void DashboardPage::apply(const Snapshot& snap) {
    // An exception from any card ends as a failed refresh. The cards filled before it keep their
    // new figures, and the return leaves a single refreshed signal, with false.
    try {
        const QDateTime now = base::now_local();
        kit::set_text(subtitle_, i18n::tr("dash.subtitle",
                                          {{QStringLiteral("time"), now.toString(QStringLiteral("HH:mm"))}}));
        // The checked button follows the snapshot's period, so it agrees with the figures below.
        for (const auto& [value, button] : period_->buttons())
            button->setChecked(value.toInt() == snap.stats.days);
        attention_->show(attention_tiles(snap.stats, snap.alerts, snap.infos));
        hero_->show(snap.stats, snap.timings);
        charts_->show(snap.stats, now);
        park_->show(snap);
        bottom_->show(snap.stats);
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Tableau de bord incomplet"), e);
        fail(base::exception_text(e));
        return;
    }
    body_->show();
    error_->parentWidget()->setVisible(false);
    Q_EMIT refreshed(true);
}

// Leaves the body as it is: earlier figures stay under the error, and before a first success the
// error stands alone.
void DashboardPage::fail(const QString& error) {
    log().warning(QStringLiteral("Actualisation du tableau de bord impossible: ") + error);
    error_->setText(i18n::tr("dash.refresh_failed", {{QStringLiteral("error"), error}}));
    error_->parentWidget()->setVisible(true);
    Q_EMIT refreshed(false);
}

// The period is stored first, so a job that has to wait still reads the new value when it starts.
void DashboardPage::set_days(int days) {
    days_ = days;
    refresh();
}

}  // namespace parlune::ui::dashboard
