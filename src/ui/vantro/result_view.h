#pragma once
// The outcome of the top-up shown above its dialogue: a round badge in the outcome's colour, the title and
// the reason, or the balance a consultation read. Hidden while nothing is decided. Interface thread only.
#include <QFrame>
#include <memory>

class QLabel;

namespace parlune::storage {
class HistoryStore;
}
namespace parlune::ussd {
class UssdSession;
}

namespace parlune::ui::vantro {

class ResultView : public QFrame {
public:
    explicit ResultView(QWidget* parent = nullptr);

    // The outcome of `session` (the stored one wins, it may have been settled since), or hidden.
    void render(const std::shared_ptr<ussd::UssdSession>& session, storage::HistoryStore& history);

private:
    QLabel* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* sub_ = nullptr;
};

}  // namespace parlune::ui::vantro
