#include "ui/session/session_panel.h"

#include "app/config.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "monitor/book.h"
#include "ui/kit/format.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/session/choice_button.h"
#include "ui/session/choice_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace parlune::ui::session {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.session"));
    return logger;
}

// Characters of outside text in one line of the steps list.
constexpr qsizetype kStepLineMax = 300;
// Characters of an SMS date shown ("2024-05-01 10:00:04" is 19).
constexpr qsizetype kSmsDateMax = 40;

QLabel* text_label(QWidget* parent, const QString& name, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    label->setWordWrap(wrap);
    return label;
}

// Its first 80 code points, which lie in its first 160 UTF-16 units: a reply of megabytes is not split
// whole at every render.
QString first_line(const QString& text) {
    const QStringList lines = base::split_lines(QStringView(text).left(161));
    return lines.isEmpty() ? QString() : base::cp_left(lines.first(), 80);
}

// From this width, and below this height, the reply and the choices stand side by side.
constexpr int kTwoColumnsMinWidth = 680;
constexpr int kTwoColumnsBelowHeight = 880;

// The reply box's height: at least this, at most enough for five lines of an Arabic reply.
constexpr int kReplyMinHeight = 90;
constexpr int kReplyMaxHeight = 160;

// The modem's reply, as high as its text within those bounds: a reply that fits shows whole, without a
// scroll handle; a longer one scrolls.
class ReplyBox final : public QPlainTextEdit {
public:
    explicit ReplyBox(QWidget* parent) : QPlainTextEdit(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {QPlainTextEdit::sizeHint().width(),
                std::clamp(text_height(), kReplyMinHeight, kReplyMaxHeight)};
    }
    QSize minimumSizeHint() const override {
        return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()};
    }
    // After the text changed: the box takes the height of the new text.
    void fit() { updateGeometry(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        // Another width wraps the lines otherwise.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }

private:
    // The frame and padding around the text, the document's margins and the lines as laid out for the
    // present width; once past the top bound, the rest does not matter.
    int text_height() const {
        const int chrome = viewport()->height() > 0 ? height() - viewport()->height()
                                                    : contentsMargins().top() + contentsMargins().bottom();
        // One pixel more than the top margin: the box scrolls when its text is not one pixel short of it.
        qreal h = chrome + document()->documentMargin() + 1;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        for (QTextBlock b = document()->begin(); b.isValid() && h <= kReplyMaxHeight; b = b.next())
            h += layout->blockBoundingRect(b).height();
        return int(std::ceil(h));
    }
};

}  // namespace

SessionPanel::SessionPanel(modem::ModemManager& manager, app::Settings& settings,
                           storage::HistoryStore& history, kit::Prompts& prompts, bool embedded,
                           ussd::SimBookApi* book, QWidget* parent)
    : page_api::SessionView(parent), settings_(settings), embedded_(embedded), prompts_(prompts) {
    desk_ = new DialogueDesk(manager, settings, history, book, this);
    desk_->setObjectName(QStringLiteral("dialogueDesk"));
    build();
    connect(desk_, &DialogueDesk::changed, this,
            [this] { base::guarded(log(), QStringLiteral("render"), [&] { render(); }); });
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this,
            [this] { base::guarded(log(), QStringLiteral("tick"), [&] { tick(); }); });
    timer_->start();
}

// The desk goes first, while the screen its futures are bound to still stands whole: the ones still
// pending are cancelled, so their continuations run nothing.
SessionPanel::~SessionPanel() {
    delete desk_;
}

// ---- Layout -------------------------------------------------------------------------------------

void SessionPanel::build() {
    w_.stack = new QStackedLayout(this);
    w_.stack->setObjectName(QStringLiteral("sessionStack"));
    auto* placeholder = new QLabel(i18n::tr("session.no_modem"), this);
    placeholder->setObjectName(QStringLiteral("muted"));
    placeholder->setAlignment(Qt::AlignCenter);
    w_.stack->addWidget(placeholder);
    // Below the height its parts need, the page scrolls as a whole instead of squeezing them.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sessionScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w_.stack->addWidget(scroll);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("scrollHost"));
    scroll->setWidget(page);  // before it is filled: its parts are made where they stay
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);

    // Model and network name come from the modem: escaped inside the bold title.
    w_.modem_label = new QLabel(page);
    w_.modem_label->setObjectName(QStringLiteral("modemTitle"));
    w_.modem_label->setTextFormat(Qt::RichText);
    w_.modem_label->setStyleSheet(QStringLiteral("font-size: 16px;"));
    root->addWidget(w_.modem_label);

    QWidget* code_box = build_code_row(page);
    root->addWidget(code_box);
    code_box->setVisible(!embedded_);
    reload_favorites();

    w_.state = text_label(page, QStringLiteral("statusBar"), false);
    root->addWidget(w_.state);
    w_.error = text_label(page, QStringLiteral("error"), true);
    w_.error->hide();
    root->addWidget(w_.error);
    w_.banner = text_label(page, QStringLiteral("banner"), true);
    w_.banner->hide();
    root->addWidget(w_.banner);

    w_.body = new QGridLayout;
    w_.body->setHorizontalSpacing(12);
    w_.body->setVerticalSpacing(8);
    root->addLayout(w_.body, 1);
    w_.reply_box = build_reply_box(page);
    w_.choices_box = build_choices_box(page);
    w_.preview = text_label(page, QStringLiteral("preview"), false);
    w_.input_box = build_input_row(page);
    w_.steps_box = build_steps_box(page);
    arrange(false);
}

// One column, as the screen is described, while the panel is high enough for it; beside each other once it
// is wide but low (a laptop's 768 px): the reply with the steps under it, and the choices, which take the
// column's whole height, so that a menu and its reply show whole.
void SessionPanel::arrange(bool two_columns) {
    if (two_columns_ == two_columns)
        return;
    two_columns_ = two_columns;
    QGridLayout* g = w_.body;
    for (QWidget* w : std::initializer_list<QWidget*>{w_.reply_box, w_.choices_box, w_.preview, w_.input_box,
                                                      w_.steps_box})
        g->removeWidget(w);
    for (int r = 0; r < 5; ++r)
        g->setRowStretch(r, 0);
    g->setColumnStretch(0, 0);
    g->setColumnStretch(1, 0);
    if (two_columns) {
        g->addWidget(w_.reply_box, 0, 0);
        g->addWidget(w_.steps_box, 1, 0, Qt::AlignTop);
        g->addWidget(w_.choices_box, 0, 1, 2, 1);
        g->addWidget(w_.preview, 2, 0, 1, 2);
        g->addWidget(w_.input_box, 3, 0, 1, 2);
        g->setRowStretch(1, 1);
        // The reply's lines are long; the choices wrap nothing and need less.
        g->setColumnStretch(0, 3);
        g->setColumnStretch(1, 2);
    } else {
        g->addWidget(w_.reply_box, 0, 0);
        g->addWidget(w_.choices_box, 1, 0);
        g->addWidget(w_.preview, 2, 0);
        g->addWidget(w_.input_box, 3, 0);
        g->addWidget(w_.steps_box, 4, 0);
        g->setRowStretch(1, 1);
        g->setColumnStretch(0, 1);
    }
}

void SessionPanel::resizeEvent(QResizeEvent* event) {
    page_api::SessionView::resizeEvent(event);
    arrange(width() >= kTwoColumnsMinWidth && height() < kTwoColumnsBelowHeight);
}

QWidget* SessionPanel::build_code_row(QWidget* parent) {
    auto* code_box = new QWidget(parent);
    code_box->setObjectName(QStringLiteral("codeRow"));
    auto* code_row = new QHBoxLayout(code_box);
    code_row->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(i18n::tr("session.code"), code_box);
    w_.favorites = new QComboBox(code_box);
    w_.favorites->setObjectName(QStringLiteral("favorites"));
    w_.favorites->setMinimumWidth(110);
    connect(w_.favorites, &QComboBox::activated, this, [this](int index) {
        base::guarded(log(), QStringLiteral("favourite"), [&] { on_favorite(index); });
    });
    w_.code = new QLineEdit(code_box);
    w_.code->setObjectName(QStringLiteral("code"));
    w_.code->setLayoutDirection(Qt::LeftToRight);
    // The example code reads as it is dialled inside an Arabic hint too.
    static const QRegularExpression example(QStringLiteral("([*#][0-9*#]*)"));
    w_.code->setPlaceholderText(
        i18n::tr("session.code.placeholder").replace(example, QStringLiteral("\u2066\\1\u2069")));
    auto start = [this] { base::guarded(log(), QStringLiteral("start"), [&] { on_start(); }); };
    connect(w_.code, &QLineEdit::returnPressed, this, start);
    w_.start = new QPushButton(i18n::tr("session.start"), code_box);
    w_.start->setObjectName(QStringLiteral("primary"));
    connect(w_.start, &QPushButton::clicked, this, start);
    code_row->addWidget(caption);
    code_row->addWidget(w_.code, 1);
    code_row->addWidget(w_.favorites);
    code_row->addWidget(w_.start);
    return code_box;
}

QWidget* SessionPanel::build_reply_box(QWidget* parent) {
    auto* raw_box = new QGroupBox(i18n::tr("session.raw"), parent);
    raw_box->setObjectName(QStringLiteral("rawBox"));
    auto* raw_layout = new QVBoxLayout(raw_box);
    // The box's own padding is the margin.
    raw_layout->setContentsMargins(0, 0, 0, 0);
    auto* badges = new QHBoxLayout;
    raw_layout->addLayout(badges);
    w_.kind_badge = text_label(raw_box, QStringLiteral("badge"), false);
    w_.source_badge = text_label(raw_box, QStringLiteral("badgeSms"), false);
    badges->addWidget(w_.kind_badge);
    badges->addWidget(w_.source_badge);
    badges->addStretch(1);
    w_.raw = new ReplyBox(raw_box);
    w_.raw->setObjectName(QStringLiteral("raw"));
    w_.raw->setReadOnly(true);
    // A reply line without a space wraps anywhere instead of being laid out as one line.
    w_.raw->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Without a reply the box says so, rather than standing empty.
    w_.raw->setPlaceholderText(i18n::tr("session.raw.none"));
    raw_layout->addWidget(w_.raw);
    w_.ack = text_label(raw_box, QStringLiteral("muted"), true);
    raw_layout->addWidget(w_.ack);
    return raw_box;
}

QWidget* SessionPanel::build_choices_box(QWidget* parent) {
    auto* choices_box = new QGroupBox(i18n::tr("session.choices"), parent);
    choices_box->setObjectName(QStringLiteral("choicesBox"));
    auto* choices_layout = new QVBoxLayout(choices_box);
    choices_layout->setContentsMargins(0, 0, 0, 0);
    // Wrapped, so that a narrow column of choices keeps the whole sentence.
    auto* hint = text_label(choices_box, QStringLiteral("muted"), true);
    hint->setText(i18n::tr("session.choices.hint"));
    choices_layout->addWidget(hint);
    w_.final_hint = text_label(choices_box, QStringLiteral("muted"), true);
    w_.final_hint->setText(i18n::tr("session.final.hint"));
    w_.final_hint->setProperty("part", QStringLiteral("finalHint"));
    w_.final_hint->hide();
    choices_layout->addWidget(w_.final_hint);
    w_.choices_scroll = new QScrollArea(choices_box);
    w_.choices_scroll->setObjectName(QStringLiteral("choicesScroll"));
    w_.choices_scroll->setWidgetResizable(true);
    w_.choices_scroll->setFrameShape(QFrame::NoFrame);
    // At least 190 px, and room for a menu of four one-line choices (the usual root menu) in full view
    // however short the window: the style's 15 px bold line, 14 px of padding and a 1 px border each side.
    QFont choice_font = choices_box->font();
    choice_font.setPixelSize(15);
    choice_font.setWeight(QFont::Bold);
    const int choice_height = QFontMetrics(choice_font).height() + 2 * 14 + 2;
    w_.choices_scroll->setMinimumHeight(std::max(190, 4 * choice_height + 3 * 6));
    w_.choices_scroll->viewport()->setAutoFillBackground(false);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("choicesHost"));
    w_.choices_scroll->setWidget(host);
    host->setStyleSheet(QStringLiteral("QWidget#choicesHost { background: transparent; }"));
    w_.choices_layout = new QVBoxLayout(host);
    w_.choices_layout->setContentsMargins(0, 0, 0, 0);
    w_.choices_layout->setSpacing(6);
    w_.choices_layout->addStretch(1);
    choices_layout->addWidget(w_.choices_scroll, 1);
    // Under the buttons and always in view, at the column's width: the choices past their bound.
    w_.more_choices = text_label(choices_box, QStringLiteral("muted"), true);
    w_.more_choices->setProperty("part", QStringLiteral("moreChoices"));
    w_.more_choices->hide();
    choices_layout->addWidget(w_.more_choices);
    return choices_box;
}

QWidget* SessionPanel::build_input_row(QWidget* parent) {
    auto* input_box = new QWidget(parent);
    input_box->setObjectName(QStringLiteral("inputBox"));
    auto* input_row = new QHBoxLayout(input_box);
    input_row->setObjectName(QStringLiteral("inputRow"));
    input_row->setContentsMargins(0, 0, 0, 0);
    input_row->addWidget(new QLabel(i18n::tr("session.input"), input_box));
    w_.input = new QLineEdit(input_box);
    w_.input->setObjectName(QStringLiteral("input"));
    w_.input->setLayoutDirection(Qt::LeftToRight);
    w_.input->setPlaceholderText(i18n::tr("session.input.placeholder"));
    connect(w_.input, &QLineEdit::textChanged, this, [this](const QString&) {
        base::guarded(log(), QStringLiteral("input"), [&] { on_input_changed(); });
    });
    auto next = [this] { base::guarded(log(), QStringLiteral("next"), [&] { on_next(); }); };
    connect(w_.input, &QLineEdit::returnPressed, this, next);
    w_.next = new QPushButton(i18n::tr("session.next"), input_box);
    w_.next->setObjectName(QStringLiteral("primary"));
    connect(w_.next, &QPushButton::clicked, this, next);
    w_.cancel = new QPushButton(i18n::tr("session.cancel"), input_box);
    w_.cancel->setObjectName(QStringLiteral("danger"));
    connect(w_.cancel, &QPushButton::clicked, this,
            [this] { base::guarded(log(), QStringLiteral("cancel"), [&] { on_cancel(); }); });
    input_row->addWidget(w_.input, 1);
    input_row->addWidget(w_.next);
    input_row->addWidget(w_.cancel);
    return input_box;
}

QWidget* SessionPanel::build_steps_box(QWidget* parent) {
    auto* steps_box = new QGroupBox(i18n::tr("session.steps"), parent);
    steps_box->setObjectName(QStringLiteral("stepsBox"));
    auto* steps_layout = new QVBoxLayout(steps_box);
    steps_layout->setContentsMargins(0, 0, 0, 0);
    w_.steps = new QListWidget(steps_box);
    w_.steps->setObjectName(QStringLiteral("steps"));
    // Two steps at least; the list scrolls. A step longer than the box is cut with "…" at its edge (the
    // whole line in its tooltip): a sideways bar would take the box's height.
    w_.steps->setMinimumHeight(56);
    w_.steps->setMaximumHeight(80);
    w_.steps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w_.steps->setTextElideMode(Qt::ElideRight);
    steps_layout->addWidget(w_.steps);
    return steps_box;
}

// ---- Frame --------------------------------------------------------------------------------------

const SessionPanel::Ctx* SessionPanel::current() const {
    return desk_->context(device_id_);
}

const modem::ModemInfo* SessionPanel::info_of(const QString& device_id) const {
    // A later snapshot of the same modem replaces an earlier one.
    for (auto it = infos_.crbegin(); it != infos_.crend(); ++it)
        if (it->device_id == device_id)
            return &*it;
    return nullptr;
}

void SessionPanel::set_modems(const page_api::ModemInfos& infos) {
    infos_ = infos;
    render();
}

void SessionPanel::select_modem(const QString& device_id) {
    device_id_ = device_id;
    desk_->add_context(device_id);
    render();
}

bool SessionPanel::session_active() const {
    return desk_->active(device_id_);
}

std::shared_ptr<ussd::UssdSession> SessionPanel::current_session() const {
    const Ctx* ctx = current();
    return ctx ? ctx->session : nullptr;
}

void SessionPanel::shutdown() {
    desk_->shutdown();
}

// ---- Rendering ----------------------------------------------------------------------------------

void SessionPanel::render() {
    const modem::ModemInfo* info = info_of(device_id_);
    const Ctx* ctx = current();
    if (device_id_.isEmpty() || !info || !ctx) {
        w_.stack->setCurrentIndex(0);
        return;
    }
    w_.stack->setCurrentIndex(1);
    render_title(*info);
    const DialogueDesk::View shown = desk_->view(*ctx);
    if (ctx->busy)
        tick();
    else
        w_.state->setText(i18n::tr(QStringLiteral("session.state.") + status_key(ctx->status)));
    show_error(ctx->error);
    render_banner(shown.snap ? &*shown.snap : nullptr);
    render_reply(*ctx, shown);
    render_choices(*ctx, shown);
    render_controls(*ctx, shown);
    render_steps(shown);
    Q_EMIT state_changed();
}

void SessionPanel::render_title(const modem::ModemInfo& info) {
    const QString op = info.operator_name.isEmpty() ? i18n::tr("modems.no_operator") : info.operator_name;
    w_.modem_label->setText(QStringLiteral("<b>") + base::html_escape(i18n::tr("session.modem")) +
                            QStringLiteral(" :</b> ") + base::html_escape(info.model) +
                            QStringLiteral(" \u2014 ") + base::html_escape(op));
}

// Counted whole once per reply (a reply of megabytes), not at each render of its dialogue: the same reply
// is shared by every copy of its step, so it is usually recognised by its address.
const QString& SessionPanel::reply_text(const QString& received) {
    const QString language = i18n::current_language();
    const bool same = received.size() == reply_source_.size() &&
                      (received.constData() == reply_source_.constData() || received == reply_source_);
    if (!same || language != reply_language_) {
        reply_source_ = received;
        reply_language_ = language;
        reply_text_ = kit::shown_text(received);
    }
    return reply_text_;
}

// A new reply starts at its top; the same reply, drawn again, stays where the user scrolled it.
void SessionPanel::show_reply(const QString& text) {
    if (text == reply_shown_)
        return;
    reply_shown_ = text;
    w_.raw->setPlainText(text);
    w_.raw->verticalScrollBar()->setValue(0);
    static_cast<ReplyBox*>(w_.raw)->fit();
}

// The reply of the open dialogue's last step with its badges; after an end, the last reply alone.
void SessionPanel::render_reply(const Ctx& ctx, const DialogueDesk::View& shown) {
    if (!shown.show_step) {
        show_reply(shown.step && ctx.status == DialogueStatus::Closed ? reply_text(shown.step->received)
                                                                      : QString());
        w_.kind_badge->hide();
        w_.source_badge->hide();
        w_.ack->hide();
        return;
    }
    const ussd::Step& step = *shown.step;
    show_reply(reply_text(step.received));
    const QString kind = step.screen.kind;
    const bool typed = kind != QLatin1String("empty");
    w_.kind_badge->setText(typed ? i18n::tr(QStringLiteral("session.kind.") + kind) : QString());
    w_.kind_badge->setVisible(typed);
    const bool sms = step.source == QLatin1String("sms");
    // The date is the modem's text too.
    qsizetype date_budget = kSmsDateMax;
    w_.source_badge->setText(
        sms ? i18n::tr(
                  "session.source.sms",
                  {{QStringLiteral("date"), kit::shown_text(step.sms_date.value_or(QString()), date_budget)}})
            : QString());
    w_.source_badge->setVisible(sms);
    const bool ack = !step.ack.isEmpty();
    w_.ack->setText(ack ? i18n::tr("session.ack", {{QStringLiteral("text"), kit::shown_text(step.ack)}})
                        : QString());
    w_.ack->setVisible(ack);
}

// The choice buttons are built again only for another screen; they take clicks only while awaited.
void SessionPanel::render_choices(const Ctx& ctx, const DialogueDesk::View& shown) {
    const RenderKey key{device_id_, ctx.session.get(),
                        shown.show_step ? std::optional<qsizetype>(shown.snap->steps.size()) : std::nullopt};
    if (!rendered_key_ || !(*rendered_key_ == key)) {
        rendered_key_ = key;
        rebuild_choices(shown.show_step ? &shown.step->screen : nullptr);
        // A new menu starts at its first offer.
        w_.choices_scroll->verticalScrollBar()->setValue(0);
    }
    for (ChoiceButton* b : buttons_)
        b->setEnabled(shown.awaiting);
    w_.final_hint->setVisible(shown.final);
}

void SessionPanel::render_controls(const Ctx& ctx, const DialogueDesk::View& shown) {
    const bool busy_or_open = ctx.busy || shown.open;
    w_.code->setEnabled(!busy_or_open);
    w_.favorites->setEnabled(!busy_or_open);
    w_.start->setEnabled(!busy_or_open);

    w_.input->setEnabled(shown.awaiting);
    w_.next->setEnabled(shown.awaiting);
    w_.input->setEchoMode(shown.secret ? QLineEdit::Password : QLineEdit::Normal);

    w_.cancel->setText(i18n::tr(shown.final ? "session.end" : "session.cancel"));
    w_.cancel->setEnabled(shown.open);
    if (!shown.awaiting)
        update_preview(QString());
}

void SessionPanel::render_steps(const DialogueDesk::View& shown) {
    w_.steps->clear();
    if (!shown.snap)
        return;
    for (const ussd::Step& s : shown.snap->steps) {
        // One line per step: its own share, so that a long step leaves the next ones readable.
        qsizetype budget = kStepLineMax;
        const QString sent = kit::shown_text(s.sent, budget);
        // The code reads left to right; the reply, in its own direction (a trailing colon stays at its end).
        auto* item =
            new QListWidgetItem(i18n::tr("session.step.sent", {{QStringLiteral("text"), kit::ltr(sent)}}) +
                                    QStringLiteral("      \u2190  ") +
                                    kit::isolated(kit::shown_text(first_line(s.received), budget)),
                                w_.steps);
        item->setToolTip(item->text());
        // As wide as the box, whatever its text: the text is then cut at the box's edge.
        item->setSizeHint(QSize(1, w_.steps->sizeHintForIndex(w_.steps->indexFromItem(item)).height()));
    }
    w_.steps->scrollToBottom();
}

void SessionPanel::tick() {
    const Ctx* ctx = current();
    if (!ctx || !ctx->busy)
        return;
    w_.state->setText(
        i18n::tr(QStringLiteral("session.waiting"), {{QStringLiteral("s"), desk_->waited_seconds(*ctx)}}));
    // The dialogue opens on the worker after Start: from then on the first wait can be cancelled.
    if (ctx->session && ctx->session->is_open() && w_.stack->currentIndex() == 1)
        w_.cancel->setEnabled(true);
}

void SessionPanel::render_banner(const ussd::SessionSnapshot* session) {
    const DialogueDesk::Banner banner = desk_->banner(session);
    w_.banner->setText(banner.text);
    // Its colours follow the status through the style sheet, resolved again only when the status changes.
    if (const QVariant was = w_.banner->property("status");
        !was.isValid() || was.toString() != banner.status) {
        w_.banner->setProperty("status", banner.status);
        kit::repolish(w_.banner);
    }
    w_.banner->setVisible(!banner.text.isEmpty() && !embedded_);
}

// ---- Start, run, end ----------------------------------------------------------------------------

void SessionPanel::reload_favorites() {
    const QStringList codes = settings_.get(&app::SettingsData::favorite_codes);
    w_.favorites->clear();
    w_.favorites->addItem(i18n::tr(QStringLiteral("session.favorites")));
    // A code reads left to right in the list; the field gets the code itself.
    for (const QString& code : codes)
        w_.favorites->addItem(kit::ltr(code), code);
    w_.favorites->setVisible(!codes.isEmpty());
}

void SessionPanel::on_favorite(int index) {
    if (index <= 0)
        return;
    w_.code->setText(w_.favorites->itemData(index).toString());
    w_.favorites->setCurrentIndex(0);
}

void SessionPanel::on_start() {
    const QString device_id = device_id_;
    const QString code = w_.code->text();
    const DialogueDesk::StartPlan plan = desk_->plan_start(device_id, code, info_of(device_id));
    if (plan.ignored)
        return;
    if (!plan.error.isEmpty()) {
        show_error(plan.error);
        return;
    }
    // The question leaves the screen's events running: it goes on only for the same modem.
    if (plan.question && (!ask(*plan.question) || device_id_ != device_id))
        return;
    const DialogueDesk::Launch launch = desk_->start(device_id, code);
    if (!launch.error.isEmpty())
        show_error(launch.error);
    if (launch.applied)
        announce(*launch.applied);
}

bool SessionPanel::start_preset(const QString& device_id, const QString& code, const QString& display,
                                const QStringList& secrets, const ussd::SessionMeta& meta,
                                page_api::UserConfirmed /*confirmed*/) {
    select_modem(device_id);
    const DialogueDesk::Launch launch = desk_->start_preset(device_id, code, display, secrets, meta);
    if (!launch.applied)
        return false;
    announce(*launch.applied);
    return true;
}

void SessionPanel::announce(QFuture<void> applied) {
    applied.then(
        this, [this] { base::guarded(log(), QStringLiteral("history"), [&] { Q_EMIT history_changed(); }); });
}

void SessionPanel::show_error(const QString& message) {
    w_.error->setText(message);
    w_.error->setVisible(!message.isEmpty());
}

void SessionPanel::on_cancel() {
    const DialogueDesk::Launch launch = desk_->end(device_id_);
    if (launch.applied)
        announce(*launch.applied);
}

bool SessionPanel::ask(const kit::Question& question) {
    const QPointer<SessionPanel> alive(this);
    const bool accepted = prompts_.question(this, question);
    return accepted && alive;
}

// ---- Answers and the send gate ------------------------------------------------------------------

void SessionPanel::update_preview(const QString& text) {
    // What is sent (a key, a code, a number) reads in its own order inside the sentence.
    w_.preview->setText(text.isEmpty() ? i18n::tr(QStringLiteral("session.will_send.none"))
                                       : i18n::tr(QStringLiteral("session.will_send"),
                                                  {{QStringLiteral("text"), kit::isolated(text)}}));
}

bool SessionPanel::secret_input() const {
    return w_.input->echoMode() == QLineEdit::Password;
}

void SessionPanel::on_input_changed() {
    const QString text = w_.input->text().trimmed();
    if (text.isEmpty())
        update_preview(QString());
    else
        update_preview(secret_input() ? ussd::SECRET_MASK : text);
}

void SessionPanel::on_choice(ChoiceButton* button) {
    const Ctx* ctx = current();
    const std::optional<ussd::Step> step = desk_->current_step(device_id_);
    if (!ctx || !step || ctx->busy)
        return;
    // Copied now: a rebuild during the question may delete the button.
    send(desk_->choice_answer(*step, button->choice(), button->risk()));
}

void SessionPanel::on_next() {
    const Ctx* ctx = current();
    const std::optional<ussd::Step> step = desk_->current_step(device_id_);
    const QString text = w_.input->text().trimmed();
    if (!ctx || !step || ctx->busy || text.isEmpty())
        return;
    if (send(desk_->typed_answer(device_id_, *step, text, secret_input())))
        w_.input->clear();
}

bool SessionPanel::send(const DialogueDesk::Answer& answer) {
    const std::optional<DialogueDesk::Pending> pending = desk_->gate(device_id_, answer, info_of(device_id_));
    if (!pending)
        return false;
    if (pending->question && !ask(*pending->question))
        return false;
    announce(desk_->send(*pending));
    return true;
}

// ---- Choice layout ------------------------------------------------------------------------------

// Filled while the area is hidden, then shown in one layout pass: a widget added to a shown one is shown
// on its own later, and each such showing lays out every button already there again.
void SessionPanel::rebuild_choices(const parser::ParsedScreen* screen) {
    QWidget* host = w_.choices_layout->parentWidget();
    host->hide();
    fill_choices(screen);
    host->show();
}

void SessionPanel::fill_choices(const parser::ParsedScreen* screen) {
    spare_ += buttons_;
    buttons_.clear();
    clear_choices(w_.choices_layout);
    w_.more_choices->hide();
    if (screen && !screen->choices.isEmpty()) {
        const auto make = [this, screen](const parser::Choice& choice, bool compact) {
            return take_button(choice, desk_->choice_risk(*screen, choice), compact);
        };
        const qsizetype left_out = place_choices(w_.choices_layout, screen->choices, make);
        if (left_out > 0) {
            w_.more_choices->setText(i18n::tr(QStringLiteral("session.choices.more"),
                                              {{QStringLiteral("n"), kit::fmt_da(left_out, false)}}));
            w_.more_choices->show();
        }
        // Tab goes through the buttons in the order they are laid out, whichever were kept.
        for (qsizetype i = 1; i < buttons_.size(); ++i)
            QWidget::setTabOrder(buttons_.at(i - 1), buttons_.at(i));
    }
    // The kept ones that found no use past the most one reply shows.
    while (spare_.size() > CHOICE_BUTTONS_MAX)
        spare_.takeFirst()->deleteLater();
}

// A kept button of the same look, else a new one: a new button's creation and first polish are most of
// what a long menu costs the interface, the texts' measuring the rest.
ChoiceButton* SessionPanel::take_button(const parser::Choice& choice, const parser::Risk& risk,
                                        bool compact) {
    for (qsizetype i = 0; i < spare_.size(); ++i) {
        ChoiceButton* kept = spare_.at(i);
        if (kept->same_look(choice, risk, compact)) {
            spare_.removeAt(i);
            kept->show_choice(choice, risk);
            kept->show();
            buttons_.append(kept);
            return kept;
        }
    }
    auto* button = new ChoiceButton(choice, risk, compact);
    connect(button, &ChoiceButton::previewed, this, [this](const QString& key) {
        base::guarded(log(), QStringLiteral("preview"), [&] { update_preview(key); });
    });
    connect(button, &QPushButton::clicked, this,
            [this, button] { base::guarded(log(), QStringLiteral("choice"), [&] { on_choice(button); }); });
    buttons_.append(button);
    return button;
}

// ---- Makers -------------------------------------------------------------------------------------

page_api::SessionView* make_embedded_session(const page_api::PageDeps& deps) {
    return new SessionPanel(deps.manager, deps.settings, deps.history, deps.prompts, true, &deps.book);
}

}  // namespace parlune::ui::session
