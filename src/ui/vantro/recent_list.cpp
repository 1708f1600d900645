#include "ui/vantro/recent_list.h"

#include "base/text.h"
#include "i18n/strings.h"
#include "storage/history.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"
#include "ui/vantro/blocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::vantro {

using namespace Qt::Literals::StringLiterals;

namespace {

QFrame* recent_row(const storage::SessionRow& row) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("card"));
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(14, 10, 14, 10);
    line->addWidget(kit::operator_logo(row.op, 30));
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    QString number = kit::fmt_number(row.target_number);
    if (number.isEmpty())
        number = row.initial_code;
    // Stored text inside the program's own markup: escaped.
    auto* first = kit::label(QStringLiteral("<span style='font-size:18px; font-weight:800'>") +
                             base::html_escape(number) + QStringLiteral("</span>"));
    first->setTextFormat(Qt::RichText);
    col->addWidget(first);
    const QString when = row.started_at.mid(8, 2) + u'/' + row.started_at.mid(5, 2) + u' ' +
                         row.started_at.mid(11, 5) + QStringLiteral(" \u00b7 ") + row.op;
    col->addWidget(kit::plain_label(when, QStringLiteral("small")));
    line->addLayout(col, 1);
    auto* amount = kit::label(QStringLiteral("<b style='font-size:16px'>") + kit::fmt_da(row.amount_da) +
                              QStringLiteral("</b>"));
    amount->setTextFormat(Qt::RichText);
    line->addWidget(amount);
    line->addWidget(kit::status_pill(row.outcome));
    return frame;
}

}  // namespace

RecentList::RecentList(storage::HistoryStore& history) : history_(history) {
    QVBoxLayout* layout = make_card(this);
    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(i18n::tr("rc.recent"), QStringLiteral("rcH2")));
    head->addStretch(1);
    layout->addLayout(head);
    rows_ = new QVBoxLayout;
    rows_->setObjectName(QStringLiteral("recentRows"));
    rows_->setSpacing(8);
    layout->addLayout(rows_);
    setStyleSheet(u"QFrame#rcCard { background: "_s + QString(theme::BG) + u"; border: 1px solid "_s +
                  QString(theme::LINE) +
                  u"; border-radius: 16px; }\nQLabel#rcH2 { font-size: 22px; font-weight: 800; }\n"_s);
}

void RecentList::reload() {
    kit::clear_layout(rows_);
    storage::SessionFilter filter;
    filter.recharges_only = true;
    const QList<storage::SessionRow> rows = history_.list_sessions(std::nullopt, 6, filter);
    for (const storage::SessionRow& row : rows)
        rows_->addWidget(recent_row(row));
    if (rows.isEmpty())
        rows_->addWidget(kit::label(i18n::tr("rc.recent.none"), QStringLiteral("small")));
    setVisible(true);
}

}  // namespace parlune::ui::vantro
