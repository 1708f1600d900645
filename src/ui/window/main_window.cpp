#include "ui/window/main_window.h"

#include "app/config.h"
#include "app/constants.h"
#include "base/guard.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/page_scroll.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/model/modem_state.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/window/settings_dialog.h"
#include "ui/workers/metatypes.h"
#include "ui/workers/monitor_thread.h"
#include "ui/workers/pool.h"
#include "ui/workers/scanner_thread.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace parlune::ui::window {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.main_window"));
    return logger;
}

}  // namespace

namespace {

// How long the close waits for each loop before it says so and waits on: a turn is bounded by the modems'
// request time-outs, and the store closes after the window, so a loop must never outlive it.
constexpr unsigned long kScannerWaitMs = 3000;
constexpr unsigned long kMonitorWaitMs = 5000;

// The loops start after the window's first paint, or this long after it was shown when no paint came.
constexpr int kLoopsAtTheLatestMs = 2000;

void wait_for(QThread* thread, unsigned long bound_ms, const QString& name) {
    if (!thread || thread->wait(QDeadlineTimer(static_cast<qint64>(bound_ms))))
        return;
    log().warning(QStringLiteral("%1 toujours actif apres %2 ms, attente de sa fin").arg(name).arg(bound_ms));
    thread->wait();
}

}  // namespace

MainWindow::MainWindow(app::Settings& settings, modem::ModemManager& manager, storage::HistoryStore& history,
                       bool demo, page_api::PageRows pages, kit::Prompts& prompts, WindowHooks hooks)
    : QMainWindow(nullptr),
      settings_(settings),
      manager_(manager),
      history_(history),
      prompts_(prompts),
      sims_(std::make_unique<storage::SimStore>(history)),
      book_(std::make_unique<monitor::SimBook>(history, *sims_,
                                               settings.get(&app::SettingsData::low_balance_threshold_da),
                                               settings.get(&app::SettingsData::balance_tolerance_da))),
      monitor_(std::make_unique<monitor::SimMonitor>(settings, history, *sims_, *book_)),
      hooks_(std::move(hooks)),
      rows_(std::move(pages)),
      pages_(rows_.size(), nullptr) {
    workers::register_metatypes();
    // In place before either loop exists, so the first scan's fleet limits see the stored card types.
    manager_.set_card_type_lookup([this](const QString& id) { return card_type(id); });
    try {
        build(demo);
        make_loops();
        // The start page is built outside show_page's guard: a window without it does not start.
        if (!rows_.isEmpty()) {
            ensure_page(0);
            present(0);
        }
    } catch (...) {
        disconnect(focus_watch_);
        stop_loops();
        destroy_pages();
        manager_.set_card_type_lookup({});
        throw;
    }
}

MainWindow::~MainWindow() {
    disconnect(focus_watch_);  // the pages go first
    stop_loops();
    destroy_pages();
    manager_.set_card_type_lookup({});
}

// The pages' jobs use the SIM monitor, book and store, members that go before the window's children: each
// page ends its jobs as it goes, here, while they still stand.
void MainWindow::destroy_pages() {
    pages_.fill(nullptr);
    delete stack_;
    stack_ = nullptr;
}

// Built top-down, each widget in its final parent: a finished subtree moved under the application's style
// sheet is styled again, widget by widget.
void MainWindow::build(bool demo) {
    setWindowTitle(i18n::tr("app.title"));
    resize(1320, 880);
    setMinimumSize(1040, 680);
    const QString icon = theme::resource_path(QStringLiteral("assets/icon.ico"));
    if (QFile::exists(icon))
        setWindowIcon(QIcon(icon));

    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("root"));
    setCentralWidget(root);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(build_topbar(root, demo));
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    body->addWidget(build_sidebar(root));
    stack_ = new QStackedWidget(root);
    stack_->setObjectName(QStringLiteral("pages"));
    // A page's place holds an empty widget until the page is first shown.
    for (qsizetype i = 0; i < rows_.size(); ++i)
        stack_->addWidget(new QWidget(stack_));
    body->addWidget(stack_, 1);
    focus_watch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        base::guarded(log(), QStringLiteral("Focus"), [&] { keep_focus_on_page(old, now); });
    });
}

page_api::PageDeps MainWindow::deps() {
    return {settings_, manager_, history_, *sims_, *book_, *monitor_, prompts_, [this] { refresh(); }};
}

int MainWindow::page_index(page_api::PageKey key) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return int(i);
    return -1;
}

int MainWindow::page_index(const QString& name) const {
    const std::optional<page_api::PageKey> key = page_api::page_key(name);
    return key ? page_index(*key) : -1;
}

page_api::Page* MainWindow::page(page_api::PageKey key) const {
    const int index = page_index(key);
    return index < 0 ? nullptr : pages_[index];
}

void MainWindow::ensure_page(int index) {
    if (pages_[index])
        return;
    // Each page in a scroll area of its own, at the height its row asks. Owned here until whole: a page
    // that cannot be made takes its area with it.
    const page_api::PageRow& row = rows_[index];
    auto scroll = std::make_unique<kit::PageScroll>(row.height, stack_);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setProperty("page", page_api::page_name(row.key));
    // Where the focus goes when a page hides or disables the focused widget.
    scroll->setFocusPolicy(Qt::ClickFocus);
    page_api::Page* page = nullptr;
    const auto make = [&](QWidget* parent) { return page = make_page(index, parent); };
    scroll->set_content(row.titled ? wrap(row.key, scroll->viewport(), make) : make(scroll->viewport()));
    QWidget* placeholder = stack_->widget(index);
    stack_->insertWidget(index, scroll.release());
    stack_->removeWidget(placeholder);
    delete placeholder;
    pages_[index] = page;
    hand_latest(page);
}

page_api::Page* MainWindow::make_page(int index, QWidget* place) {
    page_api::Page* page = rows_[index].make(deps(), place);
    connect(page, &page_api::Page::changed, this, &MainWindow::data_changed);
    connect(page, &page_api::Page::navigate, this, qOverload<page_api::PageKey>(&MainWindow::show_page));
    return page;
}

// As a scan result would.
void MainWindow::hand_latest(page_api::Page* page) {
    if (infos_)
        page->set_modems(*infos_);
    if (scanning_)
        page->set_scanning(true);
}

// Qt hands the focus of a widget that a page hides or disables to the next one of the window's chain,
// often a button of the top bar, where Enter would open the settings: it stays on the page instead.
void MainWindow::keep_focus_on_page(QWidget* old, QWidget* now) {
    if (!old || !now || !stack_)
        return;
    QWidget* page = stack_->currentWidget();
    if (!page || now == page || !page->isAncestorOf(old))
        return;
    if (old->isVisibleTo(page) && old->isEnabled())
        return;  // the user moved it
    page->setFocus(Qt::OtherFocusReason);
}

void MainWindow::make_loops() {
    scanner_ = std::make_unique<workers::ScannerThread>(manager_);
    connect(scanner_.get(), &workers::ScannerThread::modems_updated, this, &MainWindow::on_modems);
    connect(scanner_.get(), &workers::ScannerThread::scanning, this, [this](bool active) {
        scanning_ = active;
        base::guarded(log(), QStringLiteral("Liste des modems"), [&] {
            for (page_api::Page* page : std::as_const(pages_))
                if (page)
                    page->set_scanning(active);
        });
    });
    // The monitor's period is the one of this start; a later change counts at the next start.
    monitor_thread_ = std::make_unique<workers::MonitorThread>(
        *monitor_, manager_, settings_.get(&app::SettingsData::monitor_interval));
    connect(monitor_thread_.get(), &workers::MonitorThread::changed, this, &MainWindow::data_changed);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("refreshTimer"));
    timer_->setInterval(60000);
    connect(timer_, &QTimer::timeout, this, [this] { pass(page_api::Refresh::Clock); });
    idle_build_ = new QTimer(this);
    idle_build_->setInterval(0);
    connect(idle_build_, &QTimer::timeout, this, &MainWindow::build_next_in_idle);
}

void MainWindow::start_loops() {
    if (loops_started_ || closing_)
        return;
    loops_started_ = true;
    scanner_->start();
    monitor_thread_->start();
    timer_->start();
    if (hooks_.build_in_idle)
        idle_build_->start();
}

void MainWindow::build_next_in_idle() {
    while (idle_next_ < rows_.size() && pages_[idle_next_])
        ++idle_next_;
    if (closing_ || idle_next_ >= rows_.size()) {
        idle_build_->stop();
        return;
    }
    // A page that cannot be built is left to its first showing, which says so.
    const int index = int(idle_next_++);
    base::guarded(log(), QStringLiteral("Construction de la page"), [&] { ensure_page(index); });
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !loops_asked_) {
        // After the paint in progress: the first scan's result would otherwise come before it.
        loops_asked_ = true;
        QTimer::singleShot(0, this, [this] { start_loops(); });
    }
    return handled;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window shown minimised paints only when restored; the modems are scanned all the same.
    QTimer::singleShot(kLoopsAtTheLatestMs, this, [this] { start_loops(); });
}

void MainWindow::stop_loops() {
    if (idle_build_)
        idle_build_->stop();
    if (timer_)
        timer_->stop();
    if (scanner_)
        scanner_->stop();
    if (monitor_thread_)
        monitor_thread_->stop();
    wait_for(scanner_.get(), kScannerWaitMs, QStringLiteral("Scanner"));
    wait_for(monitor_thread_.get(), kMonitorWaitMs, QStringLiteral("Moniteur"));
}

std::optional<QString> MainWindow::card_type(const QString& device_id) {
    const std::optional<storage::SimRow> row = sims_->get(device_id);
    if (row && !row->card_type.isEmpty())
        return row->card_type;
    return std::nullopt;
}

void MainWindow::refresh() {
    if (scanner_)
        scanner_->refresh_now();
}

// The loops are asked to stop before any page shuts down and waited for after: a page's dialogue ends while
// the loops wind down. A page never built has nothing to end.
QList<MainWindow::Step> MainWindow::close_sequence() const {
    QList<Step> steps{
        {QStringLiteral("timer"), [this] { timer_->stop(); }},
        {QStringLiteral("scanner.stop"), [this] { scanner_->stop(); }},
        {QStringLiteral("monitor.stop"), [this] { monitor_thread_->stop(); }},
    };
    for (qsizetype i = 0; i < rows_.size(); ++i)
        steps.append({page_api::page_name(rows_[i].key) + QStringLiteral(".shutdown"), [this, i] {
                          if (pages_[i])
                              pages_[i]->shutdown();
                      }});
    // Each wait asks for the stop again (a flag and a wake-up), so that a failed request above cannot leave
    // the close waiting for ever.
    steps.append({QStringLiteral("scanner.wait"), [this] {
                      scanner_->stop();
                      wait_for(scanner_.get(), kScannerWaitMs, QStringLiteral("Scanner"));
                  }});
    steps.append({QStringLiteral("monitor.wait"), [this] {
                      monitor_thread_->stop();
                      wait_for(monitor_thread_.get(), kMonitorWaitMs, QStringLiteral("Moniteur"));
                  }});
    return steps;
}

QStringList MainWindow::close_steps() const {
    QStringList names;
    for (const Step& step : close_sequence())
        names << step.first;
    return names;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;  // loops not started yet never start
    // The pages' jobs still running deliver nothing from now on: a late result must not open a box that
    // keeps the program alive behind a closed window, nor redraw a page.
    workers::retire(this);
    for (const auto& [name, step] : close_sequence()) {
        base::guarded(log(), QStringLiteral("Fermeture: ") + name, [&] {
            if (hooks_.on_close_step)
                hooks_.on_close_step(name);
            step();
        });
    }
    QMainWindow::closeEvent(event);
}

QWidget* MainWindow::build_topbar(QWidget* parent, bool demo) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topbar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);

    auto* brand = new QVBoxLayout;
    brand->setSpacing(0);
    row->addLayout(brand);
    brand->addStretch(1);
    brand->addWidget(kit::label(QStringLiteral("Tavr<span style='color:%1'>ik</span>").arg(theme::ACC),
                                QStringLiteral("brand"), {.parent = bar}));
    brand->addWidget(kit::label(i18n::tr("app.subtitle"), QStringLiteral("brandSub"), {.parent = bar}));
    brand->addStretch(1);
    row->addSpacing(18);
    crumb_ = kit::label(QString(), QStringLiteral("crumb"), {.parent = bar});
    row->addWidget(crumb_);
    row->addStretch(1);
    if (demo) {
        row->addWidget(kit::flag(i18n::tr("app.demo"), QString(), bar), 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }
    modem_count_ = kit::label(QString(), QStringLiteral("muted"), {.parent = bar});
    row->addWidget(modem_count_);
    auto* settings_button = new QPushButton(i18n::tr("settings.menu"), bar);
    settings_button->setObjectName(QStringLiteral("settingsButton"));
    connect(settings_button, &QPushButton::clicked, this, [this] { open_settings(); });
    row->addWidget(settings_button);
    auto* about_button = new QPushButton(i18n::tr("about.menu"), bar);
    about_button->setObjectName(QStringLiteral("aboutButton"));
    connect(about_button, &QPushButton::clicked, this, [this] { about(); });
    row->addWidget(about_button);
    return bar;
}

QWidget* MainWindow::build_sidebar(QWidget* parent) {
    auto* side = new QWidget(parent);
    side->setObjectName(QStringLiteral("sidebar"));
    side->setAttribute(Qt::WA_StyledBackground);
    side->setFixedWidth(232);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(14, 12, 14, 16);
    col->setSpacing(2);
    nav_group_ = new QButtonGroup(this);
    nav_group_->setExclusive(true);
    QString group;
    for (const page_api::PageRow& row : rows_) {
        if (row.group != group || nav_buttons_.isEmpty()) {
            group = row.group;
            col->addWidget(
                kit::label(i18n::tr(group).toUpper(), QStringLiteral("navGroup"), {.parent = side}));
        }
        col->addWidget(nav_button(row, side));
    }
    col->addStretch(1);
    col->addWidget(
        kit::label(i18n::tr("nav.footer"), QStringLiteral("navFoot"), {.wrap = true, .parent = side}));
    return side;
}

QPushButton* MainWindow::nav_button(const page_api::PageRow& row, QWidget* parent) {
    const QString name = page_api::page_name(row.key);
    auto* b = new QPushButton(QStringLiteral("  ") + i18n::tr(QStringLiteral("nav.") + name), parent);
    b->setIcon(theme::nav_icon(name));
    b->setIconSize(QSize(18, 18));
    b->setObjectName(QStringLiteral("nav"));
    b->setProperty("page", name);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, key = row.key] { show_page(key); });
    nav_group_->addButton(b);
    auto* inner = new QHBoxLayout(b);
    inner->setContentsMargins(0, 0, 10, 0);
    inner->addStretch(1);
    QLabel* badge = kit::label(QString(), QStringLiteral("navBadge"), {.parent = b});
    // A pill of its own height: Qt draws no rounded corner wider than half the box.
    badge->setMinimumHeight(18);
    inner->addWidget(badge, 0, Qt::AlignVCenter);
    badge->hide();
    nav_badges_.append(badge);
    nav_buttons_.append(b);
    return b;
}

QWidget* MainWindow::wrap(page_api::PageKey key, QWidget* place,
                          const std::function<QWidget*(QWidget* page)>& make) {
    // Owned here until whole: a content that cannot be made takes the page with it.
    auto page = std::make_unique<QWidget>(place);
    page->setObjectName(QStringLiteral("page"));
    auto* col = new QVBoxLayout(page.get());
    col->setContentsMargins(28, 24, 28, 20);
    col->setSpacing(12);
    const QString name = page_api::page_name(key);
    const kit::PageHeader header = kit::page_header(
        i18n::tr(QStringLiteral("page.") + name + QStringLiteral(".title")),
        i18n::tr(QStringLiteral("page.") + name + QStringLiteral(".subtitle")), {}, page.get());
    col->addWidget(header.host);
    col->addWidget(make(page.get()), 1);
    return page.release();
}

void MainWindow::show_page(const QString& name) {
    if (const std::optional<page_api::PageKey> key = page_api::page_key(name))
        show_page(*key);
}

void MainWindow::show_page(page_api::PageKey key) {
    const int index = page_index(key);
    if (index < 0)
        return;
    base::guarded(log(), QStringLiteral("Affichage de la page"), [&] {
        const bool made = !pages_[index];
        ensure_page(index);
        present(index);
        // A page made just now has read the stores itself (the history, as it is first shown).
        if (!made)
            pages_[index]->refresh(page_api::Refresh::Shown, true);
    });
}

void MainWindow::present(int index) {
    stack_->setCurrentIndex(index);
    nav_buttons_[index]->setChecked(true);
    const QString name = page_api::page_name(rows_[index].key);
    crumb_->setText(QStringLiteral("/ ") + i18n::tr("nav.console") + QStringLiteral(" / <b style='color:") +
                    theme::TEXT + QStringLiteral("'>") + i18n::tr(QStringLiteral("nav.") + name) +
                    QStringLiteral("</b>"));
}

void MainWindow::on_modems(const page_api::ModemInfos& infos) {
    if (closing_)
        return;      // a list the scanner sent before it stopped changes no page any more
    infos_ = infos;  // a page built later starts from it
    base::guarded(log(), QStringLiteral("Liste des modems"), [&] {
        for (page_api::Page* page : std::as_const(pages_))
            if (page)
                page->set_modems(infos);
        const auto online = std::count_if(infos.begin(), infos.end(), &model::is_online);
        modem_count_->setText(i18n::tr(
            QStringLiteral("top.modems"),
            {{QStringLiteral("online"), qint64(online)}, {QStringLiteral("total"), qint64(infos.size())}}));
        update_badges();
    });
}

void MainWindow::data_changed() {
    pass(page_api::Refresh::DataChanged);
}

void MainWindow::pass(page_api::Refresh why) {
    if (closing_)
        return;
    base::guarded(log(), QStringLiteral("Rafraichissement"), [&] {
        update_badges();
        const int visible = stack_->currentIndex();
        for (qsizetype i = 0; i < pages_.size(); ++i)
            if (pages_[i])
                pages_[i]->refresh(why, i == visible);
    });
}

void MainWindow::update_badges() {
    const page_api::PageDeps shared = deps();
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].badge)
            set_badge(int(i), rows_[i].badge(shared));
}

void MainWindow::set_badge(int index, const page_api::Badge& badge) {
    QLabel* label = nav_badges_[index];
    label->setText(QString::number(badge.count));
    label->setProperty("danger", badge.danger);
    kit::repolish(label);
    label->setVisible(badge.count > 0);
}

void MainWindow::about() {
    base::guarded(log(), QStringLiteral("A propos"), [&] {
        const QString text =
            i18n::tr(QStringLiteral("about.text"),
                     {{QStringLiteral("version"), QString::fromUtf8(app::kVersion)},
                      {QStringLiteral("path"), kit::path_island(QDir::toNativeSeparators(app::data_dir()))}});
        prompts_.information(this, QString::fromUtf8(app::APP_NAME), text);
    });
}

QStringList restart_arguments(const QStringList& args) {
    static const QString kLang = QStringLiteral("--lang");
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) {
            out << args.mid(i);
            break;
        }
        const qsizetype eq = a.indexOf(u'=');
        const QString name = eq < 0 ? a : a.left(eq);
        // "--l", "--la", "--lan" are taken for "--lang" by the command line.
        if (name.size() >= 3 && name.startsWith(QLatin1String("--")) && kLang.startsWith(name)) {
            if (eq < 0)
                ++i;  // its value
            continue;
        }
        out << a;
    }
    return out;
}

void MainWindow::open_settings() {
    base::guarded(log(), QStringLiteral("Parametres"), [&] {
        SettingsDialog dialog(settings_, this);
        if (prompts_.run_dialog(dialog) != QDialog::Accepted)
            return;
        book_->low_threshold_da = settings_.get(&app::SettingsData::low_balance_threshold_da);
        book_->tolerance_da = settings_.get(&app::SettingsData::balance_tolerance_da);
        monitor_thread_->wake();
        pass(page_api::Refresh::SettingsChanged);
        if (!dialog.language_changed())
            return;
        kit::Question question;
        question.title = i18n::tr("settings.title");
        question.text =
            i18n::tr("settings.restart") + QStringLiteral("\n\n") + i18n::tr("settings.restart.ask");
        if (prompts_.question(this, question))
            restart();
    });
}

bool MainWindow::restart() {
    // The new copy is started first, so that a failure leaves this one running; the new copy waits for this
    // one to release the history.
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList args = restart_arguments(args_);
    // The new copy waits for this one to let go of the data folder; a copy started otherwise does not.
    qputenv(kRestartMarker, QByteArray::number(QCoreApplication::applicationPid()));
    const bool started =
        hooks_.start_process ? hooks_.start_process(program, args) : QProcess::startDetached(program, args);
    qunsetenv(kRestartMarker);
    if (!started) {
        log().error(QStringLiteral("Redemarrage impossible : %1 n'a pas pu etre lance").arg(program));
        prompts_.warning(this, i18n::tr("settings.title"), i18n::tr("settings.restart.failed"));
        return false;
    }
    close();
    QCoreApplication::quit();
    return true;
}

}  // namespace parlune::ui::window
