#include "base/alloc.h"

#include <mutex>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#define PARLUNE_GLIBC_MALLOC 1
#endif

namespace parlune::base {

void keep_freed_memory() {
#ifdef PARLUNE_GLIBC_MALLOC
    static std::once_flag once;
    std::call_once(once, [] {
        // Free memory at the top of a heap goes back to the system only beyond 64 MB; a heap grows by
        // 16 MB more than asked. Setting the trim threshold also fixes the mmap threshold, which glibc
        // would otherwise raise by itself: blocks up to 32 MB (a listing's row array) then come from
        // the heaps too and are reused.
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TOP_PAD, 16 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    });
#endif
}

}  // namespace parlune::base
