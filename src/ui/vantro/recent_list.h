#pragma once
// The last top-ups under the form: the card "Dernières recharges" with one row per top-up, newest first.
// Interface thread only.
#include <QFrame>

class QVBoxLayout;

namespace parlune::storage {
class HistoryStore;
}

namespace parlune::ui::vantro {

class RecentList : public QFrame {
public:
    explicit RecentList(storage::HistoryStore& history);

    // The six newest top-ups of the history again, or a line saying there is none yet.
    void reload();

private:
    storage::HistoryStore& history_;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace parlune::ui::vantro
