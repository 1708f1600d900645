#include "ui/workers/loop_thread.h"

namespace parlune::ui::workers {

LoopThread::~LoopThread() {
    end_loop();
}

void LoopThread::stop() {
    stop_.store(true);
    wake_.set();
}

void LoopThread::wake_loop() {
    wake_.set();
}

void LoopThread::pause(std::chrono::milliseconds timeout) {
    wake_.wait(timeout);
    wake_.clear();
}

void LoopThread::end_loop() {
    // Destroying a running QThread aborts the program; a bounded wait is the owner's job, this is
    // the last resort.
    if (isRunning()) {
        stop();
        wait();
    }
    // Pairs with the end of run(): a thread checker then sees the loop's last accesses come first.
    wake_.is_set();
}

void LoopThread::run() {
    loop();
    wake_.clear();  // the last access of the loop, under the event's lock
}

}  // namespace parlune::ui::workers
