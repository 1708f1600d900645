#pragma once
// What the main window needs of each page. The pages of their own folders implement these, and the program's
// start-up hands the real ones to the window, so tests can hand it recording or stand-in pages.
#include "modem/device_api.h"
#include "ui/page_api/deps.h"
#include "ui/page_api/user_confirmed.h"
#include "ussd/session.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace parlune::ui::page_api {

using ModemInfos = QList<modem::ModemInfo>;

class DashboardView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
    virtual void set_modems(const ModemInfos& infos) = 0;
Q_SIGNALS:
    void navigate(const QString& key);
};

class SessionView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void select_modem(const QString& device_id) = 0;
    virtual void set_modems(const ModemInfos& infos) = 0;
    virtual void render() = 0;
    // Reads the favourite codes from the settings again.
    virtual void reload_favorites() = 0;
    // Ends every open dialogue of the screen as interrupted, on the calling thread.
    virtual void shutdown() = 0;
    // Shows the modem and starts a prepared dialogue on it; false, with nothing started, when the modem
    // is gone, busy or already in a dialogue. Never asks anything: `confirmed` says the user already did.
    virtual bool start_preset(const QString& device_id, const QString& code, const QString& display,
                              const QStringList& secrets, const ussd::SessionMeta& meta,
                              UserConfirmed confirmed) = 0;
    // The shown modem has a request in flight or an open dialogue.
    virtual bool session_active() const = 0;
    // The shown modem's dialogue (open or ended), or none.
    virtual std::shared_ptr<ussd::UssdSession> current_session() const = 0;
Q_SIGNALS:
    void history_changed();
    // After every full redraw.
    void state_changed();
};

class VantroView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void set_modems(const ModemInfos& infos) = 0;
    virtual void reload_recent() = 0;
    // Redraws the page's embedded session screen (the dialogue of a top-up).
    virtual void render_session() = 0;
    virtual void render_result() = 0;
    virtual void refresh_modems() = 0;
    virtual void shutdown() = 0;  // the embedded screen's shutdown
Q_SIGNALS:
    // A dialogue action of the embedded session screen was applied.
    void history_changed();
};

class ModemListView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void set_modems(const ModemInfos& infos) = 0;
    virtual void set_scanning(bool scanning) = 0;
Q_SIGNALS:
    void modem_selected(const QString& device_id);
    void refresh_requested();
};

class HistoryView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void reload() = 0;
Q_SIGNALS:
    void changed();
};

class SimsView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
    virtual void set_modems(const ModemInfos& infos) = 0;
Q_SIGNALS:
    void changed();
};

// The pages of one window that exist so far; a page not built yet is null.
struct PageSet {
    DashboardView* dashboard = nullptr;
    VantroView* vantro = nullptr;
    ModemListView* modems = nullptr;
    SessionView* session = nullptr;
    HistoryView* history = nullptr;
    SimsView* sims = nullptr;
};

// How the window makes each page, when the page is first shown. Each maker builds its page as a child of
// `parent`, where it stays: a finished page moved under the application's style sheet is styled again,
// widget by widget. A page made fills itself from the stores (the history page, once shown): the showing
// that made it does not refresh it again.
template <class View>
using PageMaker = std::function<View*(const PageDeps&, QWidget* parent)>;

struct PageFactory {
    PageMaker<DashboardView> dashboard;
    PageMaker<VantroView> vantro;
    PageMaker<ModemListView> modems;  // the modem list beside the session screen, on the session page
    PageMaker<SessionView> session;
    PageMaker<HistoryView> history;
    PageMaker<SimsView> sims;
};

// Makes the top-up page's embedded session screen (no code row, no banner of its own).
using EmbeddedSessionMaker = std::function<SessionView*(const PageDeps&)>;

}  // namespace parlune::ui::page_api
