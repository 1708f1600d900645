/*
 * Swaps the factory in each of the program's page rows for one that makes a recording page, so a
 * test can read back what the window asked of its pages. Pages made from one set of rows write to
 * the same call list, which therefore also gives the order of calls between different pages. The
 * factories keep the bare pointers they were given, so the list must outlive the rows and the
 * pages made from them.
 */
#include "recording_page.h"

#include "i18n/strings.h"
#include "ui/kit/widgets.h"
#include "ui/shell/composition.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parlune::test {

using namespace parlune::ui::page_api;

RecordingPage::RecordingPage(PageKey key, PageCalls* calls, const PageDeps& deps, QWidget* parent)
    : Page(parent), name_(page_name(key)), calls_(calls), rescan_(deps.rescan) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui::kit::label(i18n::tr(QStringLiteral("nav.") + name_), QStringLiteral("muted")), 0,
                      Qt::AlignCenter);
}

void RecordingPage::add(const QString& call) {
    if (calls_)
        calls_->add(name_ + u'.' + call);
}

void RecordingPage::set_modems(const ModemInfos& infos) {
    add(QStringLiteral("set_modems"));
    if (calls_)
        calls_->lists.insert(name_, infos);
}

void RecordingPage::set_scanning(bool scanning) {
    add(QStringLiteral("set_scanning(%1)").arg(scanning ? QStringLiteral("true") : QStringLiteral("false")));
}

void RecordingPage::refresh(Refresh why, bool visible) {
    add(QStringLiteral("refresh(%1%2)")
            .arg(refresh_name(why), visible ? QStringLiteral(", visible") : QString()));
}

void RecordingPage::shutdown() {
    add(QStringLiteral("shutdown"));
}

QString refresh_name(Refresh why) {
    switch (why) {
        case Refresh::Shown:
            return QStringLiteral("shown");
        case Refresh::DataChanged:
            return QStringLiteral("data");
        case Refresh::SettingsChanged:
            return QStringLiteral("settings");
        case Refresh::Clock:
            return QStringLiteral("clock");
    }
    // Reached only by a value that no case names; with no default, a compiler can warn about an
    // enumerator left out.
    return {};
}

PageRows recording_pages(PageCalls* calls, QMap<PageKey, RecordingPage*>* made) {
    PageRows rows = ui::shell::program_pages();
    // The key is copied into the factory because `row` is a loop reference, gone by the time the
    // window calls it.
    for (PageRow& row : rows)
        row.make = [key = row.key, calls, made](const PageDeps& deps, QWidget* parent) -> Page* {
            if (calls)
                calls->add(QStringLiteral("made.") + page_name(key));
            auto* page = new RecordingPage(key, calls, deps, parent);
            if (made)
                made->insert(key, page);
            return page;
        };
    return rows;
}

}  // namespace parlune::test
