/*
 * Drives the Windows program from the tests: starts it on a given data folder, finds its windows
 * by process id and title, copies its pixels from the screen, posts input messages and reads the
 * JSON files it publishes. Screen counts the input it sends, and caught_up waits until the
 * program's published counts reach those numbers, so that a step can look at the result of the one
 * before. Member joins the parts: open starts the program and gives its window to Screen, which
 * sign_in needs before it can click.
 */
#include "program_win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/fs.h"

namespace program_win32 {

using testing_support::wait_until;

std::filesystem::path program_path() { return platform::path_from_utf8(OSTREL_PROGRAM); }

// A failed start is recorded as a test failure, not thrown, and leaves m_child empty; wait_exit
// then returns none at once.
Program::Program(const std::filesystem::path& data, std::vector<std::string> extra_env,
                 std::optional<std::filesystem::path> working_dir,
                 const std::optional<std::filesystem::path>& error_log) {
    platform::ProcessSpec setup;
    setup.program = program_path();
    setup.working_dir = std::move(working_dir);
    setup.std_err = platform::StreamMode::Inherit;
    setup.env_set = std::move(extra_env);
    setup.env_set.push_back("LOCALAPPDATA=" + platform::path_to_utf8(data));
    // The child inherits our standard error as it stands when it starts: the
    // file, for that moment.
    HANDLE log = INVALID_HANDLE_VALUE;
    const HANDLE ours = GetStdHandle(STD_ERROR_HANDLE);
    if (error_log) {
        log = CreateFileW(error_log->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log == INVALID_HANDLE_VALUE) ADD_FAILURE() << "could not open " << error_log->string();
        if (log != INVALID_HANDLE_VALUE) SetStdHandle(STD_ERROR_HANDLE, log);
    }
    auto started = platform::ChildProcess::start(setup);
    if (log != INVALID_HANDLE_VALUE) {
        // Put back before the result is looked at, so that a failed start also leaves our standard
        // error as it was.
        SetStdHandle(STD_ERROR_HANDLE, ours);
        CloseHandle(log);
    }
    if (!started.ok()) {
        ADD_FAILURE() << "could not start the program: " << started.error().message;
        return;
    }
    m_child.emplace(std::move(*started));
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds limit) {
    if (!m_child) return std::nullopt;
    std::optional<int> status;
    (void)wait_until(
        [&] {
            status = m_child->try_wait();
            return status.has_value();
        },
        "the program to end", limit);
    // None means the program was still running when the limit passed.
    return status;
}

std::vector<Shown> windows_of(DWORD pid, std::wstring_view title) {
    struct Search {
        DWORD pid;
        std::wstring_view title;
        std::vector<Shown> found;
    } search{pid, title, {}};
    // The callback is a plain function pointer and cannot capture, so the search travels through
    // the LPARAM. It returns TRUE on each path, since FALSE would stop the enumeration and lose
    // later matches.
    EnumWindows(
        [](HWND hwnd, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner != s.pid || !IsWindowVisible(hwnd)) return TRUE;
            wchar_t title[128] = {};
            GetWindowTextW(hwnd, title, 128);
            if (std::wstring_view(title) != s.title) return TRUE;
            wchar_t class_name[16] = {};
            GetClassNameW(hwnd, class_name, 16);
            // #32770 is the system's window class for dialogs, message boxes included.
            Shown shown{hwnd, std::wstring_view(class_name) == L"#32770", {}};
            GetClientRect(hwnd, &shown.client);
            POINT origin{0, 0};
            // The client rectangle starts at 0,0; Picture copies from the screen and needs it in
            // screen coordinates. A 1020 wide client area at screen x 30 becomes left 30, right
            // 1050.
            ClientToScreen(hwnd, &origin);
            OffsetRect(&shown.client, origin.x, origin.y);
            s.found.push_back(shown);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<Shown> main_window(DWORD pid) {
    for (const Shown& w : windows_of(pid))
        if (!w.dialog) return w;
    return std::nullopt;
}

std::optional<Shown> message_box(DWORD pid) {
    for (const Shown& w : windows_of(pid))
        if (w.dialog) return w;
    return std::nullopt;
}

// A window can be visible before its first frame is drawn, so each try copies the screen afresh
// and looks at one pixel of the header.
std::optional<Shown> painted_main_window(DWORD pid) {
    std::optional<Shown> found;
    (void)wait_until(
        [&] {
            found = main_window(pid);
            return found && Picture(*found).at(600, 20) == kHeader;
        },
        "the painted main window");
    return found;
}

// Copies from the screen, not from the window, so whatever covers the client area at that moment
// is in the picture too. If no bitmap can be made, m_pixels stays empty and at() handles that.
Picture::Picture(const Shown& w) : m_width(w.client.right - w.client.left), m_height(w.client.bottom - w.client.top) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    // A negative height stores the rows from the top down, as at() indexes them; a positive one
    // would turn the picture upside down.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, m_width, m_height, screen, w.client.left, w.client.top, SRCCOPY);
        // GDI may batch its drawing; the copy must be finished before the bits are read directly.
        GdiFlush();
        const auto* read = static_cast<const std::uint32_t*>(bits);
        // The bits belong to the bitmap and go with it, so they are copied out first.
        m_pixels.assign(read, read + static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
        // A bitmap must not be deleted while it is selected into a device context.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

std::uint32_t Picture::at(int x, int y) const {
    // Outside the picture the answer has its top byte set, so it equals no real pixel, as those
    // are masked to 24 bits.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_pixels.empty()) return 0xff000000;
    // In a picture 1020 wide, the pixel at 600,20 is entry 20 * 1020 + 600 = 21000. The mask drops
    // the unused top byte and leaves 0xRRGGBB.
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + x] & 0xffffff;
}

// All three channels must exceed 0xc0, so a strong single colour such as 0xff0000 does not count
// as light.
bool Picture::has_light_pixel(int left, int top, int width, int height) const {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const std::uint32_t p = at(x, y);
            if (((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) > 0xc0) return true;
        }
    return false;
}

bool is_dark(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) < 0x60 && ((rgb >> 8) & 0xff) < 0x60 && (rgb & 0xff) < 0x60;
}

// Opened with delete sharing, or the program's replacing move would be
// refused while we hold it.
std::optional<core::Json> read_published(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened and text that does not parse both give none, which the polling
    // callers take as not there yet.
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    auto parsed = core::parse_json(text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(*parsed);
}

Screen::Screen(const std::filesystem::path& folder)
    : m_regions(folder / "regions.json"), m_frames(folder / "frames.json") {}

std::vector<std::string> Screen::environment() const {
    return {"OSTREL_TEST_HIT_REGIONS=" + platform::path_to_utf8(m_regions),
            "OSTREL_TEST_FRAMES=" + platform::path_to_utf8(m_frames)};
}

std::optional<POINT> Screen::find(std::string_view target) const {
    const auto regions = read_published(m_regions);
    if (!regions || !regions->is_array()) return std::nullopt;
    for (const auto& region : *regions) {
        if (region.value("target", std::string()) != target) continue;
        // The middle of the first region with that target, with fractions cut: x 100 and width 41
        // give 120.
        return POINT{static_cast<LONG>(region.value("x", 0.0) + region.value("width", 0.0) / 2),
                     static_cast<LONG>(region.value("y", 0.0) + region.value("height", 0.0) / 2)};
    }
    return std::nullopt;
}

std::optional<POINT> Screen::wait_for(std::string_view target) const {
    std::optional<POINT> at;
    (void)wait_until(
        [&] {
            at = find(target);
            return at.has_value();
        },
        target);
    return at;
}

bool Screen::click(std::string_view target, bool handled_or_gone) {
    const auto at = wait_for(target);
    if (!at) return false;
    return click_at(*at, handled_or_gone);
}

bool Screen::click_at(POINT at, bool handled_or_gone) {
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(m_window.hwnd, WM_MOUSEMOVE, 0, where);
    PostMessageW(m_window.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(m_window.hwnd, WM_LBUTTONUP, 0, where);
    ++m_releases;
    // With handled_or_gone the click returns without waiting, for one whose handling holds back
    // the next frame, such as a click that opens a modal dialog. The release is counted all the
    // same, so a later caught_up waits for it.
    return handled_or_gone || caught_up();
}

// Each UTF-16 unit is posted as its own WM_CHAR, but the second half of a pair is not counted: a
// letter and one emoji make three messages and add 2 to m_characters.
bool Screen::type(std::wstring_view text) {
    for (const wchar_t unit : text) {
        PostMessageW(m_window.hwnd, WM_CHAR, unit, 1);
        // The program counts code points: a pair is one.
        if (unit < 0xdc00 || unit > 0xdfff) ++m_characters;
    }
    return caught_up();
}

bool Screen::wheel_down(POINT over) {
    PostMessageW(m_window.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
    // The wheel's position is on the screen, not in the window.
    POINT on_screen = over;
    ClientToScreen(m_window.hwnd, &on_screen);
    // One notch towards the user: -120 travels as 0xff88 in the high word and is read back as a
    // signed number.
    PostMessageW(m_window.hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                 MAKELPARAM(on_screen.x, on_screen.y));
    ++m_wheels;
    return caught_up();
}

std::optional<POINT> Screen::scroll_to(std::string_view target, POINT over, int notches) {
    // Each notch's frame is in (and its regions published) before the next
    // look.
    for (int i = 0; i < notches; ++i) {
        if (auto found = find(target)) return found;
        if (!wheel_down(over)) return std::nullopt;
    }
    // The last notch may have brought the target into view, so there is one look more than there
    // are notches.
    return find(target);
}

bool Screen::caught_up() const {
    return wait_until(
        [&] {
            const auto frames = read_published(m_frames);
            // A count missing from the file reads as 0, which is enough only while no input of
            // that kind has been sent.
            return frames && frames->is_object() && frames->value("releases", std::uint64_t{0}) >= m_releases &&
                   frames->value("wheels", std::uint64_t{0}) >= m_wheels &&
                   frames->value("characters", std::uint64_t{0}) >= m_characters;
        },
        "the program to handle the input sent");
}

std::pair<LONG, LONG> client_size(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Keeps the present Browsers value, if there is one, for the destructor to restore, then writes
// the new one. When the key cannot be opened, m_key stays null and the destructor does nothing.
BrowserList::BrowserList(const std::wstring& browsers) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
        m_key = nullptr;
        return;
    }
    wchar_t old[1024];
    DWORD size = sizeof old;
    DWORD type = 0;
    // The size comes back in bytes and may include the terminator, so the text is cut at its first
    // null: "abc" stored in 8 bytes is read as four units and kept as three.
    if (RegQueryValueExW(m_key, L"Browsers", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        m_old = std::wstring(old, size / sizeof(wchar_t)).c_str();
    m_set = set(browsers);
}

BrowserList::~BrowserList() {
    if (m_key == nullptr) return;
    // With no old text kept, the value is deleted, or the tests' browser would stay in the
    // registry.
    if (m_old)
        (void)set(*m_old);
    else
        RegDeleteValueW(m_key, L"Browsers");
    RegCloseKey(m_key);
}

bool BrowserList::set(const std::wstring& value) const {
    // The size is in bytes and must include the terminator: "abc" takes 8.
    return RegSetValueExW(m_key, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Looks through the requests the panel has recorded, so an answer given before this call counts as
// well.
testing::AssertionResult wait_for_request(testing_support::DevPanel& panel, std::string_view api_path, int status) {
    return wait_until(
        [&] {
            for (const auto& r : panel.requests_to(api_path)) {
                if (r.status == status) return true;
            }
            return false;
        },
        "the panel's answer " + std::to_string(status) + " to " + std::string(api_path));
}

Member::Member(std::string_view browser) : browsers(std::wstring(browser.begin(), browser.end())) {
    core::Json quick = {{"pollIntervalSeconds", 1}};
    // Set on the panel before open starts the program, so it is in place when sign_in clicks.
    panel.control("POST", "/sign-in", &quick);
}

std::vector<std::string> Member::environment() const {
    auto environment = screen.environment();
    environment.push_back("OSTREL_TEST_PANEL_PORT=" + std::to_string(panel.port()));
    return environment;
}

testing::AssertionResult Member::open(std::vector<std::string> environment,
                                      std::optional<std::filesystem::path> working_dir) {
    if (!browsers.ok()) return testing::AssertionFailure() << "could not name the stand-in browser in the prefix";
    program.emplace(data.path(), std::move(environment), std::move(working_dir), error_log);
    // The order matters: the search needs the process id of the started program, and Screen posts
    // its input to the window found here.
    window = painted_main_window(program->id());
    if (!window) return testing::AssertionFailure() << "no painted main window";
    screen.set_window(*window);
    return testing::AssertionSuccess();
}

// Waits in two stages, so a failure tells them apart: first the panel must have answered /me with
// 200, then the program must show its sign-out button.
testing::AssertionResult Member::sign_in() {
    if (!screen.click("action:SignIn")) return testing::AssertionFailure() << "no sign-in button";
    if (auto answered = wait_for_request(panel, "/me", 200); !answered)
        return answered << " (the browser's approval never reached the program)";
    if (!screen.wait_for("action:SignOut")) return testing::AssertionFailure() << "never shown signed in";
    return testing::AssertionSuccess();
}

testing::AssertionResult Member::start_signed_in(std::vector<std::string> environment,
                                                 std::optional<std::filesystem::path> working_dir) {
    if (auto opened = open(std::move(environment), std::move(working_dir)); !opened) return opened;
    return sign_in();
}

// Runs xdotool through the Linux shell, which leaves the exit status in a file that is then waited
// for. The arguments stand inside the double quotes of sh -c, so they may use single quotes but no
// double ones.
bool xdotool(const std::string& arguments) {
    static int runs = 0;
    // Z: is the Linux file system's root under Wine.
    const std::string name =
        "/tmp/ostrel-xdotool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    const std::filesystem::path status = platform::path_from_utf8("Z:" + name);
    std::error_code ignored;
    // A leftover file of the same name would end the wait at once with an old status.
    std::filesystem::remove(status, ignored);
    // The status is written under another name and then moved, so the awaited file is complete as
    // soon as it exists.
    std::string line = "Z:\\bin\\sh -c \"/usr/bin/xdotool " + arguments + " >/dev/null 2>&1; echo $? >" + name +
                       ".part && mv " + name + ".part " + name + "\"";
    // CreateProcessW may write to its command line, so it gets a buffer of its own. Widening char
    // by char suits ASCII only.
    std::wstring command(line.begin(), line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        ADD_FAILURE() << "could not start xdotool (error " << GetLastError() << ")";
        return false;
    }
    // What Wine hands back for a Linux program is no process to wait on.
    if (started.hProcess != nullptr) CloseHandle(started.hProcess);
    if (started.hThread != nullptr) CloseHandle(started.hThread);
    if (!wait_until([&] { return std::filesystem::exists(status); }, "xdotool " + arguments + " to end")) return false;
    std::string code;
    {
        // The block closes the file before its removal, which Windows can refuse while it is open.
        std::ifstream in(status);
        in >> code;
    }
    std::filesystem::remove(status, ignored);
    // An empty or unreadable status file leaves code empty and so counts as failure.
    return code == "0";
}

// Wine's X11 driver keeps the X window's id as a property of the window; without that property the
// result is 0.
unsigned long x_window_of(HWND hwnd) {
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(GetPropW(hwnd, L"__wine_x11_whole_window")));
}

}  // namespace program_win32
