#pragma once
// The outcome of a top-up decided from the operator's USSD screens and SMS, and the later settlement
// of top-ups left open (pending SMS, review by balance read). Pure functions: any thread, no lock.
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>
#include <QtGlobal>
#include <array>
#include <optional>

namespace parlune::vantro {

// Outcome statuses (no outcome yet = an absent Outcome).
enum class Status : quint8 { Success, Failed, Review, PendingSms };

// In their order: success, failed, review, pending_sms.
inline constexpr std::array<Status, 4> STATUSES{Status::Success, Status::Failed, Status::Review,
                                                Status::PendingSms};

// Each status as the history stores it and the messages and styles name it ("outcome.<text>").
inline const QString OUTCOME_SUCCESS = QStringLiteral("success");
inline const QString OUTCOME_FAILED = QStringLiteral("failed");
inline const QString OUTCOME_REVIEW = QStringLiteral("review");
inline const QString OUTCOME_PENDING_SMS = QStringLiteral("pending_sms");

// The text of a status: one of the four above.
const QString& status_text(Status status);
// The status a text names exactly; none for the empty text and for any other text.
std::optional<Status> status_of(QStringView text);

// Reason codes, shown through "outcome.reason." + code.
inline const QString REASON_OPERATOR_REJECTED = QStringLiteral("operator_rejected");
inline const QString REASON_SMS_CONFIRMED = QStringLiteral("sms_confirmed");
inline const QString REASON_SMS_FAILED = QStringLiteral("sms_failed");
inline const QString REASON_OFFER_DELIVERED = QStringLiteral("offer_delivered");
inline const QString REASON_SMS_EXPECTED = QStringLiteral("sms_expected");
inline const QString REASON_OPERATOR_SUCCESS = QStringLiteral("operator_success");
inline const QString REASON_NO_CLEAR_SUCCESS = QStringLiteral("no_clear_success");
inline const QString REASON_NO_RESPONSE = QStringLiteral("no_response");
inline const QString REASON_NO_SMS = QStringLiteral("no_sms");
inline const QString REASON_BALANCE_CHECK = QStringLiteral("balance_check");
inline const QString REASON_MANUAL = QStringLiteral("manual");
inline const QString REASON_INTERRUPTED = QStringLiteral("interrupted");

// The outcome of a top-up.
struct Outcome {
    Status status;
    QString reason;  // reason code

    bool operator==(const Outcome&) const = default;
};

// One received text, in the order received.
struct Reply {
    QString text;              // a USSD screen or the body of an SMS
    QString source;            // "sms" for an SMS; anything else is a USSD screen ("ussd")
    bool interactive = false;  // the screen is a menu or an input prompt

    bool operator==(const Reply&) const = default;
};

// True when `pattern` is non-empty, valid and found in `text`, ignoring case, `.` matching line breaks.
bool _search(const QString& pattern, QStringView text);

// Whether an SMS confirms the top-up: the operator's confirmation pattern (or its success pattern
// when it has none) is found, the number is mentioned when it is non-empty, and the amount when it is
// given (0 included). False for an operator without profile (an empty name included).
bool confirmation_matches(QStringView operator_name, QStringView text, const QString& number,
                          std::optional<qint64> amount);

// The outcome once it is certain, else none. Ordered rules over the non-empty replies: a refusal on
// any USSD screen; a confirmation SMS; a failure SMS; then only the last USSD screen, when it is not
// interactive: offer delivered (offer top-ups), the operator's success (pending_sms for operators
// whose result comes by SMS). `offer` is true for every top-up that is not a transfer.
std::optional<Outcome> classify(QStringView operator_name, const QList<Reply>& replies,
                                const QString& number = QString(),
                                std::optional<qint64> amount = std::nullopt, bool offer = false);

// The outcome at the end of a dialogue: `live` unchanged when present, else review with
// "no_clear_success" (some reply text received) or "no_response".
Outcome finalize(const std::optional<Outcome>& live, bool responded);

// Settles a pending_sms top-up from the modem's inbox (maps with "Date" and "Content"; missing keys
// read as empty). Messages dated at or after `after` (text comparison) are read oldest first: a
// confirmation anywhere wins (success, sms_confirmed), else a failure SMS (review, sms_failed).
std::optional<Outcome> match_pending_sms(QStringView operator_name, const QList<QVariantMap>& messages,
                                         const QString& number, std::optional<qint64> amount,
                                         const QString& after);

// One review top-up of a SIM: what it takes from the SIM when it goes through, and whether the
// expected balance already counts it.
struct ReviewPair {
    qint64 debit = 0;
    bool counted = false;

    bool operator==(const ReviewPair&) const = default;
};

// The only combination of "went through" (true) / "did not" (false), one flag per pair in order,
// that explains exactly `gap` (balance read minus expected balance). None for no pairs, more pairs
// than `limit`, no match, or a second match.
std::optional<QList<bool>> match_reviews(qint64 gap, const QList<ReviewPair>& reviews, int limit = 8);

}  // namespace parlune::vantro
