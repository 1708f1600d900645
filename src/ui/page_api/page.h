#pragma once
// The one contract between the window and its pages. The window knows a page only through it: it hands
// every page built so far the scan results, the scanning state, the refresh passes and the close, and each
// page decides what these mean for it. Every virtual does nothing unless the page says otherwise.
#include "modem/device_api.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <optional>

namespace parlune::ui::page_api {

using ModemInfos = QList<modem::ModemInfo>;

// The window's pages. Their text form names them only in the side bar's message keys, icons and properties.
enum class PageKey { Vantro, Dashboard, Session, History, Sims };

// "vantro", "dashboard", "session", "history", "sims".
QString page_name(PageKey key);
// The page of that name; none for any other text.
std::optional<PageKey> page_key(QStringView name);

// Why the window asks a page to refresh.
enum class Refresh {
    Shown,            // the user opened the page again
    DataChanged,      // stored data changed (a dialogue, a decision, the monitor)
    SettingsChanged,  // the settings were saved
    Clock,            // the window's minute: nothing stored changed, time went by
};

class Page : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The latest scan result.
    virtual void set_modems(const ModemInfos& infos) { Q_UNUSED(infos) }
    // A scan is under way, or over.
    virtual void set_scanning(bool scanning) { Q_UNUSED(scanning) }
    // One refresh pass of the window; `visible`: the page is the one shown.
    virtual void refresh(Refresh why, bool visible) {
        Q_UNUSED(why)
        Q_UNUSED(visible)
    }
    // The window closes: open dialogues end as interrupted, the page's jobs deliver nothing more.
    virtual void shutdown() {}

Q_SIGNALS:
    // The page changed stored data: the window runs a refresh pass.
    void changed();
    // The page asks the window to show another page.
    void navigate(parlune::ui::page_api::PageKey key);
};

}  // namespace parlune::ui::page_api
