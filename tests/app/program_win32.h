#pragma once
// The built Windows program driven from a Windows test process under Wine,
// as a user meets it: started with a data folder of its own, its window
// found by title and process, its pixels read off the screen, input posted
// to the window as the system delivers it (Wine's SendInput delivers nothing
// under Xvfb), and, in test builds with hooks, its published hit regions and
// input counts read back.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "platform/process.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace program_win32 {

inline constexpr std::uint32_t kHeader = 0x131e2a;

std::filesystem::path program_path();

// The built program, started with its data in `data` (LOCALAPPDATA); killed
// when the test ends without it.
class Program {
  public:
    // `working_dir`, when given, is the folder it starts in (else ours).
    // Its standard error is ours, or is added to the file `error_log`.
    explicit Program(const std::filesystem::path& data, std::vector<std::string> extra_env = {},
                     std::optional<std::filesystem::path> working_dir = std::nullopt,
                     const std::optional<std::filesystem::path>& error_log = std::nullopt);

    DWORD id() const { return m_child ? static_cast<DWORD>(m_child->id()) : 0; }

    // The exit status, or none when still running after `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = testing_support::kWaitLimit);

  private:
    std::optional<platform::ChildProcess> m_child;
};

struct Shown {
    HWND hwnd = nullptr;
    bool dialog = false;
    RECT client{};  // the client area on the screen
};

// The visible top-level windows of `pid` titled `title`.
std::vector<Shown> windows_of(DWORD pid, std::wstring_view title = L"Ostrel Companion");
std::optional<Shown> main_window(DWORD pid);
std::optional<Shown> message_box(DWORD pid);
// The main window once its first frame is on screen (the header has its colour).
std::optional<Shown> painted_main_window(DWORD pid);

// The window's client area as the screen shows it (0xRRGGBB per pixel).
class Picture {
  public:
    explicit Picture(const Shown& w);

    std::uint32_t at(int x, int y) const;
    bool has_light_pixel(int left, int top, int width, int height) const;

  private:
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

bool is_dark(std::uint32_t rgb);

// A file the program replaces while we read it, parsed.
std::optional<core::Json> read_published(const std::filesystem::path& path);

// The program's screen, driven through its published hit regions (test
// builds with hooks).
class Screen {
  public:
    explicit Screen(const std::filesystem::path& folder);

    std::vector<std::string> environment() const;
    void set_window(const Shown& window) { m_window = window; }

    // The centre of the first region whose target reads `target`.
    std::optional<POINT> find(std::string_view target) const;
    std::optional<POINT> wait_for(std::string_view target) const;

    // A left click at the centre of `target`, handled by the program (a
    // frame followed it), unless `handled_or_gone`: a click that ends the
    // program is followed by no frame.
    bool click(std::string_view target, bool handled_or_gone = false);
    // The same at a point of the client area.
    bool click_at(POINT at, bool handled_or_gone = false);
    // `text` as typed characters (WM_CHAR, pairs for characters beyond the
    // BMP), handled by the program.
    bool type(std::wstring_view text);
    // One notch of the wheel towards the member with the pointer at `over`
    // (client coordinates), handled by the program.
    bool wheel_down(POINT over);
    // `target`, scrolled into view with the pointer at `over` in at most
    // `notches` notches.
    std::optional<POINT> scroll_to(std::string_view target, POINT over, int notches = 30);
    // Waits for the frame that follows the input sent so far.
    bool caught_up() const;

  private:
    Shown m_window;
    std::filesystem::path m_regions;
    std::filesystem::path m_frames;
    std::uint64_t m_releases = 0;
    std::uint64_t m_wheels = 0;
    std::uint64_t m_characters = 0;
};

std::pair<LONG, LONG> client_size(HWND hwnd);

// Wine's browser launcher runs the first program of this list that starts.
// The test prefix's list names the stand-in for the test's length.
class BrowserList {
  public:
    explicit BrowserList(const std::wstring& browsers);
    ~BrowserList();
    BrowserList(const BrowserList&) = delete;
    BrowserList& operator=(const BrowserList&) = delete;

    bool ok() const { return m_set; }

  private:
    bool set(const std::wstring& value) const;

    HKEY m_key = nullptr;
    std::optional<std::wstring> m_old;
    bool m_set = false;
};

testing::AssertionResult wait_for_request(testing_support::DevPanel& panel, std::string_view api_path, int status);

// What each test of a member's session starts from: a development panel of
// its own (with the certificates the program was built to trust), whose
// sign-in the stand-in browser approves at its first poll; that browser in
// the prefix's list for the test's length; the program's data folder and
// the folder it publishes its screen in; and, once `open` has run, the
// built program with its painted main window. Declared in this order, the
// program ends before its folders go and the panel stops.
//
//     Member member(OSTREL_E2E_BROWSER);
//     ASSERT_TRUE(member.start_signed_in());
//     ASSERT_TRUE(member.screen.click("page:Settings"));
class Member {
  public:
    // `browser`: the stand-in's path (ASCII).
    explicit Member(std::string_view browser);

    // The program's environment: its screen published, the panel's port.
    std::vector<std::string> environment() const;

    // Starts the built program with `environment` (in `working_dir`, when
    // given) and waits for its painted main window.
    testing::AssertionResult open(std::vector<std::string> environment,
                                  std::optional<std::filesystem::path> working_dir = std::nullopt);
    testing::AssertionResult open() { return open(environment()); }
    // "Sign in" on the landing view, approved by the browser: the panel
    // answered the program's /me, and the program shows the member signed in.
    testing::AssertionResult sign_in();
    testing::AssertionResult start_signed_in(std::vector<std::string> environment,
                                             std::optional<std::filesystem::path> working_dir = std::nullopt);
    testing::AssertionResult start_signed_in() { return start_signed_in(environment()); }

    testing_support::DevPanel panel;
    BrowserList browsers;
    testing_support::TempDir data;
    testing_support::TempDir published;
    Screen screen{published.path()};
    // When set before `open`: the file the program's standard error is
    // added to.
    std::optional<std::filesystem::path> error_log;
    std::optional<Program> program;
    std::optional<Shown> window;
};

// Input through the X server, as a person's keyboard gives it: xdotool with
// `arguments`, run to its end; whether it succeeded. Wine runs the Linux
// program beside itself (with no handle to wait on: its end is seen through
// a file it leaves).
bool xdotool(const std::string& arguments);

// The X window that shows `hwnd` under Wine; 0 when there is none.
unsigned long x_window_of(HWND hwnd);

}  // namespace program_win32
