#include "ui/vantro/vantro_page.h"

#include "app/config.h"
#include "base/guard.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/vantro/blocks.h"
#include "ui/vantro/proof.h"
#include "ui/vantro/recent_list.h"
#include "ui/vantro/result_view.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/vantro/vantro_form.h"
#include "ussd/session.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

namespace parlune::ui::vantro {

namespace vr = parlune::vantro;
using kit::ltr;

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.vantro"));
    return logger;
}

}  // namespace

VantroPage::VantroPage(const page_api::PageDeps& deps, page_api::EmbeddedSessionMaker make_panel,
                       QWidget* parent)
    : page_api::Page(parent), deps_(deps), make_panel_(std::move(make_panel)) {
    if (!make_panel_)
        throw std::invalid_argument("the top-up page needs its session screen");
    stack_ = new QStackedLayout(this);
    stack_->setObjectName(QStringLiteral("vantroStack"));
    stack_->addWidget(build_form_view());
    reload_recent();
}

// The session screen is made when first needed: the first paint of the window does not wait for it.
page_api::SessionView* VantroPage::panel() {
    if (panel_)
        return panel_;
    panel_ = make_panel_(deps_);
    if (panel_ == nullptr)
        throw std::invalid_argument("the top-up page needs its session screen");
    stack_->addWidget(build_session_view());
    if (infos_)
        panel_->set_modems(*infos_);
    return panel_;
}

// The form and the last top-ups, each in a card no wider than CARD_WIDTH, at the top of a scrolling column;
// under it, docked while the form is too tall for the view, the form's main button.
QWidget* VantroPage::build_form_view() {
    // Built top-down: each widget is made with its final parent.
    auto* view = new QWidget(this);
    auto* view_col = new QVBoxLayout(view);
    view_col->setContentsMargins(0, 0, 0, 0);
    view_col->setSpacing(0);
    auto* scroll = new QScrollArea(view);
    form_scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    view_col->addWidget(scroll, 1);
    auto* host = new QWidget(scroll->viewport());
    host->setObjectName(QStringLiteral("scrollHost"));
    auto* root = new QVBoxLayout(host);
    root->setContentsMargins(24, 28, 24, 28);
    root->setSpacing(18);
    scroll->setWidget(host);

    QWidget* form_row = centered_row(host);
    root->addWidget(form_row);
    form_ = new VantroForm(deps_, form_row);
    place_centered(form_row, form_);
    QWidget* recent_row = centered_row(host);
    root->addWidget(recent_row);
    recent_ = new RecentList(deps_.history, recent_row);
    place_centered(recent_row, recent_);
    root->addStretch(1);

    // The dock: a strip of the card's width and inner margins, on the page's background.
    dock_ = centered_row(view);
    dock_->setObjectName(QStringLiteral("rcDock"));
    auto* dock_inner = new QWidget(dock_);
    dock_layout_ = new QVBoxLayout(dock_inner);
    dock_layout_->setContentsMargins(24 + 24, 12, 24 + 24, 16);
    place_centered(dock_, dock_inner);
    dock_inner->setMaximumWidth(CARD_WIDTH + 2 * 24);
    dock_->hide();
    view_col->addWidget(dock_);

    connect(form_, &VantroForm::go_clicked, this, [this] { on_go(); });
    scroll->viewport()->installEventFilter(this);
    form_->installEventFilter(this);
    return view;
}

bool VantroPage::eventFilter(QObject* watched, QEvent* event) {
    const bool view = form_scroll_ && watched == form_scroll_->viewport() && event->type() == QEvent::Resize;
    const bool form = watched == form_ && event->type() == QEvent::LayoutRequest;
    if ((view || form) && !placing_)
        base::guarded(log(), QStringLiteral("Bouton du formulaire"), [&] { place_action_block(); });
    return page_api::Page::eventFilter(watched, event);
}

void VantroPage::place_action_block() {
    // A page not on screen has no height yet: it is placed when shown.
    if (!form_scroll_->isVisible())
        return;
    QWidget* block = form_->action_block();
    const bool docked = block->parentWidget() != form_;
    const auto height_of = [](const QWidget* w) {
        return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
    };
    // The column's top margin and the card down to its button, as when the block is in the card.
    const int card = height_of(form_) + (docked ? form_->layout()->spacing() + height_of(block) : 0);
    const int column = form_scroll_->height() + (docked ? dock_->height() : 0);
    const bool dock = 28 + card > column;
    if (dock == docked)
        return;
    placing_ = true;
    if (dock) {
        dock_layout_->addWidget(block);
        dock_->show();
    } else {
        form_->take_back_action_block();
        dock_->hide();
    }
    placing_ = false;
}

// The dialogue's title with the button for a new top-up, the result, and the embedded session screen.
QWidget* VantroPage::build_session_view() {
    auto* view = new QWidget;
    auto* root = new QVBoxLayout(view);
    root->setContentsMargins(24, 18, 24, 12);

    auto* top = new QHBoxLayout;
    session_title_ = kit::plain_label(QString(), QStringLiteral("sessionTitle"));
    top->addWidget(session_title_, 1);
    back_ = new QPushButton(i18n::tr("rc.again"));
    back_->setObjectName(QStringLiteral("primary"));
    back_->setProperty("part", QStringLiteral("newTopUp"));
    back_->setCursor(Qt::PointingHandCursor);
    top->addWidget(back_);
    root->addLayout(top);

    result_ = new ResultView(view);
    root->addWidget(result_);
    root->addWidget(panel_, 1);

    connect(back_, &QPushButton::clicked, this,
            [this] { base::guarded(log(), QStringLiteral("Nouvelle recharge"), [&] { new_recharge(); }); });
    connect(panel_, &page_api::SessionView::history_changed, this, &page_api::Page::changed);
    connect(panel_, &page_api::SessionView::state_changed, this, [this] {
        base::guarded(log(), QStringLiteral("État de la session"), [&] { on_session_state(); });
    });
    return view;
}

// ---- Main window calls --------------------------------------------------------------------------

void VantroPage::set_modems(const page_api::ModemInfos& infos) {
    infos_ = infos;
    if (panel_)
        panel_->set_modems(infos);
    form_->set_modems(infos);
}

void VantroPage::refresh(page_api::Refresh why, bool visible) {
    using page_api::Refresh;
    if (why == Refresh::Shown) {
        reload_recent();
        return;
    }
    if (why == Refresh::DataChanged || why == Refresh::SettingsChanged) {
        render_session();
        render_result();
    }
    if (visible) {
        reload_recent();
        refresh_modems();
    }
}

void VantroPage::reload_recent() {
    recent_->reload();
}

void VantroPage::render_session() {
    if (panel_)
        panel_->render();
}

void VantroPage::render_result() {
    if (panel_)
        result_->render(panel_->current_session(), deps_.history);
}

void VantroPage::refresh_modems() {
    form_->refresh_modems();
}

void VantroPage::shutdown() {
    if (panel_)
        panel_->shutdown();
}

// ---- Checks and send ----------------------------------------------------------------------------

void VantroPage::on_go() {
    base::guarded(log(), QStringLiteral("Envoi de la recharge"), [&] { go(); });
}

void VantroPage::go() {
    form_->show_error(QString());
    const std::optional<TopUp> top_up = take_top_up();
    if (!top_up)
        return;
    const QPointer<VantroPage> alive(this);
    const std::optional<page_api::UserConfirmed> proof = confirmed(*top_up);
    if (!alive || !proof)
        return;
    if (store_pin(*top_up))
        hand_over(*top_up, *proof);
}

std::optional<VantroPage::TopUp> VantroPage::take_top_up() {
    if (!form_->method() || !form_->operator_name()) {
        form_->show_code_error(QStringLiteral("vantro.err.method"));
        return std::nullopt;
    }
    form_->refresh_modems();
    const std::optional<modem::ModemInfo> info = form_->selected_info();
    if (!info) {
        // The SIM is chosen from the number's operator and the type and amount.
        form_->show_error(form_->route_refusal(), VantroForm::NumberInput | VantroForm::ChoiceInput);
        return std::nullopt;
    }
    TopUp top_up;
    try {
        top_up.built = form_->build();
    } catch (const vr::CodeError& e) {
        form_->show_code_error(e.key());
        return std::nullopt;
    }
    // Everything the send uses is taken now: the ticket's event loop may redraw the form behind it.
    top_up.method = *form_->method();
    top_up.op = *form_->operator_name();
    top_up.amount = form_->amount();
    top_up.pin = form_->pin();
    top_up.remember = form_->remember_pin();
    top_up.info = *info;
    const modem::DevicePtr device = deps_.manager.get(info->device_id);
    if (!device || device->session_active() || (panel_ && panel_->session_active())) {
        form_->show_error(i18n::tr("vantro.err.busy"));
        return std::nullopt;
    }
    top_up.number = vr::normalize_number(form_->number()).value_or(QString());
    return top_up;
}

std::optional<page_api::UserConfirmed> VantroPage::confirmed(const TopUp& top_up) {
    if (top_up.method.spends_money())
        return confirm(top_up);
    return ProofIssuer::without_ticket(top_up.method);
}

// The ticket: the proof of an accepted ticket, or none when the user did not confirm.
std::optional<page_api::UserConfirmed> VantroPage::confirm(const TopUp& top_up) {
    const std::optional<storage::SimRow> sim = deps_.sims.get(top_up.info.device_id);
    // The SIM's number (or the modem's id) is an island: after a name that ends in Arabic, it would
    // otherwise be read backwards.
    const QString modem_text =
        top_up.info.operator_name + QStringLiteral(" \u00b7 ") +
        kit::island(sim && !sim->phone_number.isEmpty() ? kit::fmt_number(sim->phone_number)
                                                        : top_up.info.device_id);
    QString type = i18n::tr(QStringLiteral("vantro.method.") + top_up.method.key);
    if (!form_->offer_label().isEmpty())
        type += QStringLiteral(" \u00b7 ") + form_->offer_label();
    const QList<TicketRow> rows{
        {i18n::tr("rc.l.number"), kit::fmt_number(top_up.number), QStringLiteral("ticketNumber")},
        {i18n::tr("rc.l.operator"), top_up.op, QString()},
        {i18n::tr("rc.l.type"), type, QString()},
        {i18n::tr("rc.l.modem"), modem_text, QString()},
        {i18n::tr("rc.l.code"), ltr(top_up.built.display), QString()},
    };
    const QString total =
        top_up.amount ? i18n::tr("rc.amount", {{QStringLiteral("n"), kit::fmt_da(top_up.amount, false)}})
                      : QStringLiteral("\u2014");
    const QPointer<TicketDialog> dialog = new TicketDialog(this, rows, total, form_->accent());
    deps_.prompts.run_dialog(*dialog);
    if (!dialog)
        return std::nullopt;
    const std::optional<page_api::UserConfirmed> proof = ProofIssuer::from_ticket(*dialog);
    delete dialog.data();
    return proof;
}

// The PIN as the user chose (stored protected, or removed); false, with the reason shown, when it failed.
bool VantroPage::store_pin(const TopUp& top_up) {
    try {
        deps_.settings.set_pin(top_up.info.device_id, top_up.remember ? top_up.pin : QString());
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("PIN du modem %1 non protégé, rien n'est envoyé: %2")
                          .arg(top_up.info.device_id, base::exception_text(e)));
        form_->show_error(i18n::tr("vantro.err.pin_protect"));
        return false;
    }
    try {
        deps_.settings.save();
    } catch (const std::exception& e) {
        log().warning(
            QStringLiteral("Réglages non enregistrés, rien n'est envoyé: %1").arg(base::exception_text(e)));
        form_->show_error(i18n::tr("vantro.err.settings_write"));
        return false;
    }
    return true;
}

// Hands the code to the session screen and shows it; false, with the reason shown, when it refused.
bool VantroPage::hand_over(const TopUp& top_up, page_api::UserConfirmed proof) {
    QStringList secrets;
    if (!top_up.pin.isEmpty())
        secrets << top_up.pin;
    ussd::SessionMeta meta;
    meta.kind = top_up.method.kind;
    meta.method = top_up.method.key;
    meta.operator_name = top_up.op;
    meta.number = top_up.method.needs_number() ? top_up.number : QString();
    meta.amount = top_up.amount;
    if (!panel()->start_preset(top_up.info.device_id, top_up.built.code, top_up.built.display, secrets, meta,
                               proof)) {
        form_->show_error(i18n::tr("vantro.err.busy"));
        return false;
    }
    const QString shown_number = kit::fmt_number(top_up.number);
    session_title_->setText(
        i18n::tr("vantro.session.title",
                 {{QStringLiteral("method"), i18n::tr(QStringLiteral("vantro.method.") + top_up.method.key)},
                  {QStringLiteral("number"), shown_number.isEmpty() ? top_up.op : ltr(shown_number)}}));
    back_->setEnabled(false);
    result_->hide();
    stack_->setCurrentIndex(1);
    return true;
}

// ---- Session view -------------------------------------------------------------------------------

void VantroPage::on_session_state() {
    back_->setEnabled(!panel_->session_active());
    render_result();
}

void VantroPage::new_recharge() {
    stack_->setCurrentIndex(0);
    reload_recent();
}

}  // namespace parlune::ui::vantro
