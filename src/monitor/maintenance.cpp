/*
 * Runs the unattended SIM checks and the follow-up of top-ups whose confirmation SMS is still
 * awaited. run_cycle visits the modems in turn: it settles waiting top-ups from the inbox first,
 * then asks for the SIM's number or its balance if one is due. USSD codes go out through _consult,
 * which holds the modem's dialogue with a CheckClaim for as long as the exchange lasts. Outcomes
 * and balances are written through SimBook, while numbers and attempt times go straight to the SIM
 * store. The attempt times stored by one pass decide in _balance_due and _number_due whether a
 * later pass asks again.
 */
#include "monitor/maintenance.h"

#include "app/config.h"
#include "base/clock.h"
#include "base/text.h"
#include "modem/device_api.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "vantro/catalog.h"
#include "vantro/operators.h"
#include "vantro/outcome.h"

#include <algorithm>

namespace parlune::monitor {

namespace {

// Status words of CheckResult; run_cycle compares with kOk, so the text has to stay the same on
// both sides. kUssd and kSms below are not statuses but the source stored with a balance or a
// number.
const QString kOk = QStringLiteral("ok");
const QString kBusy = QStringLiteral("busy");
const QString kError = QStringLiteral("error");
const QString kUnreadable = QStringLiteral("unreadable");
const QString kNotConfigured = QStringLiteral("not_configured");
const QString kPinProblem = QStringLiteral("pin_problem");
const QString kNoPin = QStringLiteral("no_pin");
const QString kUssd = QStringLiteral("ussd");
const QString kSms = QStringLiteral("sms");

// Absent and empty count alike as not set, for ids, errors and blocked reasons.
bool is_set(const std::optional<QString>& v) {
    return v && !v->isEmpty();
}

// A reply, or an error text that may quote the code sent: the PIN is masked where it stands as a number of
// its own; a balance, a date or a number holding its digits stays whole.
QString mask_pin(const QString& text, const QString& pin) {
    return base::replace_standalone(text, pin, vantro::PIN_MASK);
}

QString error_text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QString msg_field(const ussd::InboxMessage& m, const char* key) {
    return m.value(QString::fromLatin1(key)).toString();
}

// A top-up awaiting its SMS, as the inbox is matched against it.
struct PendingTopup {
    qint64 id = 0;
    QString op;
    QString number;
    std::optional<qint64> amount;
    // Compared as text with message dates, so it has to be in the same form as they are.
    QString after;  // the bound its SMS is dated from
};

// DecidedMeanwhile is kept apart from NoMatch because only an unmatched top-up may still be aged
// into one to verify.
enum class SmsSettlement { Settled, DecidedMeanwhile, NoMatch };

// Settles `topup` from the first message that matches it. A message already spent on a top-up (here or by a
// dialogue) is not evidence for another one. The evidence is claimed before the row is settled, so a dialogue
// marking it meanwhile makes this row look again; a failed write gives it back for the next pass.
SmsSettlement settle_from_inbox(SimBook& book, const QString& device_id, const PendingTopup& topup,
                                const QList<ussd::InboxMessage>& messages) {
    // Each round filters the same messages again. A claim lost to another thread means that
    // message is now marked as spent, so the next round leaves it out and looks for other
    // evidence.
    for (;;) {
        QList<ussd::InboxMessage> unused;
        for (const auto& m : messages)
            if (!book.sms_is_used(device_id, msg_field(m, "Index"), msg_field(m, "Date")))
                unused.append(m);
        // Matching runs over all unused messages together and gives an outcome without saying
        // which message decided it.
        const auto outcome =
            vantro::match_pending_sms(topup.op, unused, topup.number, topup.amount, topup.after);
        if (!outcome)
            return SmsSettlement::NoMatch;
        // To find the deciding message, each one is matched alone, in list order, and the first
        // that gives the same status is taken. With three messages where only the second alone
        // gives that status, the second is claimed and the other two stay free for other top-ups.
        std::optional<ussd::InboxMessage> evidence;
        for (const auto& m : unused) {
            const auto alone =
                vantro::match_pending_sms(topup.op, {m}, topup.number, topup.amount, topup.after);
            if (alone && alone->status == outcome->status) {
                evidence = m;
                break;
            }
        }
        const QString index = evidence ? msg_field(*evidence, "Index") : QString();
        const QString date = evidence ? msg_field(*evidence, "Date") : QString();
        // When no single message reproduces the outcome there is nothing to claim, and the top-up
        // is settled without marking any message.
        if (evidence && !book.claim_sms(device_id, index, date))
            continue;
        bool written = false;
        try {
            // Decided by hand meanwhile: the clerk's outcome stands and the message stays free.
            written = book.resolve_if(topup.id, vantro::Status::PendingSms, *outcome, QStringLiteral("sms"));
        } catch (...) {
            // The claim is given back before the error goes on to the caller; otherwise the
            // message would stay spent for a top-up that was never settled.
            if (evidence)
                book.release_sms(device_id, index, date);
            throw;
        }
        if (!written && evidence)
            book.release_sms(device_id, index, date);
        return written ? SmsSettlement::Settled : SmsSettlement::DecidedMeanwhile;
    }
}

}  // namespace

// Holds a value only for a balance; a result carrying a number, or no value at all, gives nothing.
std::optional<qint64> CheckResult::amount() const {
    if (const auto* v = std::get_if<qint64>(&value))
        return *v;
    return std::nullopt;
}

std::optional<QString> CheckResult::number() const {
    if (const auto* v = std::get_if<QString>(&value))
        return *v;
    return std::nullopt;
}

// A check's hold on a modem's dialogue, claimed by the caller: known to checking() while it lasts, held
// from before the first release to after the last one, whatever happens.
struct CheckClaim {
    // Built only after try_begin_session has succeeded, since the destructor ends that session
    // unconditionally. The id is copied at the start so that the same key is removed at the end,
    // even if the device reports another id by then.
    SimMonitor& monitor;
    modem::ModemDevice& device;
    const QString id;

    CheckClaim(SimMonitor& m, modem::ModemDevice& d)
        : monitor(m), device(d), id(d.device_id().value_or(QString())) {
        const std::lock_guard lock(monitor.checking_mutex_);
        monitor.checking_.insert(id);
    }
    ~CheckClaim() {
        // An exception leaving a destructor would end the program, so a failed release is dropped
        // and the dialogue is still given up.
        try {
            ussd::release_session(device);
        } catch (...) {
        }
        // The id leaves checking_ only after the dialogue is ended, so checking() stays true until
        // the modem is given up.
        device.end_session();
        const std::lock_guard lock(monitor.checking_mutex_);
        monitor.checking_.remove(id);
    }
    CheckClaim(const CheckClaim&) = delete;
    CheckClaim& operator=(const CheckClaim&) = delete;
};

// Takes the same mutex as CheckClaim, which inserts and removes ids on whichever thread runs the
// check.
bool SimMonitor::checking(const QString& device_id) const {
    const std::lock_guard lock(checking_mutex_);
    return checking_.contains(device_id);
}

SimMonitor::SimMonitor(app::Settings& settings_, storage::HistoryStore& history_, storage::SimStore& sims_,
                       SimBook& book_)
    : settings(settings_), history(history_), sims(sims_), book(book_) {}

std::optional<ussd::UssdReply> SimMonitor::_consult(modem::ModemDevice& device, const QString& code,
                                                    bool watch_sms,
                                                    const std::function<bool(const QString&)>& accept,
                                                    std::optional<double> wait,
                                                    const std::optional<QString>& display) {
    // The blocked reason is tested first: once try_begin_session succeeds the dialogue is held and
    // must be ended, so no early return may come between it and the claim below.
    if (is_set(device.blocked_reason()) || !device.try_begin_session())
        return std::nullopt;
    const CheckClaim claim(*this, device);

    // A session left open on the modem can block SMS and the next code.
    ussd::release_session(device);
    const auto s = settings.snapshot();
    ussd::SendOptions options;
    options.watch_sms = watch_sms;
    options.accept_ussd = accept;
    // The display text stands in for the code; read_balance passes one because its rendered code
    // contains the PIN.
    options.display = display ? *display : code;
    options.clock = clock;
    // A wait of 0 counts as none given and falls back to the general USSD wait.
    const double wait_seconds = (wait && *wait != 0.0) ? *wait : s.ussd_wait_seconds;
    return ussd::send_and_wait(device, code, wait_seconds, s.poll_interval, options);
}

// Picks the operator's balance method, sends its code through _consult and books the result. A PIN
// problem, a failure and a good read each go to their own SimBook method; a busy modem books
// nothing.
CheckResult SimMonitor::read_balance(modem::ModemDevice& device, bool manual) {
    const QString device_id = device.device_id().value_or(QString());
    const auto op = vantro::canonical_operator(device.operator_name().value_or(QString()));
    // Makes sure the SIM has a row before the updates and bookings below refer to it.
    const storage::SimRow sim = sims.ensure(device_id, op.value_or(QString()));

    const std::optional<QString> card = sim.card_type.isEmpty() ? std::nullopt : std::optional(sim.card_type);
    const auto method = vantro::balance_method(op.value_or(QString()), card);
    if (!method)
        return CheckResult(kNotConfigured);
    // An automatic read stops here so that a PIN already refused is not sent again pass after
    // pass; a manual read goes on and tries it.
    if (!sim.pin_problem.isEmpty() && !manual)
        return CheckResult(kPinProblem, {}, sim.pin_problem);

    const QString pin = settings.get_pin(device_id);
    if (method->needs_pin() && pin.isEmpty()) {
        // Stamped although nothing was sent, so that _balance_due waits BALANCE_RETRY_SECONDS
        // before coming back to a SIM without a PIN.
        sims.update(device_id, {{QStringLiteral("balance_attempt_at"), storage::_now()}});
        return CheckResult(kNoPin);
    }
    const QString code = method->render(pin);
    const QString display = method->display();

    // Tests run on the reply as received: masking first would hide a balance equal to the PIN.
    const QString regex = method->regex;
    // A PIN refusal is accepted as well as an amount, so the wait ends at once on a refusal
    // instead of running out. The pattern is captured by value, so the test does not depend on
    // this function's variables.
    auto accept = [regex](const QString& text) {
        return vantro::extract_amount(regex, text).has_value() || vantro::pin_problem(text).has_value();
    };
    const bool watch = method->by_sms || device.operator_name().value_or(QString()).toLower().contains(
                                             QStringLiteral("mobilis"));
    std::optional<double> wait;
    // The setting can lengthen the wait but not take it below BALANCE_SMS_WAIT_SECONDS: 12 becomes
    // 20, while 60 stays 60.
    if (method->by_sms)
        wait = std::max(settings.get(&app::SettingsData::mobilis_wait_seconds),
                        double(BALANCE_SMS_WAIT_SECONDS));

    std::optional<ussd::UssdReply> reply;
    try {
        reply = _consult(device, code, watch, accept, wait, display);
    } catch (const std::exception& e) {
        const QString text = mask_pin(error_text(e), pin);
        book.balance_failed(device_id, text);
        return CheckResult(kError, {}, text);
    }
    // Nothing was sent and no attempt is stamped here, so a read that was due stays due at the
    // next pass.
    if (!reply)
        return CheckResult(kBusy);

    const QString& raw = reply->content;
    const QString shown = mask_pin(raw, pin);
    // Tested before the amount, so that a refusal which happens to contain a number is not booked
    // as a balance.
    if (const auto problem = vantro::pin_problem(raw)) {
        book.pin_problem(device_id, *problem, shown);
        return CheckResult(kPinProblem, {}, *problem);
    }
    const auto amount = vantro::extract_amount(regex, raw);
    if (!amount) {
        // An empty reply is booked as "no_response" so the failure has a text, while the result
        // returned keeps the empty detail.
        book.balance_failed(device_id, shown.isEmpty() ? QStringLiteral("no_response") : shown);
        return CheckResult(kUnreadable, {}, shown);
    }
    // A source other than these two is booked as USSD.
    const QString source = (reply->source == kUssd || reply->source == kSms) ? reply->source : kUssd;
    book.balance_read(device_id, *amount, source, shown);
    return CheckResult(kOk, *amount, shown);
}

// Asks by USSD code when the operator's profile has one, otherwise by SMS, and stores the number
// with the card type derived from it. On success the detail holds that card type, or is empty when
// none is known.
CheckResult SimMonitor::detect_number(modem::ModemDevice& device) {
    const QString device_id = device.device_id().value_or(QString());
    const auto op = vantro::canonical_operator(device.operator_name().value_or(QString()));
    const vantro::OperatorProfile* profile = op ? vantro::find_profile(*op) : nullptr;
    if (!profile)
        return CheckResult(kNotConfigured);

    sims.ensure(device_id, *op);
    // Stamped before the attempt: busy, errors and unreadable answers all wait the full retry time.
    sims.update(device_id, {{QStringLiteral("number_attempt_at"), storage::_now()}});

    QString answer;
    QString source;
    try {
        if (!profile->number_ussd.isEmpty()) {
            const auto reply = _consult(device, profile->number_ussd, false);
            if (!reply)
                return CheckResult(kBusy);
            answer = reply->content;
            source = kUssd;
        } else if (!profile->number_sms_to.isEmpty()) {
            // This way does not pass through _consult, so it claims no dialogue and checking()
            // does not report it.
            answer = _number_by_sms(device, profile->number_sms_to, profile->number_sms_text);
            source = kSms;
        } else {
            return CheckResult(kNotConfigured);
        }
    } catch (const std::exception& e) {
        return CheckResult(kError, {}, error_text(e));
    }

    // Also reached when the SMS wait ran out: the empty answer holds no number and is reported as
    // unreadable.
    const auto number = vantro::number_from_text(answer);
    if (!number || number->isEmpty())
        return CheckResult(kUnreadable, {}, answer);
    const auto card = vantro::card_type_for_number(*op, *number);
    sims.set_number(device_id, *number, card, source);
    return CheckResult(kOk, *number, card.value_or(QString()));
}

QString SimMonitor::_number_by_sms(modem::ModemDevice& device, const QString& to, const QString& text) {
    // Moved back by the clock allowance, so an answer dated by a clock slightly behind this
    // computer's is still taken.
    const QString after = ussd::sms_date_text(base::now_local().addSecs(-ussd::SMS_CLOCK_SKEW.count()));
    // Retry is off because a send reported as failed may still have gone out, and repeating it
    // would send the message twice.
    device.run([&](modem::ModemClient& c) { c.sms_send_sms({to}, text); }, /*retry=*/false);

    // A monotonic clock keeps the wait at its full length even if the system time is changed
    // meanwhile.
    const double deadline = clock.monotonic() + NUMBER_SMS_WAIT_SECONDS;
    // Twenty polling intervals, held between 0.05 and 3 seconds: an interval of 0.1 gives a pause
    // of 2 seconds, and 0.5 would give 10 but is cut to 3.
    const double pause =
        std::min(3.0, std::max(0.05, 20.0 * settings.get(&app::SettingsData::poll_interval)));
    while (clock.monotonic() < deadline) {
        const auto messages = device.run([](modem::ModemClient& c) { return ussd::_sms_messages(c); });
        for (const auto& m : messages) {
            const QString content = msg_field(m, "Content");
            // Both tests are needed: the date rules out older messages that hold a number, and the
            // number test passes over unrelated new ones. The whole text is returned and
            // detect_number extracts the number again.
            if (msg_field(m, "Date") >= after && vantro::number_from_text(content))
                return content;
        }
        clock.sleep(pause);
    }
    return QString();
}

int SimMonitor::recheck_pending_sms(modem::ModemDevice& device, const std::optional<QDateTime>& now) {
    const QString device_id = device.device_id().value_or(QString());
    storage::Rows rows;
    for (const auto& r : history.pending_sms())
        if (r.text(QStringLiteral("modem_id")).value_or(QString()) == device_id)
            rows.append(r);
    if (rows.isEmpty())
        return 0;

    // A row stored without its own SMS bound falls back to its start time.
    const auto bound_of = [](const storage::Row& row) {
        const QString after = row.text(QStringLiteral("sms_after")).value_or(QString());
        return after.isEmpty() ? row.text(QStringLiteral("started_at")).value_or(QString()) : after;
    };
    // Back to the oldest bound: a late confirmation may sit behind many newer messages.
    QString since = bound_of(rows.first());
    // The smallest text is the earliest time only while all bounds share one date form that sorts
    // by time; first() above relies on the empty case having returned already.
    for (const auto& r : rows)
        since = std::min(since, bound_of(r));
    QList<ussd::InboxMessage> messages;
    try {
        messages = ussd::sms_messages_since(device, since);
    } catch (const std::exception&) {
        return 0;  // the next pass tries again; nothing is aged meanwhile
    }
    // Oldest first, as the matching reads them.
    std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
        return msg_field(a, "Date") < msg_field(b, "Date");
    });

    int count = 0;
    for (const auto& row : rows) {
        const qint64 id = row.integer(QStringLiteral("id")).value_or(0);
        const QString started = row.text(QStringLiteral("started_at")).value_or(QString());
        const PendingTopup topup{id, row.text(QStringLiteral("op")).value_or(QString()),
                                 row.text(QStringLiteral("target_number")).value_or(QString()),
                                 row.integer(QStringLiteral("amount_da")), bound_of(row)};
        // All rows share one message list; claims made for earlier rows are seen here, so two
        // equal top-ups cannot both settle from one SMS.
        const SmsSettlement settlement = settle_from_inbox(book, device_id, topup, messages);
        if (settlement == SmsSettlement::Settled) {
            ++count;
            continue;
        }
        if (settlement == SmsSettlement::DecidedMeanwhile)
            continue;
        // Age runs from the start of the top-up, not from its SMS bound. It is looked at only
        // after matching failed, so a confirmation found late still wins. At exactly 900 seconds
        // the row keeps waiting, just above it goes to review, and a row whose age cannot be told
        // stays pending.
        const auto age = storage::seconds_since(started, now);
        if (age && *age > PENDING_SMS_MAX_SECONDS &&
            book.resolve_if(id, vantro::Status::PendingSms, {vantro::Status::Review, vantro::REASON_NO_SMS}))
            ++count;
    }
    return count;
}

// The first two tests hold a read back whatever else is true; after them, one reason is enough to
// make it due.
bool SimMonitor::_balance_due(const storage::SimRow& sim, const QDateTime& now) {
    const auto attempt = storage::seconds_since(sim.balance_attempt_at, now);
    if (attempt && *attempt < BALANCE_RETRY_SECONDS)
        return false;
    if (!sim.pin_problem.isEmpty())
        return false;
    if (!sim.balance_at)
        return true;
    // A top-up to verify that no read has taken in yet calls for a new balance, which can settle
    // it.
    if (!history
             ._query(QStringLiteral("SELECT 1 FROM sessions WHERE modem_id=? AND outcome=? AND "
                                    "balance_reflected=0 LIMIT 1"),
                     {sim.device_id, vantro::OUTCOME_REVIEW})
             .isEmpty())
        return true;
    // Counts successes started at or after the last good read: with BALANCE_AUDIT_EVERY at 5, four
    // leave the read to its age and the fifth makes it due.
    const auto counted = history._query(
        QStringLiteral("SELECT COUNT(*) FROM sessions WHERE modem_id=? AND outcome=? AND started_at >= ?"),
        {sim.device_id, vantro::OUTCOME_SUCCESS, *sim.balance_at});
    if (!counted.isEmpty() && counted[0].integer(0).value_or(0) >= BALANCE_AUDIT_EVERY)
        return true;
    const auto age = storage::seconds_since(sim.balance_at, now);
    // The setting is in minutes: 30 makes a read due from 1800 seconds on. balance_at is known to
    // be present here, having been tested above.
    return age && *age >= double(settings.get(&app::SettingsData::balance_refresh_minutes)) * 60.0;
}

// A number once stored is not asked for again automatically.
bool SimMonitor::_number_due(modem::ModemDevice& device, const storage::SimRow& sim, const QDateTime& now) {
    if (!sim.phone_number.isEmpty())
        return false;
    const auto op = vantro::canonical_operator(device.operator_name().value_or(QString()));
    const vantro::OperatorProfile* profile = vantro::find_profile(op.value_or(QString()));
    if (!profile)
        return false;
    // Asking by SMS waits longer between attempts than asking by code: 21600 seconds against 3600.
    const int retry = profile->number_ussd.isEmpty() ? NUMBER_SMS_RETRY_SECONDS : NUMBER_USSD_RETRY_SECONDS;
    const auto age = storage::seconds_since(sim.number_attempt_at, now);
    // Without an earlier attempt time the number is due at once.
    return !age || *age >= retry;
}

bool SimMonitor::run_cycle(const DeviceList& devices, const std::optional<QDateTime>& now) {
    // One time serves the whole pass, so each modem's ages are measured from the same moment.
    const QDateTime t = now ? *now : base::now_local();
    book.forget_spent_sms(t);
    bool changed = false;
    for (const auto& device : devices) {
        if (!device)
            continue;
        const auto id = device->device_id();
        // A modem without an id, in error or blocked is passed over entirely, its SMS follow-up
        // included.
        if (!is_set(id) || is_set(device->last_error()) || is_set(device->blocked_reason()))
            continue;
        if (device->session_active()) {
            // A modem that stays busy alternates: the first pass only notes it, the second follows
            // up its waiting top-ups and clears the note, the third notes it again.
            if (!followup_owed_.contains(*id)) {
                followup_owed_.insert(*id);
                continue;
            }
            // Skipped at the last pass too: its top-ups waiting for an SMS are not left waiting longer.
            followup_owed_.remove(*id);
            if (recheck_pending_sms(*device, t) > 0)
                changed = true;
            continue;
        }
        followup_owed_.remove(*id);
        const auto op = vantro::canonical_operator(device->operator_name().value_or(QString()));
        const storage::SimRow sim = sims.ensure(*id, op.value_or(QString()));
        // Runs before the balance test, which queries the history afresh: a top-up that turns to
        // review here can make a balance read due in this same pass.
        if (recheck_pending_sms(*device, t) > 0)
            changed = true;
        // Turning automatic checks off stops only the number and balance queries; the SMS
        // follow-up above has already run.
        if (!settings.get(&app::SettingsData::auto_sim_checks) || !op)
            continue;
        // At most one of the two checks runs per modem and pass. A due number goes first, and a
        // due balance then waits for a later pass.
        if (_number_due(*device, sim, t)) {
            if (detect_number(*device).status == kOk)
                changed = true;
        } else if (_balance_due(sim, t)) {
            read_balance(*device);
            // Set whatever the status, since a failed read or a PIN problem is booked too.
            changed = true;
        }
    }
    return changed;
}

}  // namespace parlune::monitor
