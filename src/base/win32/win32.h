#pragma once
// The Win32 calls of the platform layers, in plain C++ without Qt, so that they can be built and
// tested on their own (tests/win32, run under Wine by `make windows`). Windows only.
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace parlune::base::win32 {

using Bytes = std::vector<unsigned char>;

// Seals bytes for the current user (DPAPI); never shows a prompt. None when Windows refuses.
std::optional<Bytes> protect_data(const Bytes& clear);

// Opens what protect_data sealed; none for a blob that is damaged or sealed by another user.
std::optional<Bytes> unprotect_data(const Bytes& sealed);

// The OEM code page, the one console tools write in (437, 850, ...).
unsigned oem_code_page();

// Text in the given code page to UTF-16; none when the page is unknown to the system.
std::optional<std::wstring> decode(unsigned code_page, const std::string& bytes);

// A console tool's output (OEM code page) to UTF-16.
std::optional<std::wstring> decode_oem(const std::string& bytes);

// Puts source in place of target in one step (target may exist) and flushes it to the disk before
// returning. An existing target keeps its attributes and access rights (ReplaceFileW); a missing one is
// made by a move. An empty error code on success, else the system's error.
std::error_code replace_file(const std::wstring& source, const std::wstring& target);

// A mutex shared by the processes of the session under `name` (no backslash), taken within `timeout_ms`
// milliseconds by the constructing thread, which releases it by destroying the object; one left by a
// holder that ended is taken too. held() is false when it could not be taken in time.
class SessionLock {
public:
    SessionLock(const std::wstring& name, unsigned long timeout_ms);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    bool held() const { return held_; }

private:
    void* handle_ = nullptr;
    bool held_ = false;
};

// Whether the process with this id still runs; one we may not look at (access denied) counts as
// running.
bool process_alive(unsigned long pid);

}  // namespace parlune::base::win32
