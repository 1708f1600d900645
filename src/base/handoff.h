#pragma once
// Hand-overs between threads that the thread sanitizer cannot see. Qt's queued calls, its blocking
// queued calls and QThread::wait() order memory with locks inside Qt, which is not built with the
// sanitizer: to it, what one thread did before handing over and what the other does after look like a
// race. handoff_release(key) on the handing side before the hand-over, and handoff_acquire(key) on the
// receiving side after it, with the same key (any address both sides know), tell it the order.
// They order nothing themselves, and are empty outside a thread-sanitizer build.
#if defined(__SANITIZE_THREAD__)
#define PARLUNE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PARLUNE_TSAN 1
#endif
#endif

#ifdef PARLUNE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace parlune::base {

inline void handoff_release([[maybe_unused]] const void* key) {
#ifdef PARLUNE_TSAN
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void handoff_acquire([[maybe_unused]] const void* key) {
#ifdef PARLUNE_TSAN
    __tsan_acquire(const_cast<void*>(key));
#endif
}

}  // namespace parlune::base
