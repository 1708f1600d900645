#pragma once
// Runs code that must never wait on a named pipe (FIFO), so that a regression fails the test instead of
// hanging it: past the limit, a watcher keeps opening the pipes from both ends and draining them, which
// lets an opening or a read or write held by them go on. POSIX only.
#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Runs `fn` on the calling thread; true when it ended within `limit` on its own, false when the pipes at
// `fifos` had to be opened for it to end.
inline bool ends_without_help(std::chrono::milliseconds limit, const QStringList& fifos,
                              const std::function<void()>& fn) {
    // A write into a pipe the watcher closed again fails (EPIPE) instead of ending the process.
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> helped{false};
    std::thread watcher([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, limit, [&] { return done; }))
            return;
        helped = true;
        while (!done) {
            lock.unlock();
            for (const QString& path : fifos) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                char sink[4096];
                while (::read(fd, sink, sizeof sink) > 0) {
                }
                ::close(fd);
            }
            lock.lock();
            cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
        }
    });
    struct Finish {
        std::mutex& m;
        std::condition_variable& cv;
        bool& done;
        std::thread& watcher;
        void (*old_pipe)(int);
        ~Finish() {
            {
                std::lock_guard lock(m);
                done = true;
            }
            cv.notify_all();
            watcher.join();
            std::signal(SIGPIPE, old_pipe);
        }
    };
    {
        const Finish finish{m, cv, done, watcher, old_pipe};
        fn();
    }
    return !helped;
}
