/*
 * Plays the part of real modems without hardware: scripted USSD menus, an SMS box and a SIM
 * balance that purchases and transfers reduce. A text sent by SimulatedDevice passes through a
 * FakeClientLink to the device's single FakeClient and on to FakeUssd, which picks a reply and
 * makes it readable once the latency has passed. Some replies also place an SMS in FakeSms,
 * delivered later by a SimScheduler. The dialogue's state, pending reply and balance live in
 * FakeUssd, so they survive when a device makes a new connection.
 */
#include "modem/simulator.h"

#include "base/clock.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "vantro/operators.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace parlune::modem {

namespace {

const base::Logger& logger() {
    static const base::Logger log(QStringLiteral("parlune.modem.simulator"));
    return log;
}

QString text_of(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString kInvalidMmi = QStringLiteral("Connection MMI invalide ou code USSD incorrect.");
const QString kGoodbye = QStringLiteral("Merci et a bientot.");

// Thousands separated by "." counted from the right; the minus sign stays in front.
QString dotted_thousands(qint64 value) {
    const bool negative = value < 0;
    // The sign is cut from the text instead of negating the value, because the smallest qint64 has
    // no positive counterpart.
    QString digits = negative ? QString::number(value).mid(1) : QString::number(value);
    // Working from the right keeps the remaining positions valid after each insertion: 1234567
    // gets a point at index 4, then at 1, and becomes 1.234.567. Stopping above 0 keeps 123 from
    // becoming .123.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return negative ? QStringLiteral("-") + digits : digits;
}

// Text without its first character (a surrogate pair counts as one).
QString without_first(const QString& s) {
    if (s.isEmpty())
        return s;
    return s.mid(s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1);
}

// The pattern must match the whole text, so a valid code with extra characters around it is not
// recognised. With Unicode properties on, \d also matches decimal digits of other scripts, while
// [567] still means just those characters.
QRegularExpression compile_code(const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// Each test is arranged so that it cannot overflow itself. With a = lo + 5 and b = 10, a is below
// lo + 10, so the result stays at lo instead of wrapping round to a huge positive number.
qint64 saturating_sub(qint64 a, qint64 b) {
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    if (b > 0 && a < lo + b)
        return lo;
    if (b < 0 && a > hi + b)
        return hi;
    return a - b;
}

// A fixed status for the identification of a simulated modem (the fake client is not asked).
class FixedStatus : public ModemClient {
public:
    ReplyMap device_information() override { return {}; }
    ReplyMap net_current_plmn() override { return {}; }
    // The one call here that returns data; identify() feeds it to the device's status reading. Its
    // network type is "LTE", whereas FakeClient::monitoring_status() answers "19" once the modem
    // is queried through its client.
    ReplyMap monitoring_status() override {
        return {{QStringLiteral("SignalIcon"), QStringLiteral("4")},
                {QStringLiteral("CurrentNetworkType"), QStringLiteral("LTE")},
                {QStringLiteral("SimStatus"), QStringLiteral("1")}};
    }
    void ussd_send(const QString&) override {}
    ReplyMap ussd_get() override { return {}; }
    void ussd_release() override {}
    ReplyMap sms_get_sms_list(int, int) override { return {}; }
    void sms_send_sms(const QStringList&, const QString&) override {}
};

// A connection of the simulated device: every one of them reaches the device's one FakeClient.
class FakeClientLink : public ModemClient {
public:
    // Shares ownership, so the fake client stays alive while a link to it exists, even if the
    // device has gone.
    explicit FakeClientLink(std::shared_ptr<FakeClient> fake) : fake_(std::move(fake)) {}
    ReplyMap device_information() override { return fake_->device_information(); }
    ReplyMap net_current_plmn() override { return fake_->net_current_plmn(); }
    ReplyMap monitoring_status() override { return fake_->monitoring_status(); }
    void ussd_send(const QString& content) override { fake_->ussd_send(content); }
    ReplyMap ussd_get() override { return fake_->ussd_get(); }
    void ussd_release() override { fake_->ussd_release(); }
    ReplyMap sms_get_sms_list(int page, int read_count) override {
        return fake_->sms_get_sms_list(page, read_count);
    }
    void sms_send_sms(const QStringList& numbers, const QString& message) override {
        fake_->sms_send_sms(numbers, message);
    }

private:
    std::shared_ptr<FakeClient> fake_;
};

}  // namespace

// Group 1 is the recipient's number and group 2 the amount. In *760*0770123456*01*500*0000# the
// optional two-digit field takes 01 and the amount is 500. In *760*0770123456*50*0000# that field
// first tries 50, but then no amount followed by a final field is left, so the match backs up and
// 50 becomes the amount.
const char* const kTransferCode =
    "\\*(?:760|761|580|630|633|696)\\*(?:1\\*)?(0[567]\\d{8})\\*(?:\\d{2}\\*)?(\\d+)\\*\\d{3,8}#";
// *760* with a number and just one more field, such as *760*0770123456*1234#, lands here and not
// in kTransferCode, which needs an amount and a further field after the number.
const char* const kOfferMenuCode =
    "\\*(?:760\\*0[567]\\d{8}\\*\\d{3,8}|665\\*[12]\\*0[567]\\d{8}\\*\\d{3,8}|585\\*0[567]\\d{8})#";
const char* const kBalanceCode = "\\*(?:766|222|200\\*\\d{3,8}|632\\*01\\*\\d{3,8})#";
const char* const kNumberCode = "\\*(?:99|101)#";

// ---- Scheduler ----------------------------------------------------------------------------------

void SimScheduler::call_after(double seconds, std::function<void()> task) {
    // The delay counts from the scheduler's own now(), the same clock FakeUssd compares its
    // replies against, so SMS deliveries and USSD replies stay in step.
    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    call_at(now() + delay, std::move(task));
}

// The worker uses this object's members, so it has to be stopped before they are destroyed;
// destroying a std::thread that is still joinable would also end the program.
ThreadSimScheduler::~ThreadSimScheduler() {
    shutdown();
}

// The thread starts with the first task, so a scheduler that gets none costs no thread. After
// shutdown() a task is silently discarded.
void ThreadSimScheduler::call_at(TimePoint when, std::function<void()> task) {
    std::lock_guard g(mutex_);
    if (stopping_)
        return;
    // The map sorts by due time, and tasks with the same time keep the order in which they were
    // added.
    tasks_.emplace(when, std::move(task));
    if (!thread_.joinable())
        thread_ = std::thread([this] { loop(); });
    // The new task may be due before the one the loop is sleeping for, so the loop is woken to
    // look again.
    wake_.notify_all();
}

void ThreadSimScheduler::shutdown() {
    std::multimap<TimePoint, std::function<void()>> dropped;
    {
        std::lock_guard g(mutex_);
        stopping_ = true;
        // Waiting tasks are dropped, not run early. A task already running is not interrupted; the
        // join below waits for it.
        dropped.swap(tasks_);
        wake_.notify_all();
    }
    // The join happens outside the lock because the loop needs the lock to see stopping_. A thread
    // cannot join itself, hence the test for a call made from within a task. After a completed
    // join the thread is no longer joinable, so a second call passes through.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    // `dropped` releases what the waiting tasks held, outside the lock.
}

// The mutex is held at all times except while waiting or running a task. Both waits go back to the
// top of the loop, so a spurious wake-up, an earlier task or a shutdown is handled by testing
// everything again.
void ThreadSimScheduler::loop() {
    std::unique_lock g(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            wake_.wait(g);
            continue;
        }
        const auto first = tasks_.begin();
        if (first->first > Clock::now()) {
            wake_.wait_until(g, first->first);
            continue;
        }
        // The task leaves the map before the lock is released, since other threads may add or drop
        // tasks while it runs.
        std::function<void()> task = std::move(first->second);
        tasks_.erase(first);
        g.unlock();
        // Run without the lock so that a task may schedule another one, and through a guard so
        // that a failing delivery is logged under this title.
        base::guarded(logger(), QStringLiteral("Livraison simulee echouee"), task);
        // Destroys what the task captured while the lock is still free; a destructor that calls
        // back into the scheduler would otherwise block on the mutex.
        task = nullptr;
        g.lock();
    }
}

std::shared_ptr<SimScheduler> default_sim_scheduler() {
    // Stopped explicitly at exit, even while simulated modems still hold it.
    struct Holder {
        std::shared_ptr<ThreadSimScheduler> scheduler = std::make_shared<ThreadSimScheduler>();
        ~Holder() { scheduler->shutdown(); }
    };
    static Holder holder;
    return holder.scheduler;
}

// ---- Script -------------------------------------------------------------------------------------

const UssdScript& default_script() {
    using T = QList<QPair<QString, std::optional<QString>>>;
    // A transition built with this leads to the named state, while one given `end` closes the
    // dialogue with the goodbye text.
    auto to = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
    const std::optional<QString> end;
    // Each entry holds a name, the screen, the accepted inputs with their next state and, for the
    // confirmations, a price in DA. The input "*" accepts any text that no exact input matches, as
    // for a phone number or an amount. An empty list of transitions marks a final screen. Next
    // states are found by name, so renaming one means changing the transitions that lead to it,
    // and "root" and "offers" are also looked up by answer_code().
    static const UssdScript script = {
        {QStringLiteral("root"),
         {QStringLiteral("Bienvenue chez Demo Telecom\n1. Acheter une offre\n2. Consulter le solde\n"
                         "3. Transfert de credit\n4. Quitter"),
          T{{"1", to("offers")}, {"2", to("balance")}, {"3", to("transfer_number")}, {"4", end}}}},
        {QStringLiteral("offers"),
         {QStringLiteral("Choisissez votre offre:\n1. Pass Jour 100 DA - 1 Go - valable 1 jour\n"
                         "2. Pass Semaine 500 DA - 5 Go - valable 7 jours\n"
                         "3. Pass Mois 1500 DA - 20 Go - valable 30 jours\n0. Retour"),
          T{{"1", to("confirm_day")},
            {"2", to("confirm_week")},
            {"3", to("confirm_month")},
            {"0", to("root")}}}},
        {QStringLiteral("confirm_day"),
         {QStringLiteral("Confirmer l'achat du Pass Jour pour 100 DA ?\n1. Oui\n2. Non"),
          T{{"1", to("done")}, {"2", to("offers")}}, 100}},
        {QStringLiteral("confirm_week"),
         {QStringLiteral("Confirmer l'achat du Pass Semaine pour 500 DA ?\n1. Oui\n2. Non"),
          T{{"1", to("done")}, {"2", to("offers")}}, 500}},
        {QStringLiteral("confirm_month"),
         {QStringLiteral("Confirmer l'achat du Pass Mois pour 1500 DA ?\n1. Oui\n2. Non"),
          T{{"1", to("done")}, {"2", to("offers")}}, 1500}},
        {QStringLiteral("done"), {QStringLiteral("Votre offre a ete activee avec succes. Merci."), T{}}},
        {QStringLiteral("balance"),
         {QStringLiteral("Votre solde est de 1250 DA. Validite: 31/12/2026."), T{}}},
        {QStringLiteral("transfer_number"),
         {QStringLiteral("Entrez le numero du beneficiaire:"), T{{"*", to("transfer_amount")}}}},
        {QStringLiteral("transfer_amount"),
         {QStringLiteral("Entrez le montant a transferer (DA):"), T{{"*", to("transfer_confirm")}}}},
        {QStringLiteral("transfer_confirm"),
         {QStringLiteral("Confirmer le transfert ?\n1. Oui\n2. Non"),
          T{{"1", to("done")}, {"2", to("root")}}}},
    };
    return script;
}

// Matches a part of the name without regard to case, so a suffix added by demo_devices() does not
// hide the operator. Other names give an empty string, which selects the neutral replies.
QString _kind(const QString& operator_name) {
    const QString lower = operator_name.toLower();
    for (const char* kind : {"djezzy", "mobilis", "ooredoo"})
        if (lower.contains(QLatin1String(kind)))
            return QString::fromLatin1(kind);
    return QString();
}

QString demo_number(const QString& kind) {
    if (kind == QLatin1String("djezzy"))
        return QStringLiteral("0770123456");
    if (kind == QLatin1String("mobilis"))
        return QStringLiteral("0661234567");
    if (kind == QLatin1String("ooredoo"))
        return QStringLiteral("0555123456");
    return QString();
}

// ---- SMS box ------------------------------------------------------------------------------------

FakeSms::FakeSms(const FakeUssd* owner, std::shared_ptr<SimScheduler> scheduler)
    : owner_(owner), scheduler_(std::move(scheduler)) {}

// Without a delay the message is in the box before this returns, and deliver() takes the box lock,
// so no caller may hold it. With a delay the box must be owned by a shared_ptr, as FakeUssd
// creates it, for shared_from_this() to work.
void FakeSms::receive(const QString& content, double delay) {
    if (delay <= 0.0) {
        deliver(content);
        return;
    }
    // The waiting delivery keeps the box alive until it has run. Without a scheduler (its modem is
    // gone) nothing could deliver it any more.
    if (const auto scheduler = scheduler_.lock())
        scheduler->call_after(delay, [box = shared_from_this(), content] { box->deliver(content); });
}

void FakeSms::deliver(const QString& content) {
    std::lock_guard g(mutex_);
    // Numbering and insertion share one lock, so the order of the indexes matches the order in the
    // box. Prepending puts the newest message first.
    ++index_;
    ReplyMap record;
    record.insert(QStringLiteral("Index"), QString::number(index_));
    record.insert(QStringLiteral("Date"), base::now_stamp());
    record.insert(QStringLiteral("Content"), content);
    record.insert(QStringLiteral("Phone"), QStringLiteral("Operateur"));
    inbox_.prepend(record);
}

// The page is ignored, so asking for a second page gives the same newest messages again. "Count"
// is the number returned, not the size of the box: with five messages and a read_count of 2 it is
// "2".
ReplyMap FakeSms::get_sms_list(int /*page*/, int read_count) const {
    QVariantList taken;
    {
        std::lock_guard g(mutex_);
        // A negative read_count is raised to 0, giving an empty list, and a large one is limited
        // to what the box holds.
        const qsizetype n = std::min<qsizetype>(std::max(read_count, 0), inbox_.size());
        for (qsizetype i = 0; i < n; ++i)
            taken.append(inbox_.at(i));
    }
    ReplyMap messages;
    messages.insert(QStringLiteral("Message"), taken);
    ReplyMap result;
    result.insert(QStringLiteral("Count"), QString::number(taken.size()));
    result.insert(QStringLiteral("Messages"), messages);
    return result;
}

// Every message is recorded in sent_. Only "num", in any letter case and with spaces around it
// allowed, sent with 333 as the first number, triggers an answer carrying the SIM's own number.
QString FakeSms::send_sms(const QStringList& phone_numbers, const QString& message) {
    {
        std::lock_guard g(mutex_);
        sent_.append({phone_numbers, message});
    }
    // Not under the box lock: a delivery without delay takes it again.
    if (!phone_numbers.isEmpty() && phone_numbers.first() == QLatin1String("333") &&
        message.trimmed().toLower() == QLatin1String("num")) {
        // The owner is read now, while the call runs. A delayed delivery carries just the finished
        // text and the box, so it does not touch the owner later.
        receive(text_of("Votre numéro est : ") + owner_->phone(), owner_->latency());
    }
    return QStringLiteral("OK");
}

QList<ReplyMap> FakeSms::inbox() const {
    std::lock_guard g(mutex_);
    return inbox_;
}

QList<QPair<QStringList, QString>> FakeSms::sent() const {
    std::lock_guard g(mutex_);
    return sent_;
}

// ---- USSD service -------------------------------------------------------------------------------

FakeUssd::FakeUssd(UssdScript script, double latency, const QString& operator_name, const QString& phone,
                   std::shared_ptr<SimScheduler> scheduler, qint64 balance_da)
    : script_(std::move(script)),
      latency_(latency),
      kind_(_kind(operator_name)),
      phone_(phone),
      balance_da_(balance_da),
      scheduler_(scheduler ? std::move(scheduler) : default_sim_scheduler()),
      sms_(std::make_shared<FakeSms>(this, scheduler_)) {}

// The pointer leads into script_ and is good only until the script changes, as it does in
// confirm_transfer(). The first state of that name wins; null means there is none.
const ScriptState* FakeUssd::find_state(const QString& name) const {
    for (const auto& entry : script_)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

// Replaces a reply that has not been read yet and restarts the latency. An empty state ends the
// dialogue, but its last reply can still be fetched.
void FakeUssd::_show(const std::optional<QString>& state, const QString& reply) {
    state_ = state;
    pending_ = reply;
    ready_at_ = scheduler_->now() + std::chrono::duration_cast<SimScheduler::Clock::duration>(
                                        std::chrono::duration<double>(latency_));
}

void FakeUssd::send(const QString& text) {
    // Codes are tried before menu choices, so dialling a full code in the middle of a dialogue
    // leaves that dialogue and starts another.
    sent_.append(text);
    if (!answer_code(text))
        answer_choice(text);
}

// Returns false, changing nothing, when the text is no code, so that send() treats it as a choice.
// The general test for * or # in front and # at the end must stay last: it would swallow the
// specific codes too.
bool FakeUssd::answer_code(const QString& text) {
    static const QRegularExpression transfer_code = compile_code(kTransferCode);
    static const QRegularExpression offer_menu_code = compile_code(kOfferMenuCode);
    static const QRegularExpression balance_code = compile_code(kBalanceCode);
    static const QRegularExpression number_code = compile_code(kNumberCode);
    const auto transfer = transfer_code.match(text);
    // The captured view points into the match object, which stays alive here. If the digits give
    // no usable amount, the text is not taken as a transfer; it fits none of the specific patterns
    // below either, and so opens the root menu.
    const auto amount = transfer.hasMatch() ? base::parse_digits(transfer.capturedView(2)) : std::nullopt;
    if (transfer.hasMatch() && amount) {
        confirm_transfer(transfer.captured(1), transfer.captured(2), *amount);
    } else if (offer_menu_code.match(text).hasMatch()) {
        // A custom script may lack this state. The reply is then empty, and the next choice finds
        // no current state and gets the invalid code text.
        const ScriptState* offers = find_state(QStringLiteral("offers"));
        _show(QStringLiteral("offers"), offers ? offers->screen : QString());
    } else if (balance_code.match(text).hasMatch()) {
        _show(std::nullopt, _balance_reply(text));
    } else if (number_code.match(text).hasMatch()) {
        _show(std::nullopt, _number_reply());
    } else if ((text.startsWith(QLatin1Char('*')) || text.startsWith(QLatin1Char('#'))) &&
               text.endsWith(QLatin1Char('#'))) {
        const ScriptState* root = find_state(QStringLiteral("root"));
        _show(QStringLiteral("root"), root ? root->screen : QString());
    } else {
        return false;
    }
    return true;
}

// No money moves here. The number and amount wait in transfer_ until the answer "1" brings
// answer_choice() to _transfer_done(). The screen shows the amount as it was typed, while
// transfer_ keeps the parsed value.
void FakeUssd::confirm_transfer(const QString& number, const QString& amount_text, qint64 amount) {
    const QString reply = QStringLiteral("Confirmer le transfert de ") + amount_text +
                          QStringLiteral(" DA vers ") + number + QStringLiteral(" ?\n1. Oui\n2. Non");
    transfer_ = QPair<QString, qint64>(number, amount);
    // The confirmation is added to the script as an ordinary state, so answer_choice() needs no
    // special case for its wrong answers or its "2". It overwrites the one from an earlier
    // transfer, which keeps the script from growing with each code.
    ScriptState confirm{
        reply,
        {{QStringLiteral("1"), QString::fromLatin1(kVantroDone)}, {QStringLiteral("2"), std::nullopt}}};
    const QString name = QString::fromLatin1(kVantroConfirm);
    bool replaced = false;
    for (auto& entry : script_) {
        if (entry.first == name) {
            entry.second = confirm;
            replaced = true;
        }
    }
    if (!replaced)
        script_.append({name, confirm});
    _show(name, reply);
}

// Without a current state, before any dialogue or after one has ended, no text can be a choice, so
// the reply is the invalid code message.
void FakeUssd::answer_choice(const QString& text) {
    const ScriptState* current = state_ ? find_state(*state_) : nullptr;
    if (!current) {
        _show(std::nullopt, kInvalidMmi);
        return;
    }
    // Two levels of optional tell two cases apart: the outer one is empty when no transition
    // matches, the inner one when the matching transition ends the dialogue. On the transfer
    // confirmation, "7" leaves the outer empty and repeats the screen, while "2" fills it with an
    // empty state and says goodbye.
    std::optional<std::optional<QString>> next;
    // Exact inputs are searched through before the "*" wildcard, so a state may combine both in
    // any order. Among equal inputs the first one counts.
    for (const auto& t : current->transitions)
        if (!next && t.first == text)
            next = t.second;
    for (const auto& t : current->transitions)
        if (!next && t.first == QLatin1String("*"))
            next = t.second;
    if (!next) {
        _show(state_, QStringLiteral("Choix invalide.\n") + current->screen);
        return;
    }
    if (!next->has_value()) {
        _show(std::nullopt, kGoodbye);
        return;
    }
    // This name stands for an action and is handled before the state look-up, because the reply
    // depends on the amount and the operator and not on a fixed screen.
    if (**next == QLatin1String(kVantroDone)) {
        const QString reply = _transfer_done();
        _show(std::nullopt, reply);
        return;
    }
    // Payment depends on both states: the price is on the one being left, and the target must be
    // final. From confirm_day, "1" leads to "done", which has no transitions, so 100 DA is
    // charged; "2" goes back to "offers", which has some, and costs nothing.
    const ScriptState* target = find_state(**next);
    if (!target) {
        // A script naming a state it lacks: the dialogue simply ends.
        _show(std::nullopt, kGoodbye);
        return;
    }
    // A confirmed offer is paid for, as a real SIM pays for it.
    if (current->price_da > 0 && target->transitions.isEmpty())
        balance_da_ = saturating_sub(balance_da_, _cost(current->price_da));
    _show(**next, target->screen);
}

// Throws until a reply exists and its latency has passed, so a caller has to ask again. A reply
// can be read once; the next call throws until another text is sent. Reading does not move the
// dialogue on.
ReplyMap FakeUssd::get() {
    if (!pending_ || scheduler_->now() < ready_at_)
        throw ModemError("no ussd data");
    ReplyMap reply;
    reply.insert(QStringLiteral("content"), *pending_);
    pending_.reset();
    return reply;
}

// Drops the dialogue and an unread reply. The balance, the record of sent texts and any SMS
// already scheduled remain.
void FakeUssd::release() {
    state_.reset();
    pending_.reset();
}

// The prefix of the code selects the wording. A balance of 1250 reads "1.250,00DA" for *222 and
// plain "1250" for the others. Codes beginning with *200 reach the last line.
QString FakeUssd::_balance_reply(const QString& code) {
    const QString balance = QString::number(balance_da_);
    if (code.startsWith(QLatin1String("*766")))
        return QStringLiteral("VOTRE SOLDE EST ") + balance + QStringLiteral(" DA. Validite 31/12/2026");
    if (code.startsWith(QLatin1String("*222")))
        return QStringLiteral("Sama, Solde ") + dotted_thousands(balance_da_) + QStringLiteral(",00DA");
    if (code.startsWith(QLatin1String("*632"))) {
        // For this code the balance comes by SMS, and the USSD reply only acknowledges the
        // request. A reader that looks at the USSD text alone finds no amount in it.
        sms_->receive(
            QStringLiteral("GTS est : ") + balance + QStringLiteral(".00 DZD .\nMOBILIS est : 1950.00 DZD ."),
            latency_);
        return text_of("تم استلام طلبك، سيتم إرسال رسالة نصية لك.Mobilis");
    }
    return QStringLiteral("Votre credit Storm-Credit est ") + balance + QStringLiteral(" Dinar");
}

// Turns the price of an offer into what the SIM is charged, which depends on the operator and on
// the card type derived from the number. _transfer_done() does not use it and debits the plain
// amount.
qint64 FakeUssd::_cost(qint64 amount) const {
    const QString op = vantro::canonical_operator(kind_).value_or(QString());
    return vantro::sim_debit(op, vantro::card_type_for_number(op, phone_), amount);
}

QString FakeUssd::_number_reply() const {
    if (kind_ == QLatin1String("djezzy"))
        return QStringLiteral("MSISDN: 213") + without_first(phone_);
    // The leading 0 gives way to the country prefix: 0770123456 is shown as 213770123456.
    return text_of("votre numéro est : 213") + without_first(phone_);
}

QString FakeUssd::_transfer_done() {
    // Without a confirmed transfer, as when a custom script names this action itself, the number
    // is empty and the amount 0, so the balance does not change.
    const QString number = transfer_ ? transfer_->first : QString();
    const qint64 amount = transfer_ ? transfer_->second : 0;
    const QString shown = QString::number(amount);
    // This amount plays a refused transfer, and returning before the debit leaves the balance
    // untouched.
    if (amount == kFailAmount)
        return QStringLiteral("VOUS NE POUVEZ PAS EFFECTUER CETTE OPERATION");
    balance_da_ = saturating_sub(balance_da_, amount);
    // This amount plays an unclear outcome: the money has already left the balance although the
    // reply reports an error. The order of the debit and this test is what creates the case, so a
    // caller can compare balances to find out what happened.
    if (amount == kUnclearAmount)
        return QStringLiteral("Erreur systeme. Veuillez reessayer plus tard.");
    if (kind_ == QLatin1String("mobilis")) {
        // The success itself is told by SMS after the latency; the USSD reply only says that the
        // request was accepted.
        sms_->receive(QStringLiteral("Vous avez recharger un montant de ") + shown +
                          QStringLiteral(" DA au ") + number + QStringLiteral(". Merci."),
                      latency_);
        return text_of("Votre demande est prise en charge, un sms vous sera envoyé.");
    }
    if (kind_ == QLatin1String("ooredoo"))
        return text_of("Recharge de l'abonné ") + number + QStringLiteral(" de ") + shown +
               QStringLiteral(" DA realisee avec succes.");
    if (kind_ == QLatin1String("djezzy"))
        return QStringLiteral("Le transfert de ") + shown +
               QStringLiteral(" DA A ETE EFFECTUE VERS LE NUMERO ") + number + QStringLiteral(".");
    return QStringLiteral("Votre transfert a ete transfere avec succes.");
}

// ---- Client -------------------------------------------------------------------------------------

namespace {
// A given number comes first, then the demo number of the operator, then a fixed one, so the SIM
// has a number even under an unknown operator name.
QString own_number(const QString& phone, const QString& operator_name) {
    if (!phone.isEmpty())
        return phone;
    const QString number = demo_number(_kind(operator_name));
    return number.isEmpty() ? QStringLiteral("0661000000") : number;
}
}  // namespace

// The number is settled here, before FakeUssd is built, because the charge for offers and the
// replies with the own number depend on it. A null scheduler may be passed on: FakeUssd then takes
// the default one.
FakeClient::FakeClient(const QString& serial, const QString& operator_name, const UssdScript& script,
                       double latency, const QString& phone, std::shared_ptr<SimScheduler> scheduler,
                       qint64 balance_da)
    : serial_(serial),
      operator_name_(operator_name),
      ussd_(script, latency, operator_name, own_number(phone, operator_name), std::move(scheduler),
            balance_da) {}

ReplyMap FakeClient::device_information() {
    return {{QStringLiteral("SerialNumber"), serial_},
            {QStringLiteral("DeviceName"), QStringLiteral("Simulated E3372")}};
}

ReplyMap FakeClient::net_current_plmn() {
    return {{QStringLiteral("FullName"), operator_name_}};
}

ReplyMap FakeClient::monitoring_status() {
    return {{QStringLiteral("SignalIcon"), QStringLiteral("4")},
            {QStringLiteral("CurrentNetworkType"), QStringLiteral("19")},
            {QStringLiteral("SimStatus"), QStringLiteral("1")}};
}

void FakeClient::ussd_send(const QString& content) {
    ussd_.send(content);
}
ReplyMap FakeClient::ussd_get() {
    return ussd_.get();
}
void FakeClient::ussd_release() {
    ussd_.release();
}
ReplyMap FakeClient::sms_get_sms_list(int page, int read_count) {
    return sms().get_sms_list(page, read_count);
}
void FakeClient::sms_send_sms(const QStringList& phone_numbers, const QString& message) {
    sms().send_sms(phone_numbers, message);
}

// ---- Device -------------------------------------------------------------------------------------

SimulatedDevice::SimulatedDevice(const SimulatedDeviceOptions& options)
    : HilinkDevice(options.source_ip, QStringLiteral("127.0.0.1")),
      serial_(options.serial),
      operator_name_(options.operator_name),
      script_(options.script && !options.script->isEmpty() ? *options.script : default_script()),
      fake_(std::make_shared<FakeClient>(serial_, operator_name_, script_, options.latency, options.phone,
                                         options.scheduler, options.balance_da)) {}

// Cannot report an unreachable modem: it returns true and clears the last error. The identity
// comes from the options and the status from FixedStatus, so no call goes to the fake client and a
// USSD dialogue in progress is not disturbed.
bool SimulatedDevice::identify() {
    std::lock_guard g(lock_);
    cache_client(_connect());
    set_identity(serial_, QStringLiteral("Simulated E3372"), operator_name_);
    FixedStatus status;
    _read_status(status);
    set_last_error(std::nullopt);
    return true;
}

// Each connection is a new, thin link to the same fake client, so reconnecting does not reset the
// balance, the dialogue or the SMS box.
std::unique_ptr<ModemClient> SimulatedDevice::_connect() {
    return std::make_unique<FakeClientLink>(fake_);
}

// The devices share the scheduler passed in; with a null one each falls back to the common
// default. The suffix goes into the operator name only, so the serials stay the same for any
// suffix.
QList<std::shared_ptr<SimulatedDevice>> demo_devices(std::shared_ptr<SimScheduler> scheduler,
                                                     const QString& suffix, const DemoBalance& balance) {
    QList<std::shared_ptr<SimulatedDevice>> devices;
    const struct {
        const char* serial;
        const char* operator_name;
        const char* source_ip;
    } table[] = {{"DEMO-0001", "Djezzy", "127.0.0.1"},
                 {"DEMO-0002", "Mobilis", "127.0.0.2"},
                 {"DEMO-0003", "Ooredoo", "127.0.0.3"}};
    for (const auto& row : table) {
        SimulatedDeviceOptions options;
        options.serial = QString::fromUtf8(row.serial);
        options.operator_name = QString::fromUtf8(row.operator_name) + suffix;
        options.source_ip = QString::fromUtf8(row.source_ip);
        options.scheduler = scheduler;
        // Without a balance function the default of the options stays. With one, it is asked for
        // each serial, and a serial it has no value for starts at kInitialBalanceDa.
        if (balance)
            options.balance_da = balance(options.serial).value_or(kInitialBalanceDa);
        devices.append(std::make_shared<SimulatedDevice>(options));
    }
    return devices;
}

}  // namespace parlune::modem
