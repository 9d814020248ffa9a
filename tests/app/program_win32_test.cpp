// The Windows program as a user meets it under Wine: the window, its first
// frame, closing it, a second copy, preferences that cannot be read, and
// clicks. The frame is checked by reading pixels off the screen
// where the layout puts known colours, not against a stored picture. Input
// is posted to the window as the system delivers it (Wine's SendInput
// delivers nothing under Xvfb); the test build's hit regions and frame
// counts tell where the controls are and when the input was handled.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/windows_text.h"
#include "testing/message_box_win32.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using testing_support::wait_until;

constexpr std::uint32_t kHeader = 0x131e2a;
constexpr std::uint32_t kHeaderLine = 0x364653;
constexpr std::uint32_t kErrorBanner = 0x39262d;
constexpr std::uint32_t kNoticeBanner = 0x1d2d3c;
constexpr const wchar_t* kTitle = L"Ostrel Companion";

std::filesystem::path program_path() { return platform::path_from_utf8(OSTREL_PROGRAM); }

// The built program, started with its data in `data` (LOCALAPPDATA); killed
// when the test ends without it.
class Program {
  public:
    explicit Program(const std::filesystem::path& data, std::vector<std::string> extra_env = {}) {
        platform::ProcessSpec setup;
        setup.program = program_path();
        setup.std_err = platform::StreamMode::Inherit;
        setup.env_set = std::move(extra_env);
        setup.env_set.push_back("LOCALAPPDATA=" + platform::path_to_utf8(data));
        auto started = platform::ChildProcess::start(setup);
        if (!started.ok()) {
            ADD_FAILURE() << "could not start the program: " << started.error().message;
            return;
        }
        m_child.emplace(std::move(*started));
    }

    DWORD id() const { return m_child ? static_cast<DWORD>(m_child->id()) : 0; }

    // The exit status, or none when still running after `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = testing_support::kWaitLimit) {
        if (!m_child) return std::nullopt;
        std::optional<int> status;
        (void)wait_until(
            [&] {
                status = m_child->try_wait();
                return status.has_value();
            },
            "the program to end", limit);
        return status;
    }

  private:
    std::optional<platform::ChildProcess> m_child;
};

struct Shown {
    HWND hwnd = nullptr;
    bool dialog = false;
    RECT client{};  // the client area on the screen
};

// The visible top-level windows of `pid` titled "Ostrel Companion".
std::vector<Shown> windows_of(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<Shown> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner != s.pid || !IsWindowVisible(hwnd)) return TRUE;
            wchar_t title[64] = {};
            GetWindowTextW(hwnd, title, 64);
            if (std::wstring_view(title) != kTitle) return TRUE;
            wchar_t class_name[16] = {};
            GetClassNameW(hwnd, class_name, 16);
            Shown shown{hwnd, std::wstring_view(class_name) == L"#32770", {}};
            GetClientRect(hwnd, &shown.client);
            POINT origin{0, 0};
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

// The window's client area as the screen shows it (0xRRGGBB per pixel).
class Picture {
  public:
    explicit Picture(const Shown& w)
        : m_width(w.client.right - w.client.left), m_height(w.client.bottom - w.client.top) {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, m_width, m_height, screen, w.client.left, w.client.top, SRCCOPY);
            GdiFlush();
            const auto* read = static_cast<const std::uint32_t*>(bits);
            m_pixels.assign(read, read + static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    std::uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_pixels.empty()) return 0xff000000;
        return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + x] & 0xffffff;
    }

    bool has_light_pixel(int left, int top, int width, int height) const {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const std::uint32_t p = at(x, y);
                if (((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) > 0xc0) return true;
            }
        return false;
    }

  private:
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

bool is_dark(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) < 0x60 && ((rgb >> 8) & 0xff) < 0x60 && (rgb & 0xff) < 0x60;
}

// Inside the signed-out notice strip, above its text.
std::uint32_t banner_pixel(const Picture& picture) { return picture.at(248, 690 - 72); }

// The main window once its first frame is on screen (the header has its colour).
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

TEST(WindowsProgram, OpensItsWindowPaintsTheFirstFrameAndExitsCleanlyOnClose) {
    testing_support::TempDir data;
    Program program(data.path());

    const auto window = painted_main_window(program.id());
    ASSERT_TRUE(window) << "no painted window titled \"Ostrel Companion\"";
    EXPECT_EQ(window->client.right - window->client.left, 1020);
    EXPECT_EQ(window->client.bottom - window->client.top, 690);

    // Header bar, its bottom line, the title text in it, the page below.
    const Picture picture(*window);
    EXPECT_EQ(picture.at(600, 5), kHeader);
    // The title bar's rule, a line through the pixel centres of its last
    // row; Wine's GDI+ strokes it a row lower (docs/wine-gaps.md).
    EXPECT_TRUE(picture.at(600, 47) == kHeaderLine || picture.at(600, 48) == kHeaderLine);
    EXPECT_TRUE(picture.has_light_pixel(54, 14, 100, 20)) << "no title text in the header";
    EXPECT_TRUE(is_dark(picture.at(900, 400)));
    // Nothing failed, so there is no status strip.
    EXPECT_NE(banner_pixel(picture), kErrorBanner);
    EXPECT_NE(banner_pixel(picture), kNoticeBanner);

    EXPECT_TRUE(std::filesystem::exists(data / "Ostrel Companion" / "runtime.lock"));
    EXPECT_TRUE(std::filesystem::is_directory(data / "Ostrel Companion" / "Clips"));

    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
    EXPECT_FALSE(main_window(program.id()));
}

TEST(WindowsProgram, ASecondCopyReportsTheLockAndLeavesTheFirstRunning) {
    testing_support::TempDir data;
    Program first(data.path());
    const auto window = painted_main_window(first.id());
    ASSERT_TRUE(window);

    Program second(data.path());
    std::optional<Shown> box;
    ASSERT_TRUE(wait_until(
        [&] {
            box = message_box(second.id());
            return box.has_value();
        },
        "the second copy's message box"));
    const std::wstring text = testing_support::box_text(box->hwnd);
    EXPECT_NE(text.find(L"Ostrel Companion could not start."), std::wstring::npos) << platform::utf8_from_wide(text);
    EXPECT_NE(text.find(L"already open"), std::wstring::npos) << platform::utf8_from_wide(text);
    // The second copy opened no window of its own.
    EXPECT_FALSE(main_window(second.id()));

    PostMessageW(box->hwnd, WM_COMMAND, IDOK, 0);
    // A start that failed must not look like success.
    EXPECT_EQ(second.wait_exit(), std::optional<int>(1));

    EXPECT_FALSE(first.wait_exit(std::chrono::milliseconds(0))) << "the first copy ended";
    EXPECT_EQ(Picture(*window).at(600, 20), kHeader);
    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.wait_exit(), std::optional<int>(0));
}

TEST(WindowsProgram, UnreadablePreferencesStartWithTheErrorInTheStatusLine) {
    testing_support::TempDir data;
    std::filesystem::create_directories(data / "Ostrel Companion");
    testing_support::write_text(data / "Ostrel Companion" / "settings.json", "{\"reduced_motion\": tru");
    Program program(data.path());

    const auto window = painted_main_window(program.id());
    ASSERT_TRUE(window);
    EXPECT_EQ(banner_pixel(Picture(*window)), kErrorBanner);
    // The file is left as the member wrote it.
    EXPECT_EQ(testing_support::read_text(data / "Ostrel Companion" / "settings.json"), "{\"reduced_motion\": tru");

    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

#ifdef OSTREL_TEST_HOOKS
// A file the program replaces while we read it: opened with delete sharing,
// or the program's replacing move would be refused while we hold it.
std::optional<core::Json> read_published(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The program's screen, driven through its published hit regions.
class Screen {
  public:
    Screen(const Shown& window, const std::filesystem::path& folder)
        : m_window(window), m_regions(folder / "regions.json"), m_frames(folder / "frames.json") {}

    std::vector<std::string> environment() const {
        return {"OSTREL_TEST_HIT_REGIONS=" + platform::path_to_utf8(m_regions),
                "OSTREL_TEST_FRAMES=" + platform::path_to_utf8(m_frames)};
    }
    void set_window(const Shown& window) { m_window = window; }

    // The centre of the first region whose target reads `target`.
    std::optional<POINT> find(std::string_view target) const {
        const auto regions = read_published(m_regions);
        if (!regions || !regions->is_array()) return std::nullopt;
        for (const auto& region : *regions) {
            if (region.value("target", std::string()) != target) continue;
            return POINT{static_cast<LONG>(region.value("x", 0.0) + region.value("width", 0.0) / 2),
                         static_cast<LONG>(region.value("y", 0.0) + region.value("height", 0.0) / 2)};
        }
        return std::nullopt;
    }

    std::optional<POINT> wait_for(std::string_view target) const {
        std::optional<POINT> at;
        (void)wait_until(
            [&] {
                at = find(target);
                return at.has_value();
            },
            target);
        return at;
    }

    // A left click at the centre of `target`, handled by the program (a
    // frame followed it), unless `handled_or_gone`: a click that ends the
    // program is followed by no frame.
    bool click(std::string_view target, bool handled_or_gone = false) {
        const auto at = wait_for(target);
        if (!at) return false;
        const LPARAM where = MAKELPARAM(at->x, at->y);
        PostMessageW(m_window.hwnd, WM_MOUSEMOVE, 0, where);
        PostMessageW(m_window.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(m_window.hwnd, WM_LBUTTONUP, 0, where);
        ++m_releases;
        return handled_or_gone || caught_up();
    }

  private:
    bool caught_up() const {
        return wait_until(
            [&] {
                const auto frames = read_published(m_frames);
                return frames && frames->is_object() && frames->value("releases", std::uint64_t{0}) >= m_releases;
            },
            "the program to handle the input sent");
    }

    Shown m_window;
    std::filesystem::path m_regions;
    std::filesystem::path m_frames;
    std::uint64_t m_releases = 0;
};

std::pair<LONG, LONG> client_size(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Signed out, the landing page's controls are the title bar's: a click is
// handled where the published region says, maximises and restores the
// window, and closes it.
TEST(WindowsProgram, ClicksOnTheTitleBarMaximiseRestoreAndClose) {
    testing_support::TempDir data;
    testing_support::TempDir published;
    Screen screen({}, published.path());
    Program program(data.path(), screen.environment());
    const auto window = painted_main_window(program.id());
    ASSERT_TRUE(window);
    screen.set_window(*window);
    EXPECT_TRUE(screen.wait_for("action:SignIn"));

    ASSERT_TRUE(screen.click("action:ToggleMaximize"));
    EXPECT_TRUE(wait_until([&] { return IsZoomed(window->hwnd) != FALSE; }, "the window to be maximised"));
    EXPECT_TRUE(wait_until([&] { return client_size(window->hwnd).first > 1020; }, "the maximised window's size"));
    // The frame follows the new size: the close button moved to the right edge.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto close = screen.find("action:CloseWindow");
            return close && close->x > 1020;
        },
        "the frame laid out at the maximised size"));

    ASSERT_TRUE(screen.click("action:ToggleMaximize"));
    EXPECT_TRUE(wait_until([&] { return IsZoomed(window->hwnd) == FALSE; }, "the window to be restored"));
    EXPECT_TRUE(wait_until(
        [&] {
            return client_size(window->hwnd) == std::pair<LONG, LONG>{1020, 690};
        },
        "the window's own size again"));

    ASSERT_TRUE(screen.click("action:CloseWindow", true));
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}
#endif

}  // namespace
