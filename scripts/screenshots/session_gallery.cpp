/*
 * Builds one row of three session panels, each running a dialogue on its own simulated modem: a
 * menu, a PIN question and a finished top-up. For each one a world is made, a captioned panel is
 * put on it, and a code is sent through the panel's own field and button. The builder waits for
 * each dialogue to settle before moving on, so what is pictured is the panel's real state. The
 * worlds stay in a static list, because the returned widget refers to their stores without owning
 * them.
 */
#include "app/config.h"
#include "gallery.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "seed.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/workers/pool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace parlune::ui::screenshots {

namespace {

// One simulated modem with its own fleet, history and book: the dialogues of the pictures really run.
struct World : PictureStores {
    // No parent is passed to PictureStores: the unique_ptr in worlds() is the sole owner. The
    // serial given here becomes the modem's id, so callers pass the same string to panel_in.
    World(const QString& serial, const QString& op, const modem::UssdScript& script) {
        quick_waits();
        modem::SimulatedDeviceOptions o;
        o.serial = serial;
        o.operator_name = op;
        o.latency = 0.05;
        o.script = script;
        manager.add_simulated(std::make_shared<modem::SimulatedDevice>(o));
    }
};

// The worlds live to the end of the program: the panels of both languages hold their stores.
std::vector<std::unique_ptr<World>>& worlds() {
    static std::vector<std::unique_ptr<World>> all;
    return all;
}

// Widgets are made without a parent; adding the column to the row hands them to the row's widget.
// The panel keeps using the world's stores, so `world` must outlive it.
session::SessionPanel* panel_in(QHBoxLayout* row, const QString& caption, World& world, const QString& id) {
    auto* col = new QVBoxLayout;
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("muted"));
    col->addWidget(label);
    auto* panel = new session::SessionPanel(world.manager, world.settings, *world.history, world.prompts,
                                            false, world.book.get());
    panel->setMinimumSize(600, 860);
    col->addWidget(panel, 1);
    row->addLayout(col, 1);
    // The list goes in before the selection, since `id` names one of its modems.
    panel->set_modems(world.manager.infos());
    panel->select_modem(id);
    return panel;
}

// Types the code and presses the send button as a clerk would; true once a dialogue exists and is
// no longer busy. The button is searched inside "codeRow", so another child named "primary"
// elsewhere in the panel cannot be picked.
bool start(session::SessionPanel* panel, const QString& code) {
    panel->findChild<QLineEdit*>(QStringLiteral("code"))->setText(code);
    panel->findChild<QWidget*>(QStringLiteral("codeRow"))
        ->findChild<QPushButton*>(QStringLiteral("primary"))
        ->click();
    return wait_for([panel] { return panel->current() && !panel->current()->busy; });
}

modem::UssdScript menu_script() {
    using T = QList<QPair<QString, std::optional<QString>>>;
    // A single state with an empty reply list: the dialogue stops at this menu, which is what the
    // picture needs.
    return {{QStringLiteral("root"),
             {QStringLiteral("Bienvenue chez Demo Telecom\nOffres internet\n1. Pass Semaine 500 DA - 5 Go - "
                             "valable 7 jours\nServices\n2. Consulter le solde\n3. Mes numéros favoris\n"
                             "0. Retour\n00. Accueil"),
              T{}}}};
}

modem::UssdScript pin_script() {
    using T = QList<QPair<QString, std::optional<QString>>>;
    return {{QStringLiteral("root"), {QStringLiteral("Transfert de crédit\nEntrez votre code PIN :"), T{}}}};
}

}  // namespace

QWidget* build_session_gallery() {
    workers::init_dispatcher();
    // The language goes into each serial, so "DEMO-M-fr" and "DEMO-M-ar" are distinct modems
    // although both worlds stay alive.
    const QString lang = i18n::current_language();
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(28, 24, 28, 28);
    row->setSpacing(28);

    worlds().push_back(
        std::make_unique<World>(QStringLiteral("DEMO-M-") + lang, QStringLiteral("Djezzy"), menu_script()));
    // This reference survives the later push_back calls: growing the vector moves the unique_ptrs,
    // not the World objects they point to.
    World& menu_world = *worlds().back();
    session::SessionPanel* menu = panel_in(row, t("Menu avec une offre payante", "قائمة بعرض مدفوع"),
                                           menu_world, QStringLiteral("DEMO-M-") + lang);
    start(menu, QStringLiteral("*600#"));

    worlds().push_back(
        std::make_unique<World>(QStringLiteral("DEMO-P-") + lang, QStringLiteral("Ooredoo"), pin_script()));
    World& pin_world = *worlds().back();
    session::SessionPanel* pin =
        panel_in(row, t("Code secret demandé", "رمز سري مطلوب"), pin_world, QStringLiteral("DEMO-P-") + lang);
    start(pin, QStringLiteral("*610#"));
    // The PIN is typed but not sent, which leaves the dialogue at its question with the field
    // filled.
    pin->findChild<QLineEdit*>(QStringLiteral("input"))->setText(QStringLiteral("9876"));

    // A transfer confirmed on the modem's own question, as the counter would do it.
    worlds().push_back(std::make_unique<World>(QStringLiteral("DEMO-T-") + lang, QStringLiteral("Djezzy"),
                                               modem::default_script()));
    World& transfer_world = *worlds().back();
    // The SIM's PIN is stored: the steps show it masked.
    transfer_world.settings.set_pin(QStringLiteral("DEMO-T-") + lang, QStringLiteral("9876"));
    session::SessionPanel* done =
        panel_in(row, t("Recharge réussie", "شحن ناجح"), transfer_world, QStringLiteral("DEMO-T-") + lang);
    // The last field, 9876, is the PIN stored above; change both together. The call ends at the
    // modem's question, answered below with "1".
    start(done, QStringLiteral("*760*0770123456*500*9876#"));
    click_choice(done, QStringLiteral("1"));
    wait_for([done] { return done->current() && !done->current()->busy; });
    done->render();
    return root;
}

}  // namespace parlune::ui::screenshots
