#pragma once
// The one page the window's tests hand it: it shows only its name and writes every call of the page contract
// into a shared list, "<page>.<call>", with the modem lists it was given.
#include "ui/page_api/page_row.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace parlune::test {

struct PageCalls {
    QStringList calls;
    QHash<QString, ui::page_api::ModemInfos> lists;  // the latest list each page was given
    void add(const QString& call) { calls << call; }
};

class RecordingPage : public ui::page_api::Page {
    Q_OBJECT
public:
    // `calls` may be null: the page then records nothing.
    RecordingPage(ui::page_api::PageKey key, PageCalls* calls, const ui::page_api::PageDeps& deps,
                  QWidget* parent);

    // "<page>.set_modems"
    void set_modems(const ui::page_api::ModemInfos& infos) override;
    // "<page>.set_scanning(true)"
    void set_scanning(bool scanning) override;
    // "<page>.refresh(data)", "<page>.refresh(shown, visible)"...
    void refresh(ui::page_api::Refresh why, bool visible) override;
    // "<page>.shutdown"
    void shutdown() override;

    // The window's rescan request, as a page's refresh button would ask for it.
    void rescan() const { rescan_(); }

private:
    void add(const QString& call);

    const QString name_;
    PageCalls* calls_;
    std::function<void()> rescan_;
};

// The program's rows, each page made as a recording one that writes "made.<page>" first; `made` (may be
// null) keeps them by key. The groups, heights, headers and badges stay the program's.
ui::page_api::PageRows recording_pages(PageCalls* calls = nullptr,
                                       QMap<ui::page_api::PageKey, RecordingPage*>* made = nullptr);

// "shown", "data", "settings", "clock".
QString refresh_name(ui::page_api::Refresh why);

}  // namespace parlune::test
