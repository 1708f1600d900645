/*
 * Supplies a page factory whose pages hold one muted, centred label and do no work. A shared
 * template builds the label on top of whichever view interface it is given, and each concrete page
 * adds empty overrides for that interface. The makers ignore the page dependencies, so the window
 * can be built without a page touching the stores or the modems.
 */
#include "standin_pages.h"

#include "i18n/strings.h"
#include "ui/kit/widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parlune::test {

using namespace parlune::ui::page_api;

namespace {

// Deriving from the template parameter lets one constructor serve every view interface, provided
// the interface can be constructed from a parent widget alone. The layout belongs to the page and
// gives it the label as a child, so both go when the page does.
template <class View>
class Standin : public View {
public:
    explicit Standin(const QString& nav_key, QWidget* parent) : View(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(ui::kit::label(i18n::tr(nav_key), QStringLiteral("muted")), 0, Qt::AlignCenter);
    }
};

// The answers agree with each other: a preset is always refused, so no session is ever active and
// there is none to return.
class StandinSession : public Standin<SessionView> {
public:
    explicit StandinSession(QWidget* parent) : Standin(QStringLiteral("nav.session"), parent) {}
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
    explicit StandinDashboard(QWidget* parent) : Standin(QStringLiteral("nav.dashboard"), parent) {}
    void refresh() override {}
    void set_modems(const ModemInfos&) override {}
};

class StandinVantro : public Standin<VantroView> {
public:
    explicit StandinVantro(QWidget* parent) : Standin(QStringLiteral("nav.vantro"), parent) {}
    void set_modems(const ModemInfos&) override {}
    void reload_recent() override {}
    void render_session() override {}
    void render_result() override {}
    void refresh_modems() override {}
    void shutdown() override {}
};

// Shows the same "nav.session" text as the session page, so the label alone does not tell the two
// apart.
class StandinModems : public Standin<ModemListView> {
public:
    explicit StandinModems(QWidget* parent) : Standin(QStringLiteral("nav.session"), parent) {}
    void set_modems(const ModemInfos&) override {}
    void set_scanning(bool) override {}
};

class StandinHistory : public Standin<HistoryView> {
public:
    explicit StandinHistory(QWidget* parent) : Standin(QStringLiteral("nav.history"), parent) {}
    void reload() override {}
};

class StandinSims : public Standin<SimsView> {
public:
    explicit StandinSims(QWidget* parent) : Standin(QStringLiteral("nav.sims"), parent) {}
    void refresh() override {}
    void set_modems(const ModemInfos&) override {}
};

}  // namespace

// Gives a captureless factory for one concrete page. The template parameter hides the page_api
// type of the same name inside this function. The new page is owned by the parent it is handed;
// with a null parent, the caller must delete it.
template <class Page>
auto maker() {
    return [](const PageDeps&, QWidget* parent) { return new Page(parent); };
}

PageFactory standin_pages() {
    PageFactory f;
    f.dashboard = maker<StandinDashboard>();
    f.vantro = maker<StandinVantro>();
    f.modems = maker<StandinModems>();
    f.session = maker<StandinSession>();
    f.history = maker<StandinHistory>();
    f.sims = maker<StandinSims>();
    return f;
}

}  // namespace parlune::test
