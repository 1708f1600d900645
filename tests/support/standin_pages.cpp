#include "standin_pages.h"

#include "i18n/strings.h"
#include "ui/kit/widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parlune::test {

using namespace parlune::ui::page_api;

namespace {

template <class View>
class Standin : public View {
public:
    explicit Standin(const QString& nav_key) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(ui::kit::label(i18n::tr(nav_key), QStringLiteral("muted")), 0, Qt::AlignCenter);
    }
};

class StandinSession : public Standin<SessionView> {
public:
    StandinSession() : Standin(QStringLiteral("nav.session")) {}
    void select_modem(const QString&) override {}
    void set_modems(const ModemInfos&) override {}
    void render() override {}
    void reload_favorites() override {}
    void shutdown() override {}
    bool start_preset(const QString&, const QString&, const QString&, const QStringList&,
                      const ussd::SessionMeta&, UserConfirmed) override {
        return false;
    }
    bool session_active() const override { return false; }
    std::shared_ptr<ussd::UssdSession> current_session() const override { return nullptr; }
};

class StandinDashboard : public Standin<DashboardView> {
public:
    StandinDashboard() : Standin(QStringLiteral("nav.dashboard")) {}
    void refresh() override {}
    void set_modems(const ModemInfos&) override {}
};

class StandinVantro : public Standin<VantroView> {
public:
    StandinVantro() : Standin(QStringLiteral("nav.vantro")) {}
    void set_modems(const ModemInfos&) override {}
    void reload_recent() override {}
    void render_session() override {}
    void render_result() override {}
    void refresh_modems() override {}
    void shutdown() override {}
};

class StandinModems : public Standin<ModemListView> {
public:
    StandinModems() : Standin(QStringLiteral("nav.session")) {}
    void set_modems(const ModemInfos&) override {}
    void set_scanning(bool) override {}
};

class StandinHistory : public Standin<HistoryView> {
public:
    StandinHistory() : Standin(QStringLiteral("nav.history")) {}
    void reload() override {}
};

class StandinSims : public Standin<SimsView> {
public:
    StandinSims() : Standin(QStringLiteral("nav.sims")) {}
    void refresh() override {}
    void set_modems(const ModemInfos&) override {}
};

}  // namespace

PageSet make_standin_pages(const PageDeps&) {
    return {new StandinDashboard, new StandinVantro,  new StandinModems,
            new StandinSession,   new StandinHistory, new StandinSims};
}

}  // namespace parlune::test
