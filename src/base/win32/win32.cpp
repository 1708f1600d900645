#include "base/win32/win32.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// wincrypt.h needs the types of windows.h: keep it after.
#include <wincrypt.h>

#include <climits>

namespace parlune::base::win32 {

namespace {

std::optional<Bytes> dpapi(const Bytes& data, bool protect) {
    if (data.size() > ULONG_MAX)
        return std::nullopt;
    // The API takes a non-const pointer but does not write through it.
    Bytes buffer(data);
    DATA_BLOB in{static_cast<DWORD>(buffer.size()), buffer.data()};
    DATA_BLOB out{0, nullptr};
    const BOOL ok =
        protect
            ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        return std::nullopt;
    Bytes result(out.pbData, out.pbData + out.cbData);
    // The system's copy of an opened secret does not outlive this call.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

}  // namespace

std::optional<Bytes> protect_data(const Bytes& clear) {
    return dpapi(clear, true);
}

std::optional<Bytes> unprotect_data(const Bytes& sealed) {
    return dpapi(sealed, false);
}

unsigned oem_code_page() {
    return GetOEMCP();
}

std::optional<std::wstring> decode(unsigned code_page, const std::string& bytes) {
    if (bytes.empty())
        return std::wstring();
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), n) != n)
        return std::nullopt;
    return wide;
}

std::optional<std::wstring> decode_oem(const std::string& bytes) {
    return decode(CP_OEMCP, bytes);
}

std::error_code replace_file(const std::wstring& source, const std::wstring& target) {
    // The new content on the disk before it takes the old file's place.
    const HANDLE h = CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
    // Over an existing file: it keeps its attributes, its access rights and its creation time.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr))
            return {};
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return std::error_code(static_cast<int>(error), std::system_category());
    }
    // No file to replace (or no source, which the move reports as such).
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

SessionLock::SessionLock(const std::wstring& name, unsigned long timeout_ms) {
    handle_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!handle_)
        return;
    const DWORD waited = WaitForSingleObject(handle_, timeout_ms);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

SessionLock::~SessionLock() {
    if (held_)
        ReleaseMutex(handle_);
    if (handle_)
        CloseHandle(handle_);
}

bool process_alive(unsigned long pid) {
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

}  // namespace parlune::base::win32

#endif
