#pragma once
// Allocator settings made once at start-up.

namespace parlune::base {

// With glibc, memory freed by a large listing (thousands of result rows) is kept for the next one
// instead of being handed back to the system after every call, which costs a page fault per page on the
// next call (most of a listing's time in a virtual machine). Keeps at most some tens of MB. Only the
// first call does anything; elsewhere it does nothing.
void keep_freed_memory();

}  // namespace parlune::base
