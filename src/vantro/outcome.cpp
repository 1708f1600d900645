/*
 * Turns operator replies, inbox messages and balance differences into the result of a top-up.
 * During a dialogue, classify applies its rules in a fixed order and returns nothing while the
 * result is open; finalize then supplies a review outcome for such a case. A result that was left
 * waiting for an SMS goes through match_pending_sms, which shares confirmation_matches and the
 * failure pattern with classify. match_reviews reads no text and works from amounts alone.
 * Patterns are run through the per-thread cache, so no call depends on an earlier one.
 */
#include "vantro/outcome.h"

#include <algorithm>

#include "vantro/operators.h"
#include "vantro/patterns.h"

namespace parlune::vantro {

namespace {

const QString kSms = QStringLiteral("sms");

}  // namespace

const QString& status_text(Status status) {
    switch (status) {
        case Status::Success:
            return OUTCOME_SUCCESS;
        case Status::Failed:
            return OUTCOME_FAILED;
        case Status::Review:
            return OUTCOME_REVIEW;
        case Status::PendingSms:
            break;
    }
    // PendingSms leaves the switch to land here, so every path returns a reference to a lasting
    // constant.
    return OUTCOME_PENDING_SMS;
}

std::optional<Status> status_of(QStringView text) {
    for (const Status status : STATUSES)
        if (text == status_text(status))
            return status;
    return std::nullopt;
}

bool _search(const QString& pattern, QStringView text) {
    // An empty regular expression matches every text, so without this test an operator with no
    // failure pattern would have each screen read as a refusal.
    if (pattern.isEmpty())
        return false;
    // The cached reference is used at once, because a later call on this thread may clear or
    // regrow the cache.
    return detail::cached(pattern, detail::kFolded).match(text).hasMatch();
}

bool confirmation_matches(QStringView operator_name, QStringView text, const QString& number,
                          std::optional<qint64> amount) {
    const OperatorProfile* profile = find_profile(operator_name);
    if (!profile)
        return false;
    // When both patterns are empty, the search below fails and the SMS confirms nothing.
    const QString& pattern =
        profile->confirmation_sms.isEmpty() ? profile->success : profile->confirmation_sms;
    if (!_search(pattern, text))
        return false;
    if (!number.isEmpty() && !mentions_number(text, number))
        return false;
    if (!amount)
        return true;
    return mentions_amount(text, *amount);
}

std::optional<Outcome> classify(QStringView operator_name, const QList<Reply>& replies, const QString& number,
                                std::optional<qint64> amount, bool offer) {
    // Dropping empty replies keeps a blank final screen from hiding the one before it: a success
    // screen followed by "" is still judged on the success screen.
    QList<Reply> kept;
    for (const Reply& reply : replies) {
        if (!reply.text.isEmpty())
            kept << reply;
    }
    const OperatorProfile* profile = find_profile(operator_name);
    if (!profile || kept.isEmpty())
        return std::nullopt;

    // A clear refusal on any screen wins over everything else.
    for (const Reply& reply : kept) {
        if (reply.source != kSms && _search(profile->failure, reply.text))
            return Outcome{Status::Failed, REASON_OPERATOR_REJECTED};
    }
    // This loop finishes before failure texts are looked at, so a confirmation wins even when it
    // came after a failure SMS.
    for (const Reply& reply : kept) {
        if (reply.source == kSms && confirmation_matches(operator_name, reply.text, number, amount))
            return Outcome{Status::Success, REASON_SMS_CONFIRMED};
    }
    // Neither number nor amount is compared here, so a match does not tie the text to this top-up;
    // the outcome is Review, not Failed.
    for (const Reply& reply : kept) {
        if (reply.source == kSms && _search(FAILURE_SMS, reply.text))
            return Outcome{Status::Review, REASON_SMS_FAILED};
    }

    // Success counts only on the last screen, and never on a menu or prompt.
    const Reply* last_screen = nullptr;
    // Points into kept, which must stay unchanged from here on. SMS replies are skipped, so one
    // arriving last does not replace the final screen.
    for (const Reply& reply : kept) {
        if (reply.source != kSms)
            last_screen = &reply;
    }
    if (!last_screen || last_screen->interactive)
        return std::nullopt;
    // Tested before the operator's own success pattern, so a delivered offer is final even for an
    // operator with async_sms set.
    if (offer && _search(OFFER_DELIVERED, last_screen->text))
        return Outcome{Status::Success, REASON_OFFER_DELIVERED};
    if (_search(profile->success, last_screen->text)) {
        if (profile->async_sms)
            return Outcome{Status::PendingSms, REASON_SMS_EXPECTED};
        return Outcome{Status::Success, REASON_OPERATOR_SUCCESS};
    }
    return std::nullopt;
}

Outcome finalize(const std::optional<Outcome>& live, bool responded) {
    if (live)
        return *live;
    return Outcome{Status::Review, responded ? REASON_NO_CLEAR_SUCCESS : REASON_NO_RESPONSE};
}

std::optional<Outcome> match_pending_sms(QStringView operator_name, const QList<QVariantMap>& messages,
                                         const QString& number, std::optional<qint64> amount,
                                         const QString& after) {
    struct Sms {
        QString date;
        QString content;
    };
    QList<Sms> kept;
    for (const QVariantMap& message : messages) {
        // A message without a date has an empty stamp, which sorts below any non-empty bound and
        // is dropped.
        Sms sms{message.value(QStringLiteral("Date")).toString(),
                message.value(QStringLiteral("Content")).toString()};
        // Fixed-width stamps: text order is time order, and the bound itself is included.
        if (detail::cp_compare(sms.date, after) >= 0)
            kept << sms;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Sms& a, const Sms& b) { return detail::cp_compare(a.date, b.date) < 0; });
    for (const Sms& sms : std::as_const(kept)) {
        if (confirmation_matches(operator_name, sms.content, number, amount))
            return Outcome{Status::Success, REASON_SMS_CONFIRMED};
    }
    for (const Sms& sms : std::as_const(kept)) {
        if (_search(FAILURE_SMS, sms.content))
            return Outcome{Status::Review, REASON_SMS_FAILED};
    }
    return std::nullopt;
}

std::optional<QList<bool>> match_reviews(qint64 gap, const QList<ReviewPair>& reviews, int limit) {
    const qsizetype n = reviews.size();
    // Beyond 62 pairs the combinations no longer fit a counter; no limit that large is workable anyway.
    if (n == 0 || n > limit || n > 62)
        return std::nullopt;
    std::optional<quint64> found;
    const quint64 combinations = quint64(1) << n;
    for (quint64 c = 0; c < combinations; ++c) {
        // How far the balance would differ from the expected one under this combination. With
        // pairs {500, not counted} and {200, counted}, the four values of c give 200, -300, 0 and
        // -500, so a gap of -300 yields {true, false}.
        qint64 predicted = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const bool through = (c >> i) & 1u;
            const ReviewPair& pair = reviews[i];
            // A pair matters only when the guess disagrees with the expected balance: an uncounted
            // debit that went through lowers it, a counted one that did not gives it back.
            if (through && !pair.counted)
                predicted -= pair.debit;
            else if (!through && pair.counted)
                predicted += pair.debit;
        }
        if (predicted != gap)
            continue;
        // Two uncounted debits of 500 with a gap of -500 end here, since either could be the one
        // that went through. A debit of 0 has the same effect, as both its flags predict the same
        // balance.
        if (found)
            return std::nullopt;  // two explanations: nothing can be settled
        found = c;
    }
    if (!found)
        return std::nullopt;
    QList<bool> flags;
    flags.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        flags << bool((*found >> i) & 1u);
    return flags;
}

}  // namespace parlune::vantro
