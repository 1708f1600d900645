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
#include "ui/kit/format.h"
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
#include <QVBoxLayout>
#include <exception>
#include <tuple>

namespace parlune::ui::sims {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.sims"));
    return logger;
}

QString title() {
    return i18n::tr("sims.title");
}

using Key = std::tuple<QString, QString, QString>;
QList<Key> keys_of(const page_api::ModemInfos& infos) {
    QList<Key> keys;
    keys.reserve(infos.size());
    for (const auto& info : infos)
        keys.append({info.device_id, info.state, info.operator_name});
    return keys;
}

// Why "Tout vérifier" passed over a modem it found not ready.
QString state_reason(const QString& state, bool ours) {
    if (ours || state == QLatin1String("busy"))
        return i18n::tr("sim.state.processing");
    if (state == QLatin1String("blocked"))
        return i18n::tr("sim.state.blocked");
    return i18n::tr("sim.state.offline");
}

// Why a check of "Tout vérifier" read nothing; empty when it did its work.
QString result_reason(const QString& status) {
    if (status == QLatin1String("busy"))
        return i18n::tr("sim.state.processing");
    if (status == QLatin1String("no_pin") || status == QLatin1String("not_configured") ||
        status == QLatin1String("pin_problem"))
        return i18n::tr(QStringLiteral("sims.skip.") + status);
    return QString();
}

QString result_text(const monitor::CheckResult& result) {
    if (result.status == QLatin1String("ok"))
        return QString();
    return i18n::tr(QStringLiteral("sim.result.") + result.status,
                    {{QStringLiteral("detail"), base::cp_left(result.detail, 200)}});
}

}  // namespace

SimsPage::SimsPage(modem::ModemManager& manager, app::Settings& settings, storage::HistoryStore& history,
                   storage::SimStore& sims, monitor::SimMonitor& monitor, kit::Prompts& prompts,
                   QWidget* parent)
    : page_api::SimsView(parent),
      manager_(manager),
      settings_(settings),
      history_(history),
      sims_(sims),
      monitor_(monitor),
      prompts_(prompts) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    layout_ = new QVBoxLayout(body_);
    layout_->setContentsMargins(28, 24, 28, 28);
    layout_->setSpacing(14);
    outer->addWidget(kit::scroll_page(body_));
    refresh();
}

void SimsPage::info(const QString& box_title, const QString& text) {
    prompts_.information(this, box_title, text);
}

void SimsPage::warning(const QString& box_title, const QString& text) {
    prompts_.warning(this, box_title, text);
}

void SimsPage::set_modems(const page_api::ModemInfos& infos) {
    const bool changed_keys = keys_of(infos) != keys_of(infos_);
    infos_ = infos;
    QList<std::pair<QString, QString>> seen;
    for (const auto& info : infos)
        seen.append(
            {info.device_id, parlune::vantro::canonical_operator(info.operator_name).value_or(QString())});
    if (!changed_keys) {
        // Same modems: only their "seen now" to write, on a worker, so a scan never waits on the disk here.
        workers::run_async(
            [&store = sims_, seen] {
                for (const auto& [id, op] : seen)
                    store.ensure(id, op);
            },
            [] {}, [](const workers::JobError&) {}, this);
        return;
    }
    // New modems: their records exist before the rebuild reads them.
    base::guarded(log(), QStringLiteral("Fiches SIM non enregistrees"), [&] {
        for (const auto& [id, op] : seen)
            sims_.ensure(id, op);
    });
    refresh();
}

QList<std::pair<QString, monitor::Counts>> SimsPage::activity() const {
    const QString since = base::stamp(base::naive(base::now_local()).addSecs(-86400));
    QList<std::pair<QString, monitor::Counts>> out;
    QHash<QString, qsizetype> index;
    for (const storage::RechargeOutcome& r : history_.recharge_outcomes(since)) {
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
    base::guarded(log(), QStringLiteral("Page SIM"), [&] {
        kit::clear_layout(layout_);
        try {
            build();
        } catch (const std::exception& e) {
            // Never a page cut in the middle: the header and what went wrong.
            log().exception(QStringLiteral("Page SIM incomplete"), e);
            kit::clear_layout(layout_);
            auto* again = kit::button(i18n::tr("refresh"), QString(), [this] { refresh(); });
            layout_->addWidget(kit::page_header(title(), i18n::tr("sims.subtitle"), {again}).host);
            layout_->addWidget(
                kit::plain_label(i18n::tr(QStringLiteral("sims.error"),
                                          {{QStringLiteral("detail"), QString::fromUtf8(e.what())}}),
                                 QStringLiteral("rcErrSmall"), {.wrap = true}));
            layout_->addStretch(1);
        }
    });
}

void SimsPage::build() {
    auto* check = kit::button(i18n::tr("sims.check_all"), QString(), [this] { check_all(); });
    auto* again = kit::button(i18n::tr("refresh"), QString(), [this] { refresh(); });
    layout_->addWidget(kit::page_header(title(), i18n::tr("sims.subtitle"), {check, again}).host);

    const auto act = activity();
    QHash<QString, std::optional<storage::SimRow>> records;
    for (const auto& info : infos_)
        records.insert(info.device_id, sims_.get(info.device_id));
    layout_->addLayout(build_kpis(records, act));
    build_alerts();
    build_cards(records, act);
    layout_->addStretch(1);
}

// The fleet's four figures: modems online, credit, top-ups of the day, SIMs to watch.
QHBoxLayout* SimsPage::build_kpis(const QHash<QString, std::optional<storage::SimRow>>& records,
                                  const monitor::CountsMap& act) {
    const qint64 online = std::count_if(infos_.begin(), infos_.end(), &model::is_online);
    qint64 credit = 0;
    for (const auto& rec : records)
        if (rec)
            credit += rec->balance_da.value_or(0);
    monitor::Counts day;
    for (const auto& [id, c] : act) {
        day.success += c.success;
        day.failed += c.failed;
        day.review += c.review;
        day.pending += c.pending;
        day.amount_da += c.amount_da;
    }
    qint64 watch = 0;
    for (const auto& info : infos_)
        if (info.state == QLatin1String("error") || !sims_.open_alerts(info.device_id).isEmpty())
            ++watch;

    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(14);
    const qint64 count = infos_.size();
    const auto rate = day.rate();
    const QString rate_text =
        rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("\u2014");
    kpis->addWidget(
        kit::metric(i18n::tr("sims.kpi.online"), QString::number(online) + u'/' + QString::number(count),
                    i18n::tr("sims.kpi.online.hint"), online < count ? QStringLiteral("warn") : QString())
            .frame,
        1);
    kpis->addWidget(
        kit::metric(i18n::tr("sims.kpi.credit"), kit::fmt_da(credit), i18n::tr("sims.kpi.credit.hint")).frame,
        1);
    kpis->addWidget(
        kit::metric(i18n::tr("sims.kpi.day"), QString::number(day.total()),
                    i18n::tr("sims.kpi.day.hint", {{QStringLiteral("rate"), rate_text},
                                                   {QStringLiteral("amount"), kit::fmt_da(day.amount_da)}}))
            .frame,
        1);
    kpis->addWidget(
        kit::metric(i18n::tr("sims.kpi.watch"), QString::number(watch), i18n::tr("sims.kpi.watch.hint"),
                    watch > 0 ? QStringLiteral("bad") : QStringLiteral("good"))
            .frame,
        1);
    return kpis;
}

// The open alerts, two to a row, each with its acknowledgement.
void SimsPage::build_alerts() {
    const QList<storage::AlertRow> alerts = sims_.open_alerts();
    if (!alerts.isEmpty()) {
        layout_->addWidget(kit::label(i18n::tr("sims.alerts"), QStringLiteral("section")));
        auto* grid = new QGridLayout;
        grid->setSpacing(12);
        for (qsizetype i = 0; i < alerts.size(); ++i) {
            const storage::AlertRow& alert = alerts[i];
            const QString level =
                alert.severity == storage::kCritical ? QStringLiteral("critical") : QStringLiteral("warning");
            const QString heading = i18n::tr(QStringLiteral("alert.") + alert.kind) +
                                    QStringLiteral(" \u2014 ") + who(alert.device_id);
            QFrame* tile = kit::alert_tile(level, heading, alert_text(alert));
            const qint64 id = alert.id;
            tile->layout()->addWidget(kit::button(i18n::tr("sims.alert.ack"), QStringLiteral("small"),
                                                  [this, id] { acknowledge(id); }));
            grid->addWidget(tile, int(i / 2), int(i % 2));
        }
        layout_->addLayout(grid);
    }
}

// One card per modem of the last list, three to a row.
void SimsPage::build_cards(const QHash<QString, std::optional<storage::SimRow>>& records,
                           const monitor::CountsMap& act) {
    layout_->addWidget(kit::label(i18n::tr("sims.list"), QStringLiteral("section")));
    auto* cards = new QGridLayout;
    cards->setSpacing(14);
    for (qsizetype i = 0; i < infos_.size(); ++i) {
        const auto& info = infos_[i];
        monitor::Counts counts;
        for (const auto& [id, c] : act)
            if (id == info.device_id)
                counts = c;
        cards->addWidget(card(info, records.value(info.device_id), counts), int(i / 3), int(i % 3));
    }
    for (int c = 0; c < 3; ++c)
        cards->setColumnStretch(c, 1);
    if (infos_.isEmpty())
        cards->addWidget(kit::label(i18n::tr("modems.empty"), QStringLiteral("muted"), {.wrap = true}), 0, 0,
                         1, 3);
    layout_->addLayout(cards);
}

QString SimsPage::who(const QString& device_id) {
    const std::optional<storage::SimRow> sim = sims_.get(device_id);
    if (sim && !sim->phone_number.isEmpty())
        return kit::fmt_number(sim->phone_number);
    return device_id;
}

QFrame* SimsPage::card(const modem::ModemInfo& info, const std::optional<storage::SimRow>& sim,
                       const monitor::Counts& counts) {
    SimCard::Data view;
    view.info = info;
    view.sim = sim;
    view.alerts = sims_.open_alerts(info.device_id);
    view.pin_known = !settings_.get_pin(info.device_id).isEmpty();
    view.checking = busy_.contains(info.device_id);
    if (sim && sim->low_threshold_da)
        view.threshold = sim->low_threshold_da;
    else if (const qint64 general = settings_.get(&app::SettingsData::low_balance_threshold_da); general != 0)
        view.threshold = general;
    view.counts = counts;
    const QString id = info.device_id;
    return new SimCard(view, {[this, id] { identify(id); }, [this, id] { read_balance(id); },
                              [this, id] { edit(id); }, [this, id] { show_reads(id); }});
}

// ---- Checks --------------------------------------------------------------------------------------

std::shared_ptr<modem::ModemDevice> SimsPage::device(const QString& device_id, bool tell) {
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
    if (!dev)
        return false;
    busy_.insert(device_id);
    refresh();
    // The job holds values only; the callbacks go no further than this page's members.
    workers::run_async([action = std::move(action), dev = std::move(dev)] { return action(dev); },
                       [this, device_id, describe = std::move(describe), batch](monitor::CheckResult result) {
                           check_done(device_id, result, describe, batch);
                       },
                       [this, device_id, batch](const workers::JobError& error) {
                           check_failed(device_id, error.text, batch);
                       },
                       this);
    return true;
}

void SimsPage::check_done(const QString& device_id, const monitor::CheckResult& result,
                          const Describe& describe, std::optional<int> batch) {
    busy_.remove(device_id);
    refresh();
    Q_EMIT changed();
    if (batch) {
        batch_step(*batch, result_reason(result.status).isEmpty()
                               ? QString()
                               : who(device_id) + QStringLiteral(" : ") + result_reason(result.status));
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
    const QStringList list = it->skipped;
    batches_.erase(it);
    if (!list.isEmpty())
        info(title(), i18n::tr("sims.skipped") + u'\n' + list.join(u'\n'));
}

void SimsPage::read_balance(const QString& device_id) {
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
    for (const auto& info : infos) {
        const QString id = info.device_id;
        const bool ours = busy_.contains(id);
        if (info.state != QLatin1String("ready") || ours) {
            batches_[batch].skipped << who(id) + QStringLiteral(" : ") + state_reason(info.state, ours);
            continue;
        }
        std::shared_ptr<modem::ModemDevice> dev = device(id, false);
        if (!dev) {
            batches_[batch].skipped << who(id) + QStringLiteral(" : ") + i18n::tr("sim.state.processing");
            continue;
        }
        const std::optional<storage::SimRow> sim = sims_.get(id);
        const bool has_number = sim && !sim->phone_number.isEmpty();
        ++batches_[batch].pending;
        run(
            id, std::move(dev),
            [&mon, has_number](std::shared_ptr<modem::ModemDevice> d) {
                if (!has_number)
                    mon.detect_number(*d);
                return mon.read_balance(*d, false);
            },
            [](const monitor::CheckResult&) { return QString(); }, batch);
    }
    batch_step(batch, QString());
}

// ---- Alerts, settings, reads ---------------------------------------------------------------------

void SimsPage::acknowledge(qint64 alert_id) {
    try {
        sims_.acknowledge(alert_id);
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Alerte non acquittee"), e);
        return;
    }
    refresh();
    Q_EMIT changed();
}

void SimsPage::edit(const QString& device_id) {
    // Everything the dialog needs is copied now: a rebuild while it is open deletes the card that asked.
    const QString id = device_id;
    std::optional<storage::SimRow> record;
    try {
        record = sims_.get(id);
        if (!record)
            record = sims_.ensure(id);
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Fiche SIM illisible"), e);
        return;
    }
    const storage::SimRow sim = *record;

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
            if (v.number != sim.phone_number)
                sims_.set_number(id, v.number,
                                 parlune::vantro::card_type_for_number(sim.operator_name, v.number),
                                 QStringLiteral("manual"));
            sims_.update(id, {{QStringLiteral("low_threshold_da"), storage::Value(v.threshold)},
                              {QStringLiteral("note"), storage::Value(v.note)}});
            if (pin_changed) {
                sims_.update(id, {{QStringLiteral("pin_problem"), storage::Value(QString())}});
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
    if (pin_changed)
        keep_pin(id, stored_pin);
    return true;
}

// Only this device's entry: another entry changed meanwhile stays as it is.
void SimsPage::keep_pin(const QString& device_id, const std::optional<QString>& stored_pin) {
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
    QString text;
    try {
        text = reads_text(sims_.balance_reads(device_id, 15));
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Lectures du solde illisibles"), e);
        return;
    }
    info(i18n::tr("sim.reads"), text);
}

}  // namespace parlune::ui::sims
