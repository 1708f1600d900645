#pragma once
// A session screen for the top-up page's tests: it records every hand-over, lets the test say whether
// a dialogue is active and which dialogue is shown, and can run the handed code for real on the modem
// of the fleet (synchronously, on the calling thread).
#include "modem/manager.h"
#include "storage/history.h"
#include "ui/page_api/views.h"
#include "ussd/session.h"

#include <QStringList>
#include <memory>

struct Preset {
    QString device_id;
    QString code;
    QString display;
    QStringList secrets;
    parlune::ussd::SessionMeta meta;
};

class RecordingSession : public parlune::ui::page_api::SessionView {
public:
    RecordingSession(parlune::modem::ModemManager& manager,
                     std::shared_ptr<parlune::storage::HistoryStore> history, parlune::ussd::SimBookApi& book)
        : manager_(manager), history_(std::move(history)), book_(&book, [](parlune::ussd::SimBookApi*) {}) {}

    void select_modem(const QString&) override {}
    void set_modems(const parlune::ui::page_api::ModemInfos& infos) override { modem_lists << infos; }
    void render() override {}
    void reload_favorites() override {}
    void shutdown() override { ++shutdowns; }
    bool start_preset(const QString& device_id, const QString& code, const QString& display,
                      const QStringList& secrets, const parlune::ussd::SessionMeta& meta,
                      parlune::ui::page_api::UserConfirmed) override {
        presets << Preset{device_id, code, display, secrets, meta};
        if (!accept)
            return false;
        if (drive) {
            const auto device = manager_.get(device_id);
            auto timings = [] { return parlune::ussd::SessionTimings{2.0, 2.0, 0.01}; };
            current =
                std::make_shared<parlune::ussd::UssdSession>(device, timings, history_, secrets, meta, book_);
            current->start(code, display);
        }
        Q_EMIT state_changed();
        return true;
    }
    bool session_active() const override { return active || (current && current->is_open()); }
    std::shared_ptr<parlune::ussd::UssdSession> current_session() const override { return current; }

    QList<Preset> presets;
    QList<parlune::ui::page_api::ModemInfos> modem_lists;
    int shutdowns = 0;
    bool accept = true;  // what start_preset answers
    bool drive = false;  // run the code on the fleet's modem
    bool active = false;
    std::shared_ptr<parlune::ussd::UssdSession> current;

private:
    parlune::modem::ModemManager& manager_;
    std::shared_ptr<parlune::storage::HistoryStore> history_;
    std::shared_ptr<parlune::ussd::SimBookApi> book_;  // not owned
};
