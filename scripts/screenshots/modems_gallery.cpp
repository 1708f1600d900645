/*
 * Shows the modem list in three states side by side, each in its own captioned column. The panels
 * are fed by hand with set_modems() and set_scanning(), without a real scan, and the order of
 * these calls is what puts each one in its state.
 */
#include "gallery.h"
#include "i18n/strings.h"
#include "ui/session/modem_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace parlune::ui::screenshots {

namespace {

modem::ModemInfo info(const char* id, const char* model, const char* op, const char* ip, int bars,
                      const char* state) {
    modem::ModemInfo m;
    m.device_id = QString::fromUtf8(id);
    m.model = QString::fromUtf8(model);
    m.operator_name = QString::fromUtf8(op);
    m.source_ip = QString::fromUtf8(ip);
    m.signal_bars = bars;
    m.state = QString::fromUtf8(state);
    return m;
}

// One panel in a captioned column, as the session page shows it (at least 290 px wide).
session::ModemPanel* column(QHBoxLayout* row, const QString& caption) {
    auto* col = new QVBoxLayout;
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("muted"));
    col->addWidget(label);
    // Neither the label nor the panel has a parent here; they pass to the page when `row`, already
    // set on it, takes the column.
    auto* panel = new session::ModemPanel;
    panel->setMinimumSize(320, 620);
    col->addWidget(panel, 1);
    row->addLayout(col, 1);
    return panel;
}

}  // namespace

QWidget* build_modems_gallery() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(28, 24, 28, 28);
    row->setSpacing(28);

    // Four different cases: a simulated modem, a busy one, a blocked one without operator or
    // signal, and one in error with a long message.
    QList<modem::ModemInfo> fleet;
    modem::ModemInfo sim = info("SIM-MOB-01", "E3372h (simulé)", "Mobilis", "127.0.0.1", 4, "ready");
    sim.simulated = true;
    fleet << sim;
    fleet << info("867530901234567", "E8372", "Djezzy", "192.168.8.100", 3, "busy");
    fleet << info("G4T7K19A02", "E3372", "", "192.168.9.100", -1, "blocked");
    modem::ModemInfo broken = info("169.254.12.7", "Hi-Link", "Ooredoo", "169.254.12.7", 0, "error");
    broken.error =
        QStringLiteral("HTTPConnectionPool(host='192.168.10.1'): read timed out after 10.0 seconds");
    fleet << broken;

    session::ModemPanel* full =
        column(row, t("Quatre modems, le deuxième choisi", "أربعة مودمات، الثاني مختار"));
    full->set_modems(fleet);
    // The same four with the first two swapped: SIM-MOB-01 moves from first to second place, where
    // the caption expects the choice. The choice thus has to follow the modem and not its
    // position.
    full->set_modems({fleet[1], fleet[0], fleet[2], fleet[3]});
    full->set_scanning(false);

    session::ModemPanel* scanning = column(row, t("Première recherche", "البحث الأول"));
    // No list has been given yet, which sets a first scan apart from a scan that found nothing.
    scanning->set_scanning(true);

    session::ModemPanel* empty = column(row, t("Aucun modem", "لا يوجد مودم"));
    // The empty list arrives during a scan that then ends, so the panel shows a finished search
    // without result.
    empty->set_scanning(true);
    empty->set_modems({});
    empty->set_scanning(false);
    return root;
}

}  // namespace parlune::ui::screenshots
