#pragma once
// The modem list of the session page: one card per modem of the latest scan, the manual rescan, and the
// selection that follows a device id across scans.
#include "modem/device_api.h"
#include "ui/page_api/page.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace parlune::ui::session {

// Dot colour and state-line colour of a modem state; a state without an entry gets the neutral pair.
QString modem_state_dot_color(const QString& state);
QString modem_state_text_color(const QString& state);

// "Signal" line's gauge: five cells, full for each reported bar (clamped to 0..5), "?" when none reported.
QString modem_signal_gauge(int signal_bars);

class ModemList;

// The content of one row: state dot, model (and the simulated badge), operator, state line, address, signal.
class ModemCard : public QWidget {
    Q_OBJECT
public:
    explicit ModemCard(const modem::ModemInfo& info, QWidget* parent = nullptr);
};

// The session page's modem list: reports the chosen device and the user's rescan request.
class ModemPanel : public QWidget {
    Q_OBJECT
public:
    explicit ModemPanel(QWidget* parent = nullptr);

    // Shows whether a scan runs: the refresh button is off meanwhile.
    void set_scanning(bool scanning);
    // Replaces every row; the selected device stays selected when it is still there.
    void set_modems(const page_api::ModemInfos& infos);

    QString selected() const { return selected_; }

Q_SIGNALS:
    void modem_selected(const QString& device_id);
    void refresh_requested();

private:
    void build();
    // Replaces the rows; the row made current (the chosen device's, else the first), -1 when none.
    int rebuild(const page_api::ModemInfos& infos);
    void on_current_changed(QListWidgetItem* current);

    QPushButton* refresh_ = nullptr;
    QLabel* count_ = nullptr;
    ModemList* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QString selected_;
    std::optional<page_api::ModemInfos> shown_;  // what the rows show, once a list came
};

}  // namespace parlune::ui::session
