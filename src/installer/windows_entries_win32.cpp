/*
 * Connects an installation to Windows through the shell, COM, the registry and process creation.
 * Text arrives as UTF-8 or as paths and becomes wide strings before it goes to the system; error
 * codes go back to text through system_message, which win32_text and hresult_text share. The
 * shortcut calls create COM objects on the calling thread, so COM has to be initialised there
 * first. No state is kept between calls: each handle, interface and system-allocated buffer is
 * released in the function that obtained it. register_installed_app and delete_installed_app_entry
 * work on the same per-user key, so the second undoes the first.
 */
#include "installer/windows_entries.h"

#include <fmt/format.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cwchar>
#include <string_view>

#include "core/uuid.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace installer {

namespace {

std::wstring wide(std::string_view text) { return platform::path_from_utf8(text).wstring(); }

// The system's message for a code, without its line end; empty when it has none.
std::string system_message(DWORD code) {
    // The system allocates the text and stores its address here. On failure this stays null and
    // the length is 0, which gives an empty string and makes LocalFree do nothing.
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the parameter declared as a string takes the address of
    // the pointer instead, hence the cast. Inserts are ignored because no arguments are passed for
    // placeholders such as %1.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return platform::path_to_utf8(std::filesystem::path(text));
}

// Releases a COM interface when it goes.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    // Two copies would each release the same reference, so copying is off.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (m_ptr != nullptr) m_ptr->Release();
    }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    // For calls that hand an interface back through void**. The pointer is overwritten without a
    // release, so use it only on an empty ComRef.
    void** out() { return reinterpret_cast<void**>(&m_ptr); }

  private:
    T* m_ptr = nullptr;
};

constexpr const char* kRegisterFailed = "Could not register Ostrel Companion in Windows Installed apps: {}";

// An argument as CommandLineToArgvW reads it back.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // An argument without spaces, tabs or quotes goes in as it is. An empty one has to be quoted,
    // since as bare text it would vanish from the line and shift the arguments after it.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        if (c == L'"') line += L'\\';
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Our environment block with `extra` ("NAME=value") set over it.
std::wstring environment_with(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a run of zero-terminated strings closed by an empty one, so stepping past a
        // terminator lands on the next entry or on the end.
        for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& item : extra) {
        const std::wstring entry = platform::path_from_utf8(item).wstring();
        // The equals sign stays part of the name so that only whole names match: PATH= replaces
        // Path=C:\x but leaves PATHEXT=.EXE, whose fifth character differs.
        const std::wstring name = entry.substr(0, entry.find(L'=') + 1);
        // Windows ignores case in variable names, hence TRUE. An entry shorter than the name is
        // compared at its own length and so cannot be equal. Of two items with the same name in
        // extra, the later one wins.
        std::erase_if(entries, [&](const std::wstring& e) {
            return CompareStringOrdinal(e.c_str(), static_cast<int>(std::min(e.size(), name.size())), name.c_str(),
                                        static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        });
        entries.push_back(entry);
    }
    std::wstring block;
    for (const auto& e : entries) block += e + L'\0';
    // One more zero closes the block; CreateProcessW reads entries until it meets it.
    block += L'\0';
    return block;
}

}  // namespace

std::uint32_t start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                            std::uint32_t flags, const std::vector<std::string>& extra_env,
                            const std::filesystem::path* working_dir) {
    // The program's own path comes first because a process takes the first word of its command
    // line as its name. A Windows file name cannot contain a quote, so wrapping it is enough.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const auto& arg : args) append_argument(line, platform::path_from_utf8(arg).wstring());
    std::wstring environment;
    // With nothing to add, the string stays empty and null is passed below, so the new process
    // inherits our environment. A wide-character block needs the Unicode flag, or it would be read
    // as ANSI text.
    if (!extra_env.empty()) {
        environment = environment_with(extra_env);
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets our own mutable string. FALSE
    // keeps our inheritable handles out of the new process.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        working_dir != nullptr ? working_dir->c_str() : nullptr, &startup, &process)) {
        return GetLastError();
    }
    // Closing these gives up only our access; the process runs on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ERROR_SUCCESS;
}

std::string win32_text(std::uint32_t code) {
    return fmt::format("{} (os error {})", system_message(static_cast<DWORD>(code)), code);
}

std::string hresult_text(long result) {
    // As an unsigned value it prints as the familiar eight hex digits: -2147024882 shows as
    // 0x8007000E.
    const auto value = static_cast<std::uint32_t>(result);
    const std::string message = system_message(static_cast<DWORD>(value));
    if (message.empty()) return fmt::format("0x{:08X}", value);
    return fmt::format("{} (0x{:08X})", message, value);
}

core::Result<std::filesystem::path> known_folder_path(KnownFolder folder) {
#ifdef OSTREL_TEST_HOOKS
    if (auto root = platform::env_var("OSTREL_TEST_KNOWN_FOLDERS"); root && !root->empty()) {
        const auto base = platform::path_from_utf8(*root);
        switch (folder) {
            case KnownFolder::LocalAppData:
                return base / "LocalAppData";
            case KnownFolder::Programs:
                return base / "Programs";
            case KnownFolder::Desktop:
                return base / "Desktop";
            // The system folder has no test folder, so it leaves the switch and is asked of the
            // shell as usual.
            case KnownFolder::System:
                break;
        }
    }
#endif
    const KNOWNFOLDERID* id = &FOLDERID_LocalAppData;
    switch (folder) {
        case KnownFolder::LocalAppData:
            break;
        case KnownFolder::Programs:
            id = &FOLDERID_Programs;
            break;
        case KnownFolder::Desktop:
            id = &FOLDERID_Desktop;
            break;
        case KnownFolder::System:
            id = &FOLDERID_System;
            break;
    }
    wchar_t* text = nullptr;
    const HRESULT result = SHGetKnownFolderPath(*id, 0, nullptr, &text);
    std::filesystem::path path;
    if (SUCCEEDED(result) && text != nullptr) path = std::filesystem::path(text);
    // The buffer has to be freed whether or not the call succeeded; null is accepted.
    CoTaskMemFree(text);
    if (FAILED(result)) {
        return core::Error{fmt::format("Windows could not resolve a user folder: {}", hresult_text(result))};
    }
    return path;
}

core::Result<void> create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target) {
    // Lying in the shortcut's own folder, the temporary file can be renamed over it without
    // crossing volumes. The random UUID keeps two runs from using the same name.
    const auto temporary = shortcut.parent_path() / wide(".ostrel-" + core::Uuid::random_v4().hyphenated() + ".lnk");
    // Holds the error text, or nothing on success. The lambda lets a step return early while the
    // temporary file is still deleted afterwards.
    auto written = [&]() -> std::optional<std::string> {
        ComRef<IShellLinkW> link;
        HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
        // Each step runs only if the one before it succeeded, so result still holds the first
        // failure when it is checked.
        if (SUCCEEDED(result)) result = link->SetPath(target.c_str());
        if (SUCCEEDED(result)) result = link->SetWorkingDirectory(target.parent_path().c_str());
        if (SUCCEEDED(result)) result = link->SetDescription(wide(kShortcutDescription).c_str());
        if (SUCCEEDED(result)) result = link->SetIconLocation(target.c_str(), 0);
        if (SUCCEEDED(result)) {
            ComRef<IPersistFile> file;
            result = link->QueryInterface(IID_IPersistFile, file.out());
            if (SUCCEEDED(result)) result = file->Save(temporary.c_str(), TRUE);
        }
        if (FAILED(result)) return hresult_text(result);
        if (!MoveFileExW(temporary.c_str(), shortcut.c_str(), MOVEFILE_REPLACE_EXISTING))
            return win32_text(GetLastError());
        return std::nullopt;
    }();
    // After a successful move nothing has this name any more and the call simply fails; otherwise
    // it removes whatever Save had written.
    DeleteFileW(temporary.c_str());
    if (written) {
        return core::Error{
            fmt::format("Could not create the shortcut at {}: {}", platform::path_to_utf8(shortcut), *written)};
    }
    return core::success();
}

std::optional<std::filesystem::path> read_shortcut_target(const std::filesystem::path& shortcut) {
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out())))
        return std::nullopt;
    {
        ComRef<IPersistFile> file;
        if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return std::nullopt;
        if (FAILED(file->Load(shortcut.c_str(), 0))) return std::nullopt;
    }
    std::array<wchar_t, 1024> buffer{};
    if (FAILED(link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0))) return std::nullopt;
    // The scan is bounded by the buffer, so it stops at the end even if no terminator is found.
    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != L'\0') ++length;
    return std::filesystem::path(std::wstring(buffer.data(), length));
}

bool is_our_target(const std::filesystem::path& target, const std::filesystem::path& installed_exe) {
    const std::wstring& a = target.native();
    const std::wstring& b = installed_exe.native();
    if (a.size() != b.size()) return false;
    // Only A to Z are folded: C:\APPS equals c:\apps, while É and é stay different.
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The quotes keep a path with spaces together as one word: C:\My Apps\x.exe gives "C:\My
// Apps\x.exe" --uninstall.
std::wstring uninstall_command(const std::filesystem::path& installed_exe) {
    return L"\"" + installed_exe.wstring() + L"\" --uninstall";
}

core::Result<void> register_installed_app(const std::filesystem::path& installed_exe) {
    HKEY key = nullptr;
    // An existing key is opened rather than refused, so installing again overwrites the values in
    // place. Registry calls return plain Windows codes; wrapped as an HRESULT, access denied (5)
    // is shown as 0x80070005.
    LSTATUS status = RegCreateKeyW(HKEY_CURRENT_USER, kUninstallKey, &key);
    if (status != ERROR_SUCCESS)
        return core::Error{fmt::format(kRegisterFailed, hresult_text(HRESULT_FROM_WIN32(status)))};
    const std::wstring strings[][2] = {
        {L"DisplayVersion", wide(kDisplayVersion)},
        {L"Publisher", wide(kPublisher)},
        {L"DisplayIcon", installed_exe.wstring()},
        {L"InstallLocation", installed_exe.parent_path().wstring()},
        {L"UninstallString", uninstall_command(installed_exe)},
        {L"DisplayName", L"Ostrel Companion"},
    };
    for (const auto& [name, data] : strings) {
        // The size counts the terminating zero.
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        // The first failure ends the writing. Its status also stops the loop below and outlives
        // the closing of the key, to be reported at the end.
        if (status != ERROR_SUCCESS) break;
    }
    // Set to 1, these two tell Windows to offer no Modify or Repair button for the entry.
    for (const wchar_t* name : {L"NoModify", L"NoRepair"}) {
        if (status != ERROR_SUCCESS) break;
        const DWORD one = 1;
        status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return core::Error{fmt::format(kRegisterFailed, hresult_text(HRESULT_FROM_WIN32(status)))};
    return core::success();
}

core::Result<void> delete_installed_app_entry() {
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return core::success();
    return core::Error{
        fmt::format("Could not clear the Windows Installed apps entry: {}", hresult_text(HRESULT_FROM_WIN32(status)))};
}

}  // namespace installer
