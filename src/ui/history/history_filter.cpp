/*
 * Gives a filter of the history query its key, and the translated chip text found under that key,
 * with "all" replacing the empty key.
 */
#include "ui/history/history_filter.h"

#include "i18n/strings.h"

namespace parlune::ui::history {

QString filter_key(Show show) {
    if (show == Show::OtherSessions)
        return QStringLiteral("sessions");
    const auto status = storage::status_shown(show);
    return status ? parlune::vantro::status_text(*status) : QString();
}

QString filter_text(Show show) {
    const QString key = filter_key(show);
    return i18n::tr(QStringLiteral("history.filter.") + (key.isEmpty() ? QStringLiteral("all") : key));
}

}  // namespace parlune::ui::history
