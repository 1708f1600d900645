/*
 * Shows how a dialogue ended as a badge, a title and a line of text. render() asks outcome_of() to
 * reduce the session and the history to one status, then derives the colour, the badge and the
 * translation keys from it. An empty status hides the whole frame. The view keeps no outcome
 * between calls, so it must be rendered again when the session or its stored row changes.
 */
#include "ui/vantro/result_view.h"

#include "i18n/strings.h"
#include "storage/history.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ussd/session.h"
#include "vantro/outcome.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::vantro {

namespace vr = parlune::vantro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A status not listed here, such as one added later, gets the muted colour.
QString badge_colour(const QString& status) {
    if (status == vr::OUTCOME_SUCCESS)
        return theme::GO;
    if (status == vr::OUTCOME_FAILED)
        return theme::ERR;
    if (status == vr::OUTCOME_REVIEW)
        return theme::AMBER;
    if (status == vr::OUTCOME_PENDING_SMS)
        return theme::INFO;
    if (status == QLatin1String("balance"))
        return theme::TEXT;
    return theme::MUTED;
}

struct Outcome {
    QString status;  // an outcome, "balance", or empty while nothing is decided
    QString reason;
    std::optional<qint64> balance;
    bool unrecorded = false;  // the operator's reply came, the history could not keep it or its outcome
};

// The order of the cases decides: a balance that was read comes first, then a top-up that could
// not be recorded, then the ordinary outcome. If none applies, the status stays empty.
Outcome outcome_of(const std::shared_ptr<ussd::UssdSession>& session, storage::HistoryStore& history) {
    Outcome out;
    if (!session)
        return out;
    // One copy under the dialogue's lock: a worker may be writing it.
    const ussd::SessionSnapshot snap = session->snapshot();
    if (snap.balance_da) {
        out.status = QStringLiteral("balance");
        out.balance = snap.balance_da;
    } else if (snap.record_failed && snap.is_recharge()) {
        // The stored row is behind: what the dialogue holds, else nothing decided yet.
        out.status = vr::status_text(snap.outcome ? snap.outcome->status : vr::Status::Review);
        // render() shows the unrecorded notice in place of this reason. Without an outcome in the
        // dialogue the status is Review, so the view still appears.
        out.reason = snap.outcome ? snap.outcome->reason : QString();
        out.unrecorded = true;
    } else if (snap.outcome) {
        // Starts from the dialogue's outcome and gives way to the stored one only if the row
        // exists and has an outcome; otherwise the dialogue's stays.
        vr::Outcome shown = *snap.outcome;
        if (snap.history_id) {
            // Runs in the caller's thread, at each render of an outcome that has a history id.
            const std::optional<storage::SessionRow> row = history.get_session(*snap.history_id);
            if (row && row->outcome)
                shown = *row->outcome;
        }
        out.status = vr::status_text(shown.status);
        out.reason = shown.reason;
    }
    return out;
}

}  // namespace

ResultView::ResultView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("rcResult"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(16);
    badge_ = new QLabel;
    badge_->setObjectName(QStringLiteral("rcBadge"));
    badge_->setFixedSize(72, 72);
    badge_->setAlignment(Qt::AlignCenter);
    row->addWidget(badge_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = kit::plain_label(QString(), QStringLiteral("rcResultTitle"));
    sub_ = kit::plain_label(QString(), QStringLiteral("muted"), {.wrap = true});
    texts->addWidget(title_);
    texts->addWidget(sub_);
    row->addLayout(texts, 1);
    // Starts hidden, with empty labels, until render() has something to show.
    hide();
}

void ResultView::render(const std::shared_ptr<ussd::UssdSession>& session, storage::HistoryStore& history) {
    const Outcome outcome = outcome_of(session, history);
    if (outcome.status.isEmpty()) {
        hide();
        return;
    }
    // The badge is drawn at 72, the fixed size the constructor gives its label; the two must
    // change together.
    badge_->setPixmap(theme::result_badge(outcome.status, QColor(badge_colour(outcome.status)), 72));
    setStyleSheet(u"QFrame#rcResult { background: "_s + QString(theme::BG) + u"; border: 1px solid "_s +
                  QString(theme::LINE) +
                  u"; border-radius: 16px; }QLabel#rcResultTitle { font-size: 24px; font-weight: 800; }"_s);
    if (outcome.status == QLatin1String("balance")) {
        title_->setText(i18n::tr("outcome.banner.balance",
                                 {{QStringLiteral("amount"), kit::fmt_da(outcome.balance, false)}}));
        sub_->clear();
    } else {
        // The status is the end of the key, so each new status needs its own "rc.result." text.
        title_->setText(i18n::tr(QStringLiteral("rc.result.") + outcome.status));
        // The reason is a key as well, not text to show: it selects an "outcome.reason." entry.
        sub_->setText(outcome.unrecorded ? i18n::tr("outcome.unrecorded")
                                         : i18n::tr(QStringLiteral("outcome.reason.") + outcome.reason));
    }
    show();
}

}  // namespace parlune::ui::vantro
