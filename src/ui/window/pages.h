#pragma once
// What the main window needs of each page. The pages of their own folders implement these, so tests can hand
// the window recording or stand-in pages.
#include "modem/device_api.h"
#include "ussd/session.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace parlune::app {
class Settings;
}
namespace parlune::modem {
class ModemManager;
}
namespace parlune::storage {
class HistoryStore;
class SimStore;
}  // namespace parlune::storage
namespace parlune::monitor {
class SimBook;
class SimMonitor;
}  // namespace parlune::monitor

namespace parlune::ui::vantro {
class ProofIssuer;
}

namespace parlune::ui::window {

// Proof that the user confirmed a top-up (its ticket, or a kind sent without one by design). Only the
// top-up page makes it, so no other caller can start a paid dialogue by accident.
class UserConfirmed {
private:
    UserConfirmed() = default;
    friend class vantro::ProofIssuer;
};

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
    virtual SessionView* panel() = 0;  // the page's embedded session screen
    virtual void set_modems(const ModemInfos& infos) = 0;
    virtual void reload_recent() = 0;
    virtual void render_result() = 0;
    virtual void refresh_modems() = 0;
    virtual void shutdown() = 0;  // the embedded screen's shutdown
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

// The six pages of one window, made without a parent; the window takes them into its layouts.
struct PageSet {
    DashboardView* dashboard = nullptr;
    VantroView* vantro = nullptr;
    ModemListView* modems = nullptr;
    SessionView* session = nullptr;
    HistoryView* history = nullptr;
    SimsView* sims = nullptr;
};

// What the window shares with its pages; all of it outlives them.
struct PageDeps {
    app::Settings& settings;
    modem::ModemManager& manager;
    storage::HistoryStore& history;
    storage::SimStore& sims;
    monitor::SimBook& book;
    monitor::SimMonitor& monitor;
};
using PageFactory = std::function<PageSet(const PageDeps&)>;
// Makes the top-up page's embedded session screen (no code row, no banner of its own).
using EmbeddedSessionMaker = std::function<SessionView*(const PageDeps&)>;

// Pages that show only their name: the window's frame without any page's own work (tests).
PageSet make_standin_pages(const PageDeps& deps);

}  // namespace parlune::ui::window
