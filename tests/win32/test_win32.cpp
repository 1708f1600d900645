// Round trips of the Win32 layer: a plain program (no Qt) that runs on Windows or under Wine.
// Prints one line per failed check and "N passed, M failed"; exits non-zero on any failure.
#include "base/win32/win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace w = parlune::base::win32;

namespace {

// Both counters are changed only by check and read by main once every group has run.
int g_passed = 0;
int g_failed = 0;

// A failed check is counted and printed but does not stop the run, so a caller must return or
// branch itself when later steps depend on the result.
void check(bool ok, const char* what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL: %s\n", what);
    }
}

// Copies the string byte for byte with no text conversion, so UTF-8 sequences reach the sealing
// calls unchanged.
w::Bytes bytes_of(const std::string& s) {
    return w::Bytes(s.begin(), s.end());
}

void protect_round_trip() {
    // UTF-8 of "Clé ١٢٣٤ 🔒", as the settings store a PIN or a secret.
    const std::string clear = "Cl\xC3\xA9 \xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4 \xF0\x9F\x94\x92";
    const auto sealed = w::protect_data(bytes_of(clear));
    check(sealed.has_value(), "protect_data seals a non-ASCII secret");
    // Everything below dereferences the optional, so an empty one ends the group here, after its
    // failure has been counted.
    if (!sealed)
        return;
    check(sealed->size() > clear.size() && *sealed != bytes_of(clear),
          "the sealed blob is not the clear text");
    const auto opened = w::unprotect_data(*sealed);
    check(opened && *opened == bytes_of(clear), "unprotect_data gives back the exact bytes");

    // This also keeps the index below in range: the clear text is 18 bytes, so a longer blob has
    // at least 19 and size() - 5 is at least 14.
    if (sealed->size() <= clear.size())
        return;
    // Damage near the end, inside the sealed data and its check value.
    w::Bytes tampered = *sealed;
    // XOR with a non-zero value always changes the byte, so the blob is sure to differ from the
    // sealed one.
    tampered[tampered.size() - 5] ^= 0x5A;
    const auto forged = w::unprotect_data(tampered);
    check(!forged || *forged != bytes_of(clear), "a tampered blob does not open to the secret");
    // Stricter than the check before it, which would also pass if the blob opened to some other
    // bytes.
    check(!forged, "a tampered blob is refused");
    check(!w::unprotect_data(bytes_of("not a sealed blob")), "bytes that were never sealed are refused");
    check(!w::unprotect_data({}), "an empty blob is refused");
}

void oem_decoding() {
    // "Carte réseau: à jour, débit 100 Mo/s ±1" plus a box-drawing or capital letter whose code
    // differs between the two pages a French or English console uses.
    const std::string bytes =
        "Carte r\x82seau: \x85 jour, d\x82"
        "bit 100 Mo/s \xF1"
        "1 \xB5";
    // The bytes 82, 85 and F1 mean the same in both pages. Only the last byte, B5, tells them
    // apart, so a mix-up of pages shows in the final character.
    const std::wstring common = L"Carte r\u00E9seau: \u00E0 jour, d\u00E9bit 100 Mo/s \u00B11 ";
    const std::wstring cp437 = common + L"\u2561";  // ╡
    const std::wstring cp850 = common + L"\u00C1";  // Á
    check(w::decode(437, bytes) == cp437, "code page 437 decodes to the right text");
    check(w::decode(850, bytes) == cp850, "code page 850 decodes to the right text");

    const unsigned oem = w::oem_code_page();
    std::printf("OEM code page: %u\n", oem);
    check(oem == GetOEMCP(), "oem_code_page is the system's OEM page");
    const auto decoded = w::decode_oem(bytes);
    // This comparison runs whatever the system's page is. The literal texts below are compared
    // only when it is 437 or 850.
    check(decoded == w::decode(oem, bytes), "decode_oem decodes in the OEM page");
    if (oem == 437)
        check(decoded == cp437, "decode_oem gives the code page 437 text");
    else if (oem == 850)
        check(decoded == cp850, "decode_oem gives the code page 850 text");
    check(w::decode_oem("") == std::wstring(), "empty output decodes to empty text");
    check(w::decode_oem("ipconfig /all\r\n") == L"ipconfig /all\r\n", "ASCII stays as it is");
}

// Returns the directory with a trailing backslash, so callers append a bare file name. The
// non-ASCII characters in the name make every path built from it exercise the wide calls, and the
// process id keeps simultaneous runs apart.
std::wstring temp_dir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring dir =
        std::wstring(base, n) + L"parlune-win32-test-\u00E9\u0661-" + std::to_wstring(GetCurrentProcessId());
    // The result is not looked at: a directory that already exists will do, and if none could be
    // made the first write_file check fails.
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\";
}

// CREATE_ALWAYS empties an existing file first. The handle is closed before returning, so it
// cannot block the later replace, and a short write counts as failure.
bool write_file(const std::wstring& path, const std::string& content) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == content.size();
}

std::string read_file(const std::wstring& path) {
    // Binary mode keeps "\r\n" as two characters, which the comparisons rely on. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path.c_str(), std::ios::binary);  // MinGW's streams take wide names
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void file_replace() {
    const std::wstring dir = temp_dir();
    const std::wstring target = dir + L"settings.json";
    const std::wstring source = dir + L"settings.tmp";

    // The old content is the longer one, so a tail left over from it would show up in the
    // comparison after the replace.
    check(write_file(target, "old content, longer than the new one\r\n"), "the old file is written");
    check(write_file(source, "new\r\n"), "the new file is written");
    const std::error_code ec = w::replace_file(source, target);
    check(!ec, "replace_file replaces an existing file");
    check(read_file(target) == "new\r\n", "the target holds the new content");
    check(!exists(source), "no source file is left");

    const std::wstring fresh = dir + L"fr\u00E9sh.json";
    check(write_file(source, "first"), "a second new file is written");
    check(!w::replace_file(source, fresh), "replace_file creates a missing target");
    check(read_file(fresh) == "first" && !exists(source), "the created target holds the content");

    // The target still holds "new\r\n" from the first replace, which is what the check after this
    // one compares against.
    const std::error_code missing = w::replace_file(dir + L"nothing.tmp", target);
    check(missing.value() == ERROR_FILE_NOT_FOUND, "a missing source is reported as such");
    check(read_file(target) == "new\r\n", "a failed replace leaves the target as it was");

    // RemoveDirectoryW only removes an empty directory, so both files have to go first.
    DeleteFileW(target.c_str());
    DeleteFileW(fresh.c_str());
    RemoveDirectoryW(dir.c_str());
}

// The id of a child that has ended, or 0. Its handle stays open meanwhile, so the id cannot go to a
// new process before the check.
DWORD ended_child(HANDLE& process) {
    // A writable array, because CreateProcessW may modify the command line buffer it is given.
    wchar_t command[] = L"cmd.exe /c exit 3";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return 0;
    CloseHandle(info.hThread);
    // Handed over before the wait, so the caller can close the handle even when the wait times out
    // after 60 seconds and 0 is returned.
    process = info.hProcess;
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0)
        return 0;
    return info.dwProcessId;
}

void process_liveness() {
    check(w::process_alive(GetCurrentProcessId()), "the current process is alive");

    // Stays null if the process could not be created, and the close at the end is then skipped.
    HANDLE child = nullptr;
    const DWORD pid = ended_child(child);
    check(pid != 0, "a child process starts and ends");
    if (pid != 0)
        check(!w::process_alive(pid), "a process that has ended is not alive");
    if (child)
        CloseHandle(child);

    check(!w::process_alive(0xFFFFFFF0UL), "an absurd id is not alive");
}

}  // namespace

int main() {
    protect_round_trip();
    oem_decoding();
    file_replace();
    process_liveness();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
