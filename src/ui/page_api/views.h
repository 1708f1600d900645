#pragma once
// The session screen's contract: the session page shows one beside its modem list, and the top-up page
// embeds one that runs its top-ups' dialogues, so tests can hand the top-up page a recording screen.
#include "modem/device_api.h"
#include "ui/page_api/deps.h"
#include "ui/page_api/page.h"
#include "ui/page_api/user_confirmed.h"
#include "ussd/session.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace parlune::ui::page_api {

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

// Makes the top-up page's embedded session screen (no code row, no banner of its own).
using EmbeddedSessionMaker = std::function<SessionView*(const PageDeps&)>;

}  // namespace parlune::ui::page_api
