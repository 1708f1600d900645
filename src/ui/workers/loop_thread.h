#pragma once
// The plumbing both background loops share: a stop flag and a wake-up event that cuts a wait short.
#include "ui/workers/loop.h"

#include <QThread>
#include <atomic>
#include <chrono>

namespace parlune::ui::workers {

class LoopThread : public QThread {
    Q_OBJECT
public:
    // Ends the loop after the turn in progress (or at once when waiting); does not wait.
    void stop();

protected:
    LoopThread() = default;
    // The owner stops the loop and waits for it. A subclass's destructor calls end_loop() first: its
    // loop() uses the subclass's members.
    ~LoopThread() override;

    // Any thread: cuts the current or next pause short.
    void wake_loop();
    // Waits up to `timeout` or until woken, then takes the wake-up.
    void pause(std::chrono::milliseconds timeout);
    bool stopping() const { return stop_.load(); }
    // Last resort of a subclass's destructor: stops the loop and waits for it.
    void end_loop();

    // The loop itself, run by run().
    virtual void loop() = 0;

private:
    void run() final;

    WakeEvent wake_;
    std::atomic<bool> stop_{false};
};

}  // namespace parlune::ui::workers
