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
// returning. An empty error code on success, else the system's error.
std::error_code replace_file(const std::wstring& source, const std::wstring& target);

// Whether the process with this id still runs; one we may not look at (access denied) counts as
// running.
bool process_alive(unsigned long pid);

}  // namespace parlune::base::win32
