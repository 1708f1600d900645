// A helper of the Windows checks (scripts/windows/smoke): reads a program's resources the way Windows
// does and prints them: the publisher and copyright of its version information, its application
// manifest's execution level and supported systems, and the sizes its icon holds.
//   parlune_exe_check PROGRAM.exe
// Exit code 0 when all are there (CompanyName, LegalCopyright, asInvoker, Windows 10/11, icon images of
// 16, 24, 32, 48 and 256 px), 1 when one is missing, 2 when the program cannot be read.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// RT_GROUP_ICON and RT_MANIFEST, as the wide-character calls take them.
const LPCWSTR kGroupIcon = MAKEINTRESOURCEW(14);
const LPCWSTR kManifest = MAKEINTRESOURCEW(24);

std::wstring widen(const char* s) {
    const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    return out;
}

std::string utf8(const std::wstring& s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

// A string of the version information, in the first language it lists; empty when absent.
std::wstring version_string(const std::vector<char>& info, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* t = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) ||
        size < sizeof(Translation))
        return {};
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", t->language, t->code_page, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size) || size == 0)
        return {};
    return value;
}

std::string resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    *reinterpret_cast<LPWSTR*>(found) = name;
    return FALSE;
}

// The sizes of the images of the program's first icon group.
std::set<int> icon_sizes(HMODULE module) {
    LPWSTR name = nullptr;
    EnumResourceNamesW(module, kGroupIcon, first_name, reinterpret_cast<LONG_PTR>(&name));
    std::set<int> sizes;
    if (!name)
        return sizes;
    const std::string group = resource(module, kGroupIcon, name);
    // GRPICONDIR: reserved, type, count; then 14 bytes per image, its width first (0 meaning 256).
    if (group.size() < 6)
        return sizes;
    const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
        const int width = static_cast<unsigned char>(group[static_cast<size_t>(6 + 14 * i)]);
        sizes.insert(width == 0 ? 256 : width);
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: parlune_exe_check PROGRAM.exe\n", stderr);
        return 2;
    }
    const std::wstring path = widen(argv[1]);
    DWORD ignored = 0;
    const DWORD info_size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<char> info(info_size);
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (info_size == 0 || !GetFileVersionInfoW(path.c_str(), 0, info_size, info.data()) || !module) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    bool ok = true;
    for (const wchar_t* name : {L"CompanyName", L"LegalCopyright", L"ProductName", L"FileVersion"}) {
        const std::wstring value = version_string(info, name);
        std::printf("%s: %s\n", utf8(name).c_str(), value.empty() ? "(none)" : utf8(value).c_str());
        ok = ok && !value.empty();
    }

    const std::string manifest = resource(module, kManifest, MAKEINTRESOURCEW(1));
    const bool as_invoker = manifest.find("level=\"asInvoker\"") != std::string::npos;
    const bool windows_10 = manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos;
    std::printf("manifest: %s, execution level asInvoker: %s, Windows 10/11: %s\n",
                manifest.empty() ? "none" : "present", as_invoker ? "yes" : "no", windows_10 ? "yes" : "no");
    ok = ok && as_invoker && windows_10;

    const std::set<int> sizes = icon_sizes(module);
    std::printf("icon:");
    for (const int s : sizes)
        std::printf(" %d", s);
    std::printf("%s\n", sizes.empty() ? " none" : " px");
    for (const int wanted : {16, 24, 32, 48, 256})
        ok = ok && sizes.count(wanted) == 1;
    FreeLibrary(module);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
