#include "history_seed.h"

#include "base/clock.h"
#include "storage/history.h"
#include "storage/sims.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

struct SeedModem {
    const char* device_id;
    const char* reported_operator;  // as the demonstration modem reports its network
    const char* op;                 // the operator of the catalogue
    const char* number;             // the SIM's own number
    const char* card_type;
    const char* transfer_code;  // display form, the PIN masked; "%1" number, "%2" amount
    const char* balance_code;
    const char* prefix;  // of the numbers topped up
    qint64 balance_da;   // last read; the earlier reads climb back from it
};

constexpr SeedModem kModems[] = {
    {"DEMO-0001", "Djezzy (démo)", "Djezzy", "0770123456", "", "*760*%1*%2*••••#", "*766#", "077", 48500},
    {"DEMO-0002", "Mobilis (démo)", "Mobilis", "0661234567", "arseli", "*630*%1*1001*%2*••••#",
     "*632*01*••••#", "066", 21300},
    {"DEMO-0003", "Ooredoo (démo)", "Ooredoo", "0555123456", "", "*580*%1*%2*••••#", "*200*••••#", "055",
     650},
};

constexpr qint64 kAmounts[] = {100, 200, 500, 500, 1000, 1000, 1500, 2000};

// A small fixed generator: the same rows on every run and every platform.
class Sequence {
public:
    quint32 next(quint32 bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    quint32 state_ = 20260318u;
};

struct Reply {
    const char* outcome;
    const char* reason;
    const char* resolved_by;
    const char* status;
    const char* text;  // "{amount}", "{number}" filled in
};

constexpr Reply kReplies[] = {
    {"success", "operator_success", "", "closed",
     "Transfert de {amount} DA vers le {number} effectué avec succès. Merci."},
    {"success", "sms_confirmed", "sms", "closed", "Votre demande est en cours de traitement."},
    {"failed", "operator_rejected", "", "closed", "Solde insuffisant. Opération refusée."},
    {"review", "no_clear_success", "", "closed", "Demande reçue."},
    {"review", "no_response", "", "no_response", ""},
    {"review", "no_sms", "", "closed", "Votre demande est en cours de traitement. Un SMS suivra."},
};
constexpr Reply kPending{"pending_sms", "sms_expected", "", "closed",
                         "Votre demande est en cours de traitement. Un SMS suivra."};

// Settled outcomes in the proportions of a busy fortnight: half succeed (some confirmed by SMS), one in five
// fails, the rest are to verify. A top-up still awaiting its SMS is at most a few minutes old: the monitor
// turns older ones into "to verify".
const Reply& pick_reply(Sequence& seq) {
    const quint32 r = seq.next(20);
    if (r < 7)
        return kReplies[0];
    if (r < 10)
        return kReplies[1];
    if (r < 14)
        return kReplies[2];
    if (r < 17)
        return kReplies[3];
    if (r < 18)
        return kReplies[4];
    return kReplies[5];
}

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

QDateTime picture_now() {
    return QDateTime(QDate(2026, 3, 18), QTime(16, 45), Qt::LocalTime);
}

void seed_history(storage::HistoryStore& history, storage::SimStore& sims, const QDateTime& now) {
    auto clock = std::make_shared<QDateTime>(now);
    base::set_wall_clock([clock] { return *clock; });
    Sequence seq;

    for (const SeedModem& m : kModems) {
        sims.ensure(u8(m.device_id), u8(m.op));
        sims.set_number(u8(m.device_id), u8(m.number),
                        *m.card_type ? std::optional<QString>(u8(m.card_type)) : std::nullopt,
                        QStringLiteral("ussd"));
    }

    // One top-up started at `at` on a modem and for an amount and a number of the sequence.
    const auto top_up = [&](const QDateTime& at, const Reply& reply) {
        *clock = at;
        const SeedModem& m = kModems[seq.next(3)];
        const qint64 amount = kAmounts[seq.next(8)];
        const QString number =
            u8(m.prefix) + QStringLiteral("%1").arg(1000000 + seq.next(9000000), 7, 10, QLatin1Char('0'));
        const QString code = u8(m.transfer_code).arg(number).arg(amount);
        const qint64 id = history.start_session(u8(m.device_id), u8(m.reported_operator), code,
                                                {.kind = QStringLiteral("transfer"),
                                                 .method = QStringLiteral("normal"),
                                                 .op = u8(m.op),
                                                 .target_number = number,
                                                 .amount_da = amount});
        *clock = at.addSecs(4 + seq.next(6));
        // Digits only go in, so the second replacement cannot meet the first's result.
        const QString text = u8(reply.text)
                                 .replace(QStringLiteral("{amount}"), QString::number(amount))
                                 .replace(QStringLiteral("{number}"), number);
        if (text.isEmpty())
            history.add_step(id, 0, code, QString(), QStringLiteral("none"), 30.0,
                             QStringLiteral("no_response"));
        else
            history.add_step(id, 0, code, text, QStringLiteral("ussd"), 2.0 + seq.next(30) / 10.0);
        if (QLatin1String(reply.outcome) == QLatin1String("success"))
            history.mark_spent(id);
        history.end_session(id, u8(reply.status));
        history.set_outcome(id, {*parlune::vantro::status_of(u8(reply.outcome)), u8(reply.reason)},
                            {.resolved_by = u8(reply.resolved_by)});
    };

    // Working hours of the fourteen days before now, ten top-ups a day, none in the last quarter hour.
    const QDate today = now.date();
    for (int day = 13; day >= 0; --day) {
        const QDate date = today.addDays(-day);
        for (int slot = 0; slot < 10; ++slot) {
            const QDateTime at(date, QTime(8, 0).addSecs(slot * 55 * 60 + int(seq.next(20)) * 60),
                               Qt::LocalTime);
            if (at >= now.addSecs(-15 * 60))
                break;
            top_up(at, pick_reply(seq));
        }
        // A balance check on each card at the end of the day, the balance falling through the fortnight.
        for (const SeedModem& m : kModems) {
            const QDateTime at(date, QTime(18, 30 + int(&m - kModems) * 5), Qt::LocalTime);
            if (at >= now)
                continue;
            *clock = at;
            const qint64 id = history.start_session(
                u8(m.device_id), u8(m.reported_operator), u8(m.balance_code),
                {.kind = QStringLiteral("balance"), .method = QStringLiteral("balance"), .op = u8(m.op)});
            const qint64 balance = m.balance_da + qint64(day + 1) * (m.balance_da / 10 + 350);
            history.add_step(id, 0, u8(m.balance_code),
                             QStringLiteral("Votre solde est de %1 DA.").arg(balance), QStringLiteral("ussd"),
                             1.5);
            history.end_session(id, QStringLiteral("closed"));
            sims.record_balance(u8(m.device_id), balance, QStringLiteral("ussd"),
                                QStringLiteral("Votre solde est de %1 DA.").arg(balance));
        }
    }

    // The last minutes: three top-ups awaiting their confirmation SMS.
    for (const int minutes : {11, 7, 3})
        top_up(now.addSecs(-minutes * 60), kPending);

    // Today's last reads, and the card that ran low.
    *clock = now.addSecs(-20 * 60);
    for (const SeedModem& m : kModems)
        sims.record_balance(u8(m.device_id), m.balance_da, QStringLiteral("ussd"),
                            QStringLiteral("Votre solde est de %1 DA.").arg(m.balance_da));
    sims.raise_alert(QStringLiteral("DEMO-0003"), QStringLiteral("low_balance"), QStringLiteral("650|1000"));
    *clock = now;
}

}  // namespace parlune::ui::screenshots
