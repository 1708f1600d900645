/*
 * Draws the SIM page from three sources: the last modem list, the records and alerts the stores
 * have published, and a 24-hour activity total counted on the worker pool. A refresh first fills
 * the kept widgets from what is at hand, then starts the activity read and fills them again only
 * if its answer changes something. Card and alert buttons lead to pool jobs, whose callbacks
 * change page members and end in another refresh. The set of busy device ids ties checks to cards,
 * and a counter per batch decides when a check of all modems reports what it passed over. The
 * widgets and both pools must be built before the first refresh.
 */
#include "ui/sims/sims_page.h"

#include "app/config.h"
#include "base/clock.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "ui/kit/alert_tile.h"
#include "ui/kit/format.h"
#include "ui/kit/in_place.h"
#include "ui/kit/islands.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/model/modem_state.h"
#include "ui/sims/sim_card.h"
#include "ui/sims/sim_settings_dialog.h"
#include "ui/sims/sim_texts.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"
#include "vantro/operators.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace parlune::ui::sims {

namespace {

// Side margins of the page and the gap between cards.
constexpr int kMargin = 28;
// Both gaps are given to the grids and again to fit_in_rows, whose count is right only if it works
// with the spacing the grid really uses.
constexpr int kCardSpacing = 14;
constexpr int kAlertSpacing = 12;

// As many of the pool's shown items to a row of `grid` as stand whole side by side in `room`, `most` at
// most; moves every item made when that count differs from `now`, sharing the row evenly when `even`.
// Returns the count.
template <class Row>
int fit_in_rows(const kit::RowPool<Row>& pool, QGridLayout& grid, int room, int spacing, int most, int now,
                bool even) {
    // The widest minimum among the shown items decides, since a column must hold any of them
    // whole. Hidden items are left out so that old content cannot narrow the count.
    int least = 0;
    for (int i = 0; i < pool.shown(); ++i)
        least = std::max(least, pool.at(i)->minimumSizeHint().width());
    // n items need n * least + (n - 1) * spacing, so adding one spacing to the room turns the
    // count into a plain division. With room 930, least 300 and spacing 14, 944 / 314 gives 3, and
    // three items with two gaps take 928. A room too small for even one, or negative, still gives
    // 1; with nothing shown the count goes back to `most`.
    const int columns = least > 0 ? std::clamp((room + spacing) / (least + spacing), 1, most) : most;
    if (columns == now)
        return now;
    // Hidden items move too: the pool may show them again later without going through its maker,
    // and they would then stand in cells of the old layout. With 3 columns, item 4 goes to row 1,
    // column 1.
    for (int i = 0; i < pool.made(); ++i) {
        grid.removeWidget(pool.at(i));
        grid.addWidget(pool.at(i), i / columns, i % columns);
    }
    // Columns past the count get stretch 0, or one left empty by a narrower layout would go on
    // taking its share of the width.
    if (even)
        for (int c = 0; c < most; ++c)
            grid.setColumnStretch(c, c < columns ? 1 : 0);
    return columns;
}

// Made on first use, which C++ guarantees to happen once even when threads race; the jobs on the
// pool log through it as well as the page.
const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.sims"));
    return logger;
}

QString title() {
    return i18n::tr("sims.title");
}

using Key = std::tuple<QString, QString, QString>;
// The part of the modem list whose change calls for a redraw. The lists are compared in order, so
// the same modems in another order also count as a change, while a change in any other field does
// not.
QList<Key> keys_of(const page_api::ModemInfos& infos) {
    QList<Key> keys;
    keys.reserve(infos.size());
    for (const auto& info : infos)
        keys.append({info.device_id, info.state, info.operator_name});
    return keys;
}

// Why "Tout vérifier" passed over a modem it found not ready.
QString state_reason(const QString& state, bool ours) {
    // The page's own check is tested first, so a modem still listed as "ready" but already being
    // checked here reads as processing. A state with no case of its own reads as offline.
    if (ours || state == QLatin1String("busy"))
        return i18n::tr("sim.state.processing");
    if (state == QLatin1String("blocked"))
        return i18n::tr("sim.state.blocked");
    return i18n::tr("sim.state.offline");
}

// Why a check of "Tout vérifier" read nothing; empty when it did its work.
QString result_reason(const QString& status) {
    // A status not named here gives an empty text, so the batch leaves that modem out of its list
    // even if the status is not "ok".
    if (status == QLatin1String("busy"))
        return i18n::tr("sim.state.processing");
    if (status == QLatin1String("no_pin") || status == QLatin1String("not_configured") ||
        status == QLatin1String("pin_problem"))
        return i18n::tr(QStringLiteral("sims.skip.") + status);
    return QString();
}

// An empty text makes check_done open no box, which is how a successful check stays silent.
// Another status is put straight into the translation key, so a new one needs its own
// "sim.result." entry.
QString result_text(const monitor::CheckResult& result) {
    if (result.status == QLatin1String("ok"))
        return QString();
    return i18n::tr(QStringLiteral("sim.result.") + result.status,
                    {{QStringLiteral("detail"), base::cp_left(result.detail, 200)}});
}

}  // namespace

// What one refresh shows, read from the stores before any widget changes.
struct SimsPage::View {
    qint64 online = 0;
    qint64 count = 0;
    qint64 credit = 0;
    monitor::Counts day;
    qint64 watch = 0;
    QList<AlertView> alerts;
    QList<SimCard::Data> cards;
};

SimsPage::SimsPage(modem::ModemManager& manager, app::Settings& settings, storage::HistoryStore& history,
                   storage::SimStore& sims, monitor::SimMonitor& monitor, kit::Prompts& prompts,
                   QWidget* parent)
    : page_api::Page(parent),
      manager_(manager),
      settings_(settings),
      history_(history),
      sims_(sims),
      monitor_(monitor),
      prompts_(prompts) {
    // build() has to come before refresh(), which writes into the labels and pools that build()
    // creates.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    scroll_ = kit::scroll_page(body_);
    outer->addWidget(scroll_);
    build();
    refresh();
}

SimsPage::~SimsPage() = default;

void SimsPage::build() {
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(kMargin, 24, kMargin, 28);
    layout->setSpacing(14);
    auto* check = kit::button(i18n::tr("sims.check_all"), QString(), [this] { check_all(); });
    auto* again = kit::button(i18n::tr("refresh"), QString(), [this] { refresh(); });
    layout->addWidget(kit::page_header(title(), i18n::tr("sims.subtitle"), {check, again}).host);
    // The error line sits beside content_, not inside it, so a failed read can hide the figures,
    // alerts and cards while the header and its refresh button stay in reach.
    error_ = kit::plain_label(QString(), QStringLiteral("rcErrSmall"), {.wrap = true});
    error_->hide();
    layout->addWidget(error_);
    content_ = new QWidget(body_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addLayout(build_kpis());
    build_lists(column);
    layout->addWidget(content_);
    layout->addStretch(1);
}

// The fleet's four figures: modems online, credit, top-ups of the day, SIMs to watch.
QHBoxLayout* SimsPage::build_kpis() {
    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(14);
    // This order is a contract with show_kpis, which fills the values, hints and tones by the same
    // index from 0 to 3.
    const char* keys[] = {"sims.kpi.online", "sims.kpi.credit", "sims.kpi.day", "sims.kpi.watch"};
    for (const char* key : keys) {
        const kit::Metric m = kit::metric(i18n::tr(key), QString());
        // A figure sits on the side of its caption, whatever the direction of its own text.
        kit::align_leading(m.value);
        kpi_values_.append(m.value);
        kpi_hints_.append(m.hint);
        kpis->addWidget(m.frame, 1);
    }
    return kpis;
}

// The open alerts, two to a row, each with its acknowledgement; then one card per modem, three to a row
// (fewer of either when the window is too narrow for them).
void SimsPage::build_lists(QVBoxLayout* column) {
    alerts_title_ = kit::label(i18n::tr("sims.alerts"), QStringLiteral("section"));
    column->addWidget(alerts_title_);
    alerts_grid_ = new QGridLayout;
    alerts_grid_->setSpacing(kAlertSpacing);
    column->addLayout(alerts_grid_);
    // The maker runs when the pool needs one more tile. It adds a slot to alert_ids_ each time, so
    // slot i belongs to tile i as long as tiles are made in order and never removed.
    alert_tiles_ = std::make_unique<kit::RowPool<kit::AlertTile>>([this](int i) {
        auto* tile = new kit::AlertTile(content_);
        alert_ids_.append(0);
        // The button keeps the tile's index, not an alert id, because the same tile shows other
        // alerts after later refreshes. The id is looked up at the click.
        tile->row()->addWidget(kit::button(i18n::tr("sims.alert.ack"), QStringLiteral("small"),
                                           [this, i] { acknowledge(alert_ids_.value(i)); }));
        alerts_grid_->addWidget(tile, i / alert_columns_, i % alert_columns_);
        return tile;
    });

    column->addWidget(kit::label(i18n::tr("sims.list"), QStringLiteral("section")));
    cards_grid_ = new QGridLayout;
    cards_grid_->setSpacing(kCardSpacing);
    for (int c = 0; c < 3; ++c)
        cards_grid_->setColumnStretch(c, 1);
    no_modem_ = kit::label(i18n::tr("modems.empty"), QStringLiteral("muted"), {.wrap = true});
    // This label shares row 0 with the cards and spans the three columns; the two never meet,
    // since show_cards shows it only when there is no card.
    cards_grid_->addWidget(no_modem_, 0, 0, 1, 3);
    column->addLayout(cards_grid_);
    const SimCard::Actions actions{
        [this](const QString& id) { identify(id); }, [this](const QString& id) { read_balance(id); },
        [this](const QString& id) { edit(id); }, [this](const QString& id) { show_reads(id); }};
    cards_ = std::make_unique<kit::RowPool<SimCard>>([this, actions](int i) {
        auto* card = new SimCard(actions, content_);
        cards_grid_->addWidget(card, i / columns_, i % columns_);
        return card;
    });
}

void SimsPage::info(const QString& box_title, const QString& text) {
    prompts_.information(this, box_title, text);
}

void SimsPage::warning(const QString& box_title, const QString& text) {
    prompts_.warning(this, box_title, text);
}

void SimsPage::refresh(page_api::Refresh why, bool visible) {
    if (why == page_api::Refresh::Shown || visible)
        refresh();
}

void SimsPage::shutdown() {
    asked_.shutdown();
    jobs_.shutdown();
}

void SimsPage::set_modems(const page_api::ModemInfos& infos) {
    // Compared before infos_ is overwritten. The new list is kept either way, so later reads use
    // its other fields even when no redraw follows from here.
    const bool changed_keys = keys_of(infos) != keys_of(infos_);
    infos_ = infos;
    QList<std::pair<QString, QString>> seen;
    // Gathered here by value, so the job works on its own list and never reads infos_ from another
    // thread. An operator name that canonical_operator does not know is passed on as an empty
    // string.
    for (const auto& info : infos)
        seen.append(
            {info.device_id, parlune::vantro::canonical_operator(info.operator_name).value_or(QString())});
    // Their "seen now" written on a worker, so a scan never waits on the disk here; new modems are shown
    // once their records exist.
    jobs_.run([&store = sims_, seen] { store.ensure_all(seen); },
              [this, changed_keys] {
                  if (changed_keys)
                      refresh();
              },
              [this, changed_keys](const workers::JobError& e) {
                  log().warning(QStringLiteral("Fiches SIM non enregistrees: ") + e.text);
                  if (changed_keys)
                      refresh();
              });
    // Draws the new list at once from what is already published. The refresh after ensure_all
    // draws it again with the records just made, and also runs when that write failed.
    if (changed_keys)
        show_now();
}

// Static, and given only the store, because it runs on the pool and must not touch page members.
// `index` maps a modem id to its place in `out`, which keeps the order of first appearance:
// outcomes for A, B, A give two entries, A holding two outcomes. That order matters to refresh(),
// which compares the new list with the old one.
QList<std::pair<QString, monitor::Counts>> SimsPage::read_activity(storage::HistoryStore& history) {
    // A rolling window of 86400 seconds back from now, not the calendar day, so a figure can fall
    // during the day as older top-ups leave it.
    const QString since = base::stamp(base::naive(base::now_local()).addSecs(-86400));
    QList<std::pair<QString, monitor::Counts>> out;
    QHash<QString, qsizetype> index;
    for (const storage::RechargeOutcome& r : history.recharge_outcomes(since)) {
        auto it = index.find(r.modem_id);
        if (it == index.end()) {
            it = index.insert(r.modem_id, out.size());
            out.append({r.modem_id, monitor::Counts{}});
        }
        out[*it].second.add(r.outcome, r.amount_da);
    }
    return out;
}

void SimsPage::refresh() {
    show_now();
    // The activity is the one read that grows with the history: on the pool, the latest request shown.
    const quint64 request = jobs_.ask();
    // A count and not a flag, since refreshes can overlap: two reads in flight go 2, 1, 0. Each
    // answer takes its one off before the test for being current, or an outdated answer would
    // leave reading() true for good.
    ++reading_;
    jobs_.run(
        [&history = history_] { return read_activity(history); },
        [this, request](const QList<std::pair<QString, monitor::Counts>>& act) {
            --reading_;
            if (!jobs_.current(request))
                return;
            // Redraws only for a real change, or to bring the content back after an earlier
            // failure. isHidden() tells whether the error line itself was hidden, while
            // isVisible() would also be false whenever the page is not on screen.
            const bool changed = act != activity_;
            activity_ = act;
            if (changed || !error_->isHidden())
                show_now();
        },
        [this, request](const workers::JobError& e) {
            --reading_;
            if (!jobs_.current(request))
                return;
            // Never a page half read: the header and what went wrong.
            log().warning(QStringLiteral("Page SIM incomplete: ") + e.text);
            content_->hide();
            error_->setText(i18n::tr(QStringLiteral("sims.error"), {{QStringLiteral("detail"), e.text}}));
            error_->show();
        });
}

void SimsPage::show_now() {
    // The view is read in full before show_view is entered, so an exception while reading leaves
    // the widgets as they were. The error line goes and the content comes back only once
    // everything has been shown.
    base::guarded(log(), QStringLiteral("Page SIM"), [&] {
        show_view(read_view());
        error_->hide();
        content_->show();
    });
}

SimsPage::View SimsPage::read_view() {
    View v;
    const auto& act = activity_;
    // The cards and alerts as the writers published them: nothing here waits for the store.
    const storage::Published published = history_.published();
    // The day's totals cover every modem with activity in the window, even one no longer in the
    // list. Credit and the watch count below take in only the modems of the current list.
    for (const auto& [id, c] : act) {
        v.day.success += c.success;
        v.day.failed += c.failed;
        v.day.review += c.review;
        v.day.pending += c.pending;
        v.day.amount_da += c.amount_da;
    }
    v.count = infos_.size();
    v.online = std::count_if(infos_.begin(), infos_.end(), &model::is_online);
    const qint64 general = settings_.get(&app::SettingsData::low_balance_threshold_da);
    for (const auto& info : infos_) {
        SimCard::Data card;
        card.info = info;
        card.sim = published.sim(info.device_id);
        card.alerts = published.alerts_of(info.device_id);
        card.pin_known = !settings_.get_pin(info.device_id).isEmpty();
        card.checking = busy_.contains(info.device_id);
        // The SIM's own threshold wins over the general one. A general value of 0 means none is
        // set, and the card then keeps its default.
        if (card.sim && card.sim->low_threshold_da)
            card.threshold = card.sim->low_threshold_da;
        else if (general != 0)
            card.threshold = general;
        // A modem with no top-up in the window is not in the activity list, and its card keeps the
        // default counts.
        for (const auto& [id, c] : act)
            if (id == info.device_id)
                card.counts = c;
        // A balance never read adds 0, so balances of 500, unread and 200 show a credit of 700.
        if (card.sim)
            v.credit += card.sim->balance_da.value_or(0);
        // One modem counts once, however many reasons it has: an error state with two open alerts
        // still adds 1.
        if (info.state == QLatin1String("error") || !card.alerts.isEmpty())
            ++v.watch;
        v.cards.append(std::move(card));
    }
    // Taken from all published alerts, not gathered from the cards, so an alert on a modem missing
    // from the current list is still shown and can be acknowledged.
    for (const storage::AlertRow& alert : published.alerts)
        v.alerts.append({alert, who(alert.device_id)});
    return v;
}

void SimsPage::show_view(const View& view) {
    show_kpis(view);
    show_alerts(view.alerts);
    show_cards(view);
}

void SimsPage::show_kpis(const View& v) {
    // There may be no rate to give, in which case a dash stands in its place instead of a
    // misleading 0 %.
    const auto rate = v.day.rate();
    const QString rate_text =
        rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("\u2014");
    const QString values[] = {QString::number(v.online) + u'/' + QString::number(v.count),
                              kit::fmt_da(v.credit), QString::number(v.day.total()),
                              QString::number(v.watch)};
    const QString hints[] = {i18n::tr("sims.kpi.online.hint"), i18n::tr("sims.kpi.credit.hint"),
                             i18n::tr("sims.kpi.day.hint", {{QStringLiteral("rate"), kit::island(rate_text)},
                                                            {QStringLiteral("amount"),
                                                             kit::island(kit::fmt_da(v.day.amount_da))}}),
                             i18n::tr("sims.kpi.watch.hint")};
    // "3/4" modems online is drawn as a warning, while "4/4" and "0/0" keep the plain look. The
    // watch figure is good at 0 and bad from 1 up.
    const QString tones[] = {v.online < v.count ? QStringLiteral("warn") : QString(), QString(), QString(),
                             v.watch > 0 ? QStringLiteral("bad") : QStringLiteral("good")};
    for (int i = 0; i < 4; ++i) {
        kit::set_text(kpi_values_[i], values[i]);
        kit::set_look(kpi_values_[i], "tone", tones[i]);
        kit::set_text(kpi_hints_[i], hints[i]);
    }
}

void SimsPage::show_alerts(const QList<AlertView>& alerts) {
    // The pool must grow first: the loop needs both tile i and its slot in alert_ids_ to exist.
    // Slots past the end of a shorter list keep old ids, but their tiles are hidden.
    alert_tiles_->show(static_cast<int>(alerts.size()));
    for (int i = 0; i < alerts.size(); ++i) {
        const storage::AlertRow& alert = alerts[i].alert;
        const QString level =
            alert.severity == storage::kCritical ? QStringLiteral("critical") : QStringLiteral("warning");
        const QString heading = i18n::tr(QStringLiteral("alert.") + alert.kind) + QStringLiteral(" \u2014 ") +
                                kit::island(alerts[i].who);
        alert_tiles_->at(i)->show_alert(level, heading, alert_text(alert));
        alert_ids_[i] = alert.id;
    }
    kit::set_shown(alerts_title_, !alerts.isEmpty());
    place_cards();
}

void SimsPage::show_cards(const View& view) {
    cards_->show(static_cast<int>(view.cards.size()));
    for (int i = 0; i < view.cards.size(); ++i)
        cards_->at(i)->show_sim(view.cards[i]);
    kit::set_shown(no_modem_, view.cards.isEmpty());
    place_cards();
}

void SimsPage::resizeEvent(QResizeEvent* event) {
    page_api::Page::resizeEvent(event);
    place_cards();
}

void SimsPage::place_cards() {
    // Lets resizeEvent call this at any moment, even before build_lists has made both pools. Once
    // they exist scroll_ does too, since the constructor sets it before calling build().
    if (!cards_ || !alert_tiles_)
        return;
    // Room for the vertical bar whether it shows or not, so a change of rows never flips the count back.
    const int room = width() - 2 * kMargin - scroll_->verticalScrollBar()->sizeHint().width();
    alert_columns_ = fit_in_rows(*alert_tiles_, *alerts_grid_, room, kAlertSpacing, 2, alert_columns_, false);
    columns_ = fit_in_rows(*cards_, *cards_grid_, room, kCardSpacing, 3, columns_, true);
}

QString SimsPage::who(const QString& device_id) {
    const std::optional<storage::SimRow> sim = history_.published().sim(device_id);
    if (sim && !sim->phone_number.isEmpty())
        return kit::fmt_number(sim->phone_number);
    return device_id;
}

// ---- Checks --------------------------------------------------------------------------------------

std::shared_ptr<modem::ModemDevice> SimsPage::device(const QString& device_id, bool tell) {
    // The shared pointer keeps the modem object alive for the whole check, even if the manager
    // lets go of it meanwhile. A modem with an open session is refused like a missing one, so two
    // exchanges do not run on it together.
    std::shared_ptr<modem::ModemDevice> dev = manager_.get(device_id);
    if (!dev || dev->session_active()) {
        if (tell)
            info(title(), i18n::tr("sim.busy"));
        return nullptr;
    }
    return dev;
}

bool SimsPage::run(const QString& device_id, std::shared_ptr<modem::ModemDevice> dev, Action action,
                   Describe describe, std::optional<int> batch) {
    // Callers pass the result of device() straight in, so a refusal arrives here as null. Nothing
    // has been marked busy yet, and there is nothing to undo.
    if (!dev)
        return false;
    // Marked before the refresh, so the card is already drawn as checking when the job starts.
    // Both check_done and check_failed take the mark off, again before they refresh.
    busy_.insert(device_id);
    refresh();
    // The job holds values only; the callbacks go no further than this page's members.
    jobs_.run([action = std::move(action), dev = std::move(dev)] { return action(dev); },
              [this, device_id, describe = std::move(describe), batch](monitor::CheckResult result) {
                  check_done(device_id, result, describe, batch);
              },
              [this, device_id, batch](const workers::JobError& error) {
                  check_failed(device_id, error.text, batch);
              });
    return true;
}

void SimsPage::check_done(const QString& device_id, const monitor::CheckResult& result,
                          const Describe& describe, std::optional<int> batch) {
    busy_.remove(device_id);
    refresh();
    Q_EMIT changed();
    // In a batch a check opens no box of its own: `describe` is not called, and a reason goes to
    // the batch's list for the single box at the end.
    if (batch) {
        batch_step(*batch,
                   result_reason(result.status).isEmpty()
                       ? QString()
                       : kit::island(who(device_id)) + QStringLiteral(" : ") + result_reason(result.status));
        return;
    }
    const QString message = describe(result);
    if (!message.isEmpty())
        info(title(), message);
}

void SimsPage::check_failed(const QString& device_id, const QString& text, std::optional<int> batch) {
    busy_.remove(device_id);
    refresh();
    warning(title(), text);
    // A failed check must still count as a step, or the batch would never reach 0 and its list
    // would never be shown. It adds no text because the warning has already told the user.
    if (batch)
        batch_step(*batch, QString());
}

void SimsPage::batch_step(int batch, const QString& skipped) {
    auto it = batches_.find(batch);
    if (it == batches_.end())
        return;
    if (!skipped.isEmpty())
        it->skipped << skipped;
    if (--it->pending > 0)
        return;
    // The list is copied and the batch erased before the box opens, so neither the iterator nor a
    // finished batch is still in use while the user reads it.
    const QStringList list = it->skipped;
    batches_.erase(it);
    if (!list.isEmpty())
        info(title(), i18n::tr("sims.skipped") + u'\n' + list.join(u'\n'));
}

void SimsPage::read_balance(const QString& device_id) {
    // A local reference lets the job capture the monitor alone and not `this`, so the work on the
    // pool does not depend on the page's members.
    monitor::SimMonitor& mon = monitor_;
    run(
        device_id, device(device_id, true),
        [&mon](std::shared_ptr<modem::ModemDevice> dev) { return mon.read_balance(*dev, true); },
        &result_text, std::nullopt);
}

void SimsPage::identify(const QString& device_id) {
    monitor::SimMonitor& mon = monitor_;
    run(
        device_id, device(device_id, true),
        [&mon](std::shared_ptr<modem::ModemDevice> dev) { return mon.detect_number(*dev); }, &result_text,
        std::nullopt);
}

void SimsPage::check_all() {
    const page_api::ModemInfos infos = infos_;  // the list of the click, whatever comes meanwhile
    if (infos.isEmpty())
        return;
    const int batch = next_batch_++;
    batches_.insert(batch, Batch{1, {}});  // one step held by this loop, so no check ends the batch early
    monitor::SimMonitor& mon = monitor_;
    // The numbers as the writers published them: the click waits for no store.
    const storage::Published published = history_.published();
    for (const auto& info : infos) {
        const QString id = info.device_id;
        const bool ours = busy_.contains(id);
        if (info.state != QLatin1String("ready") || ours) {
            batches_[batch].skipped << kit::island(who(id)) + QStringLiteral(" : ") +
                                           state_reason(info.state, ours);
            continue;
        }
        // A second test after the listed state: the list may be older than the modem's real
        // condition, and a session may have opened since. It is silent, as the reason goes to the
        // batch's list.
        std::shared_ptr<modem::ModemDevice> dev = device(id, false);
        if (!dev) {
            batches_[batch].skipped << kit::island(who(id)) + QStringLiteral(" : ") +
                                           i18n::tr("sim.state.processing");
            continue;
        }
        const std::optional<storage::SimRow> sim = published.sim(id);
        const bool has_number = sim && !sim->phone_number.isEmpty();
        // Counted before run(), so the check's answer always finds its own step in the batch.
        ++batches_[batch].pending;
        run(
            id, std::move(dev),
            [&mon, has_number](std::shared_ptr<modem::ModemDevice> d) {
                // The number is looked for first only when none is on record. Its result is
                // dropped: the check's status is that of the balance read which follows in the
                // same job.
                if (!has_number)
                    mon.detect_number(*d);
                return mon.read_balance(*d, false);
            },
            [](const monitor::CheckResult&) { return QString(); }, batch);
    }
    // Gives back the step the loop held. With two checks still running, pending goes from 3 to 2
    // and the last one reports; with every modem passed over it goes from 1 to 0 and the list is
    // shown right here.
    batch_step(batch, QString());
}

// ---- Alerts, settings, reads ---------------------------------------------------------------------

void SimsPage::acknowledge(qint64 alert_id) {
    // Closed on the pool; the tile goes with the refresh that follows.
    jobs_.run(
        [&store = sims_, alert_id] {
            // The exception is caught inside the job and turned into false, so a failure is only
            // logged: no refresh follows and the tile stays.
            try {
                store.acknowledge(alert_id);
                return true;
            } catch (const std::exception& e) {
                log().exception(QStringLiteral("Alerte non acquittee"), e);
                return false;
            }
        },
        [this](bool done) {
            if (!done)
                return;
            refresh();
            Q_EMIT changed();
        },
        {});
}

void SimsPage::edit(const QString& device_id) {
    // The record is read, or made, on the pool; the dialog opens with it unless another click came since.
    asked_.run_latest(
        [&store = sims_, id = device_id]() -> std::optional<storage::SimRow> {
            try {
                // A record is made only when none exists. An exception on either call gives an
                // empty answer, and no dialog opens.
                std::optional<storage::SimRow> record = store.get(id);
                if (!record)
                    record = store.ensure(id);
                return record;
            } catch (const std::exception& e) {
                log().exception(QStringLiteral("Fiche SIM illisible"), e);
                return std::nullopt;
            }
        },
        [this](const std::optional<storage::SimRow>& record) {
            if (record)
                open_settings(*record);
        },
        {});
}

// The dialog has its own copy of the record: a rebuild while it is open deletes the card that asked.
void SimsPage::open_settings(storage::SimRow sim) {
    // The page can be destroyed while the dialog runs, and the dialog, its child, would go with
    // it. Both are held by QPointer, which turns null in that case, and no member is touched until
    // `self` has been tested.
    QPointer<SimsPage> self(this);
    QPointer<SimSettingsDialog> dialog = new SimSettingsDialog(sim, settings_, this);
    const int code = prompts_.run_dialog(*dialog);
    if (!self)
        return;
    std::optional<SimSettingsValues> values;
    if (dialog) {
        values = dialog->values();
        delete dialog.data();
    }
    // The order of the tests matters: store() comes last, so a cancelled dialog or one without
    // values writes nothing.
    if (code != QDialog::Accepted || !values || !store(sim, *values))
        return;
    refresh();
    Q_EMIT changed();
}

// Writes what the dialog accepted: the record in one transaction with the settings file, whose failure rolls
// the record back; then the PIN in the shared settings. False, with the reason shown, when nothing was
// stored.
bool SimsPage::store(const storage::SimRow& sim, const SimSettingsValues& v) {
    const QString& id = sim.device_id;
    const bool pin_changed = v.pin != settings_.get_pin(id);
    std::optional<QString> stored_pin;  // the protected form written to the file, none when removed
    try {
        history_.transaction([&] {
            // Written only when it differs, since set_number also records the source as "manual".
            // Saving just a new note must not relabel a number that was found by a check.
            if (v.number != sim.phone_number)
                sims_.set_number(id, v.number,
                                 parlune::vantro::card_type_for_number(sim.operator_name, v.number),
                                 QStringLiteral("manual"));
            sims_.update(id, {{QStringLiteral("low_threshold_da"), storage::Value(v.threshold)},
                              {QStringLiteral("note"), storage::Value(v.note)}});
            // The flag follows the new threshold now, not at the next read.
            monitor_.book.recheck_low_balance(id);
            if (pin_changed) {
                sims_.update(id, {{QStringLiteral("pin_problem"), storage::Value(QString())}});
                // The PIN is set and saved on a copy of the settings, so if anything throws, the
                // shared object still holds the old PIN, in step with the records rolled back.
                app::Settings copy(settings_.snapshot());
                copy.set_pin(id, v.pin);
                copy.save();
                for (const auto& [key, value] : copy.snapshot().modem_pins)
                    if (key == id)
                        stored_pin = value;
            }
        });
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Reglages SIM non enregistres"), e);
        warning(
            i18n::tr("sim.settings.title", {{QStringLiteral("device"), id}}),
            i18n::tr("sim.settings.save_failed", {{QStringLiteral("detail"), QString::fromUtf8(e.what())}}));
        return false;
    }
    // Reached only once the transaction has gone through, so the shared settings never hold a PIN
    // that was not saved.
    if (pin_changed)
        keep_pin(id, stored_pin);
    return true;
}

// Only this device's entry: another entry changed meanwhile stays as it is.
void SimsPage::keep_pin(const QString& device_id, const std::optional<QString>& stored_pin) {
    // An entry found is overwritten, or removed when there is no stored form; one not found is
    // appended, or nothing happens. With entries A and B, removing A leaves B. The return right
    // after the change keeps the loop from going on over shifted indexes.
    settings_.update([&](app::SettingsData& d) {
        for (qsizetype i = 0; i < d.modem_pins.size(); ++i) {
            if (d.modem_pins[i].first != device_id)
                continue;
            if (stored_pin)
                d.modem_pins[i].second = *stored_pin;
            else
                d.modem_pins.removeAt(i);
            return;
        }
        if (stored_pin)
            d.modem_pins.append({device_id, *stored_pin});
    });
}

void SimsPage::show_reads(const QString& device_id) {
    asked_.run_latest(
        [&store = sims_, id = device_id]() -> std::optional<storage::Rows> {
            // An empty optional means the read failed and opens nothing, while a list with no rows
            // is still an answer and opens the box.
            try {
                return store.balance_reads(id, 15);
            } catch (const std::exception& e) {
                log().exception(QStringLiteral("Lectures du solde illisibles"), e);
                return std::nullopt;
            }
        },
        [this](const std::optional<storage::Rows>& reads) {
            if (reads)
                info(i18n::tr("sim.reads"), reads_text(*reads));
        },
        {});
}

}  // namespace parlune::ui::sims
