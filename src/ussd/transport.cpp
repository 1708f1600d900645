/*
 * Runs one USSD exchange from probe to reply, and reads the modem's inbox. `send_and_wait` notes
 * the inbox ids and a date bound before the send, so that `_recent_sms` can later tell the answer
 * from older messages. After the send it alternates USSD polls and inbox reads until a reply, a
 * cancel or the deadline ends the wait. Each step is its own call on the device, and what must
 * survive between turns lives in local variables. The inbox readers share `sms_page`, which turns
 * a failed listing into an empty list.
 */
#include "ussd/transport.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/numbers.h"

#include <QChar>
#include <thread>

namespace parlune::ussd {

namespace {

const base::Logger& logger() {
    // Built on first call, so it does not depend on the initialisation order of statics in other
    // source files.
    static const base::Logger log(QStringLiteral("parlune.ussd.transport"));
    return log;
}

QString error_text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

bool printable(char32_t c) {
    // The plain space must pass before the switch, which refuses its category. Other spaces stay
    // refused: a no-break space is logged as \xa0 and so can be told from a normal one.
    if (c == U' ')
        return true;
    if (c < 0x20 || c == 0x7f)
        return false;
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            return false;
        default:
            return true;
    }
}

}  // namespace

WaitClock WaitClock::system() {
    return WaitClock{
        [] {
            // A steady clock, so setting the computer's time during a wait neither stretches nor
            // shortens it.
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        },
        [](double seconds) {
            if (seconds > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }};
}

QString sms_date_text(const QDateTime& t) {
    return base::stamp(t);
}

QString _quoted(const QString& text) {
    // Double quotes are used just when the text holds a single quote and no double one: it's gives
    // "it's". With both present, single quotes enclose it and the inner ones are escaped.
    const QChar quote = (text.contains(u'\'') && !text.contains(u'"')) ? QChar(u'"') : QChar(u'\'');
    QString out(quote);
    // Walks code points, not UTF-16 units, so a character outside the basic plane stays whole or
    // becomes one eight-digit escape.
    for (char32_t c : text.toUcs4()) {
        if (c == quote.unicode() || c == U'\\') {
            out += u'\\';
            out += QChar(char16_t(c));
        } else if (c == U'\t') {
            out += QStringLiteral("\\t");
        } else if (c == U'\n') {
            out += QStringLiteral("\\n");
        } else if (c == U'\r') {
            out += QStringLiteral("\\r");
        } else if (printable(c)) {
            out += QString::fromUcs4(&c, 1);
        } else if (c <= 0xff) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'));
        } else if (c <= 0xffff) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
        } else {
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QChar(u'0'));
        }
    }
    out += quote;
    return out;
}

namespace {

QList<InboxMessage> sms_page(modem::ModemClient& client, int page) {
    QVariantMap answer;
    try {
        answer = client.sms_get_sms_list(page, SMS_PAGE_SIZE);
    } catch (const std::exception&) {
        // A failed listing looks the same to callers as an empty page.
        return {};
    }
    const QVariant messages = answer.value(QStringLiteral("Messages"));
    if (messages.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant message = messages.toMap().value(QStringLiteral("Message"));
    QList<InboxMessage> out;
    // Several messages come as a list, but one may come as a bare map, which is wrapped here. An
    // empty map counts as no message.
    if (message.typeId() == QMetaType::QVariantList) {
        for (const QVariant& m : message.toList())
            out.append(m.toMap());
    } else if (message.typeId() == QMetaType::QVariantMap) {
        const QVariantMap single = message.toMap();
        if (!single.isEmpty())
            out.append(single);
    }
    return out;
}

}  // namespace

QList<InboxMessage> _sms_messages(modem::ModemClient& client) {
    return sms_page(client, 1);
}

QList<InboxMessage> sms_messages_since(modem::ModemDevice& device, const QString& since) {
    QList<InboxMessage> out;
    QSet<QString> listed;
    for (int page = 1; page <= SMS_MAX_PAGES; ++page) {
        const QList<InboxMessage> messages =
            device.run([page](modem::ModemClient& c) { return sms_page(c, page); });
        bool fresh = false;
        bool reached = false;
        for (const InboxMessage& m : messages) {
            const QString date = m.value(QStringLiteral("Date")).toString();
            // The separator keeps the two parts apart, so that index "1" with date "23" and index
            // "12" with date "3" give different keys.
            const QString key = m.value(QStringLiteral("Index")).toString() + QChar(0x1f) + date;
            if (listed.contains(key))
                continue;
            listed.insert(key);
            fresh = true;
            out.append(m);
            // Text order equals time order because the dates have fixed width, largest unit first.
            // The older message is still returned, as is the rest of its page, so callers may
            // receive dates before `since`. A message without a date compares as older too.
            if (date < since)
                reached = true;
        }
        // The raw page size is tested, repeats included: 20 messages with one already listed still
        // count as a full page, and the next is read.
        if (!fresh || reached || messages.size() < SMS_PAGE_SIZE)
            break;
    }
    return out;
}

QSet<QString> _sms_ids(modem::ModemClient& client) {
    QSet<QString> ids;
    for (const InboxMessage& m : _sms_messages(client)) {
        const QVariant index = m.value(QStringLiteral("Index"));
        if (!index.isNull())
            ids.insert(index.toString());
    }
    return ids;
}

std::optional<InboxMessage> _recent_sms(modem::ModemClient& client, const QDateTime& after,
                                        const std::optional<QSet<QString>>& known) {
    // `send_and_wait` passes the send time less the clock skew. A send at 14:00:00 gives the bound
    // 13:59:55, so an answer dated 13:59:58 by a modem running behind still qualifies.
    const QString bound = sms_date_text(after);
    std::optional<InboxMessage> best;
    QString best_date;
    for (const InboxMessage& m : _sms_messages(client)) {
        const QVariant date_value = m.value(QStringLiteral("Date"));
        if (date_value.isNull())
            continue;
        const QString date = date_value.toString();
        if (date < bound)
            continue;
        if (known && known->contains(m.value(QStringLiteral("Index")).toString()))
            continue;
        // The strict comparison keeps the first listed among messages dated the same second.
        if (!best || date > best_date) {
            best = m;
            best_date = date;
        }
    }
    return best;
}

namespace {

void check_reachable(modem::ModemDevice& device) {
    try {
        device.run([](modem::ModemClient& c) { return c.monitoring_status(); });
    } catch (const std::exception& e) {
        // Thrown before anything is sent, so this failure means the text did not go out.
        throw UssdError(QStringLiteral("Modem injoignable: ") + error_text(e));
    }
}

// The inbox's message ids before the send, when SMS are watched; none when they could not be read.
std::optional<QSet<QString>> known_sms(modem::ModemDevice& device, bool watch_sms) {
    if (!watch_sms)
        return std::nullopt;
    try {
        return device.run([](modem::ModemClient& c) { return _sms_ids(c); });
    } catch (const std::exception&) {
        // Without known ids, the date bound alone selects the answer.
        return std::nullopt;
    }
}

// Sends `text`; false when `may_send` said no. A failure names the shown form of the text, never the text.
bool send_once(modem::ModemDevice& device, const QString& text, double wait_seconds,
               const SendOptions& options) {
    const QString shown = options.display ? *options.display : text;
    bool sent = false;
    try {
        device.run(
            [&](modem::ModemClient& c) {
                // Asked once, under the exchange lock: a yes here is a send that goes out.
                if (options.may_send && !options.may_send())
                    return;
                logger().info(QStringLiteral("USSD envoi %1 (watch_sms=%2, wait=%3s)")
                                  .arg(_quoted(shown),
                                       options.watch_sms ? QStringLiteral("True") : QStringLiteral("False"),
                                       base::repr_real(wait_seconds)));
                c.ussd_send(text);
                // Set once `ussd_send` has returned, so a false result means a refusal by
                // `may_send`; a failed send leaves by the exception instead.
                sent = true;
            },
            false);
    } catch (const std::exception& e) {
        QString why = error_text(e);
        // The error may quote the text as sent, so its shown form is put in place. An empty `text`
        // must be skipped: replacing an empty string would insert the shown form around every
        // character.
        if (options.display && !options.display->isEmpty() && !text.isEmpty())
            why.replace(text, *options.display);
        throw UssdError(QStringLiteral("Echec de l'envoi USSD: ") + why);
    }
    return sent;
}

// The USSD reply waiting on the modem, if any.
std::optional<QString> poll_ussd(modem::ModemDevice& device) {
    try {
        // A "no reply yet" answer keeps the client: the next poll reuses the open connection.
        const QVariantMap answer = device.run_poll([](modem::ModemClient& c) { return c.ussd_get(); });
        const QVariant content = answer.value(QStringLiteral("content"));
        // Empty content counts as no reply, so the wait goes on.
        if (!content.isNull() && !content.toString().isEmpty())
            return content.toString();
    } catch (const std::exception&) {
        // No reply yet.
    }
    return std::nullopt;
}

UssdReply sms_reply(const InboxMessage& sms, const QString& last_ussd) {
    UssdReply r;
    const QVariant content = sms.value(QStringLiteral("Content"));
    r.content = content.isNull() ? QString() : content.toString();
    r.source = QStringLiteral("sms");
    const QVariant date = sms.value(QStringLiteral("Date"));
    if (!date.isNull())
        r.sms_date = date.toString();
    const QVariant index = sms.value(QStringLiteral("Index"));
    if (!index.isNull())
        r.sms_index = index.toString();
    // Keeps the USSD text seen before the SMS, apart from the answer itself.
    r.ussd_content = last_ussd;
    return r;
}

// The end of the wait: the last USSD reply seen (refused as the final one), else nothing.
UssdReply timed_out(const QString& last_ussd) {
    UssdReply r;
    // Set even when a USSD text is returned, which tells this result from an accepted reply with
    // the same source.
    r.timed_out = true;
    if (!last_ussd.isEmpty()) {
        r.content = last_ussd;
        r.ussd_content = last_ussd;
        r.source = QStringLiteral("ussd");
    } else {
        r.source = QStringLiteral("none");
    }
    return r;
}

}  // namespace

UssdReply send_and_wait(modem::ModemDevice& device, const QString& text, double wait_seconds,
                        double poll_interval, const SendOptions& options) {
    const WaitClock& clock = options.clock;
    check_reachable(device);
    // Naive wall-clock arithmetic, as the modem dates its SMS: no daylight-saving shift.
    const QDateTime sent_at = base::naive(base::now_local()).addSecs(-SMS_CLOCK_SKEW.count());
    // Must be read before the send: an answer arriving quickly would otherwise be listed as known
    // and ignored.
    const std::optional<QSet<QString>> known = known_sms(device, options.watch_sms);
    // The wait has not begun here, so `elapsed` stays 0.
    if (!send_once(device, text, wait_seconds, options)) {
        UssdReply r;
        r.source = QStringLiteral("none");
        r.cancelled = true;
        return r;
    }

    // Counted from the end of the send: the probe, the inbox read and the send itself use up none
    // of the wait.
    const double start = clock.monotonic();
    const double deadline = start + wait_seconds;
    QString last_ussd;
    auto finish = [&](UssdReply r) {
        r.elapsed = clock.monotonic() - start;
        return r;
    };
    for (;;) {
        // Checked at the top of each turn, so a cancel set during a pause takes effect before the
        // next poll.
        if (options.cancel_event && options.cancel_event->is_set()) {
            UssdReply r;
            r.content = last_ussd;
            r.source = QStringLiteral("none");
            r.cancelled = true;
            return finish(r);
        }
        if (const std::optional<QString> reply_text = poll_ussd(device)) {
            // When SMS are watched and `accept_ussd` is absent or says no, the USSD text is held
            // as provisional and the wait continues.
            if (!options.watch_sms || (options.accept_ussd && options.accept_ussd(*reply_text))) {
                UssdReply r;
                r.content = *reply_text;
                r.ussd_content = *reply_text;
                r.source = QStringLiteral("ussd");
                return finish(r);
            }
            last_ussd = *reply_text;
        }
        if (options.watch_sms) {
            const auto sms =
                device.run([&](modem::ModemClient& c) { return _recent_sms(c, sent_at, known); });
            if (sms)
                return finish(sms_reply(*sms, last_ussd));
        }
        // Tested after the reads, so even a zero wait polls once. With 0.05 s left and an interval
        // of 0.15, the pause is 0.05 and one last turn follows.
        const double remaining = deadline - clock.monotonic();
        if (remaining <= 0)
            return finish(timed_out(last_ussd));
        clock.sleep(std::min(poll_interval, remaining));
    }
}

void release_session(modem::ModemDevice& device, bool raise_errors,
                     const std::function<bool()>& may_release) {
    try {
        device.run([&](modem::ModemClient& c) {
            // A refusal returns normally, so `raise_errors` throws nothing for it.
            if (may_release && !may_release())
                return;
            c.ussd_release();
        });
    } catch (const std::exception& e) {
        logger().debug(QStringLiteral("USSD release: ") + base::exception_text(e));
        if (raise_errors)
            throw UssdError(base::exception_text(e));
    }
}

}  // namespace parlune::ussd
