// The Win32 window shell under Wine on an X server of its own: the event
// loop (posts from another thread in order, a wake-up at the handler's
// instant with nothing queued, an exception out of a window message carried
// out of run() and later posts refused), a borderless window of its size in
// logical pixels that keeps its minimum size, shows the frame it is given
// and turns the system's input messages into our events; and the owner-less
// message boxes and the clipboard's text.
// A process builds one loop only, so one test runs it.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/display_scale.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "testing/message_box_win32.h"
#include "testing/tracked_event.h"
#include "testing/wait.h"

namespace {

using testing_support::wait_until;
namespace we = platform::window_event;

using Counters = testing_support::EventCounters;
using Tracked = testing_support::TrackedEvent;

struct ClosingFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kWidth = 1020;
constexpr int kHeight = 690;

// The frame's pixel at (x, y): every pixel tells where it is.
std::uint32_t pattern_at(int x, int y) {
    return 0xFF000000u | (0x80u << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           static_cast<std::uint32_t>(x & 0xFF);
}

// What the handler saw, in order, as short texts.
class Shell final : public platform::ApplicationHandler<Tracked> {
  public:
    explicit Shell(std::shared_ptr<Counters> counters) : m_counters(std::move(counters)) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        ++resumes;
        platform::WindowAttributes attributes;
        attributes.title = "Ostrel Companion \xE2\x9C\x93";
        attributes.width = kWidth;
        attributes.height = kHeight;
        attributes.min_width = 790;
        attributes.min_height = 610;
        attributes.decorations = false;
        attributes.dark_theme = true;
        attributes.icon = platform::WindowIcon{2, 2, std::vector<std::uint8_t>(16, 0xFF)};
        auto made = loop.create_window(attributes);
        if (!made.ok()) {
            ADD_FAILURE() << made.error().message;
            loop.exit();
            return;
        }
        window.emplace(std::move(made).value());
        first_size = window->inner_size();
        scale = window->scale_factor();
        title = window->title();
        window->set_inner_size_physical({100, 100});
        clamped_size = window->inner_size();
        window->set_inner_size_physical({kWidth, kHeight});
        hwnd.store(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*window->native_handle())));

        // A window asked larger than any screen opens shrunk into the work
        // area of its monitor, wholly inside it.
        platform::WindowAttributes giant = attributes;
        giant.width = 9000;
        giant.height = 7000;
        giant.min_width = 8000;
        giant.min_height = 6000;
        giant.visible = false;
        giant.icon.reset();
        if (auto made_giant = loop.create_window(giant); made_giant.ok()) {
            const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*made_giant->native_handle()));
            GetWindowRect(handle, &giant_rect);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
            work_area = monitor.rcWork;
        } else {
            ADD_FAILURE() << made_giant.error().message;
        }
    }

    void window_event(platform::ActiveEventLoop&, platform::WindowId id, platform::WindowEvent event) override {
        if (!window || id != window->id()) {
            other_window_events.push_back(event.index());
            return;
        }
        ++events_since_wait;
        if (std::holds_alternative<we::RedrawRequested>(event)) {
            if (!presented) present_pattern();
            return;
        }
        if (std::holds_alternative<we::PointerEntered>(event)) ++entered;
        // The X server's own pointer enters the window when it appears;
        // only the driver's messages are compared.
        if (!driving) return;
        if (auto* moved = std::get_if<we::PointerMoved>(&event)) {
            seen.push_back("moved " + std::to_string(int(moved->x)) + "," + std::to_string(int(moved->y)));
        } else if (auto* button = std::get_if<we::MouseInput>(&event)) {
            std::string text = button->state == platform::ButtonState::Pressed ? "press" : "release";
            if (button->button != platform::MouseButton::Left) text += " other button";
            if (button->position) {
                text += " " + std::to_string(int(button->position->x)) + "," + std::to_string(int(button->position->y));
            }
            seen.push_back(text);
        } else if (auto* key = std::get_if<we::Key>(&event)) {
            std::string text = key->input.state == platform::ButtonState::Pressed ? "key down " : "key up ";
            switch (key->input.key) {
                case platform::NamedKey::Character:
                    text += "char " + key->input.character;
                    break;
                case platform::NamedKey::Enter:
                    text += "Enter";
                    break;
                case platform::NamedKey::F5:
                    text += "F5";
                    break;
                default:
                    text += "other";
            }
            if (key->input.repeat) text += " repeat";
            seen.push_back(text);
        } else if (auto* typed = std::get_if<we::TextCommitted>(&event)) {
            seen.push_back("text " + typed->text);
        } else if (auto* wheel = std::get_if<we::Wheel>(&event)) {
            seen.push_back("wheel " + std::to_string(wheel->dx) + " " + std::to_string(wheel->dy));
        } else if (std::holds_alternative<we::CloseRequested>(event)) {
            seen.push_back("close");
            // Thrown inside the window procedure: run() must carry it out.
            throw ClosingFailure("closing");
        }
    }

    void user_event(platform::ActiveEventLoop&, Tracked event) override {
        ++events_since_wait;
        received.push_back(event.value());
    }

    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (events_since_wait == 0) ++quiet_wakes;
        events_since_wait = 0;
        loop.set_wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
    }

    // Shows the pattern and reads the window's pixels back from its own DC.
    void present_pattern() {
        const auto size = window->inner_size();
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) frame[static_cast<std::size_t>(y) * size.width + x] = pattern_at(x, y);
        auto shown = window->present(reinterpret_cast<const std::uint8_t*>(frame.data()), size.width, size.height,
                                     static_cast<std::size_t>(size.width) * 4);
        ASSERT_TRUE(shown.ok()) << shown.error().message;
        HWND target = hwnd.load();
        HDC source = GetDC(target);
        HDC memory = CreateCompatibleDC(source);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.width;
        info.bmiHeader.biHeight = -size.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, size.width, size.height, source, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* read = static_cast<const std::uint32_t*>(bits);
        for (auto [x, y] :
             {std::pair{0, 0}, {1, 0}, {0, 1}, {37, 250}, {size.width - 1, size.height - 1}, {512, 345}}) {
            read_back.push_back((read[static_cast<std::size_t>(y) * size.width + x] & 0xFFFFFF) ==
                                (pattern_at(x, y) & 0xFFFFFF));
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(target, source);
        presented = true;
    }

    std::optional<platform::Window> window;
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> presented{false};
    std::atomic<bool> driving{false};
    int entered = 0;
    std::atomic<int> quiet_wakes{0};
    int events_since_wait = 0;
    int resumes = 0;
    platform::PhysicalSize first_size;
    platform::PhysicalSize clamped_size;
    RECT giant_rect{};
    RECT work_area{};
    double scale = 0;
    std::string title;
    std::vector<bool> read_back;
    std::vector<int> received;
    std::vector<std::size_t> other_window_events;
    std::vector<std::string> seen;

  private:
    std::shared_ptr<Counters> m_counters;
};

TEST(Win32EventLoop, DrivesAWindowFromPostsInputAndTimersUntilAHandlerFails) {
    auto loop = platform::EventLoop<Tracked>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    auto second = platform::EventLoop<Tracked>::create();
    ASSERT_FALSE(second.ok());

    auto counters = std::make_shared<Counters>();
    auto proxy = loop->create_proxy();
    Shell shell(counters);

    // The other side: posts from another thread, then the system's input
    // messages as a user's mouse and keyboard make them, then the close.
    const auto drive = [&](const platform::EventLoopProxy<Tracked>& proxy, HWND hwnd) {
        for (int i = 1; i <= 200; ++i) proxy.post(Tracked(counters, i));
        if (!wait_until([&] { return shell.presented.load(); }, "the first frame")) return;
        if (!wait_until([&] { return shell.quiet_wakes.load() >= 3; }, "wake-ups at the handler's instant")) return;
        shell.driving = true;
        // Sent, not posted: the loop translates each key-down it takes from
        // its queue into a posted character as well, which lands behind
        // whatever the queue holds by then (a user's keyboard makes only the
        // key-down; the characters below stand for those translations). The
        // limit keeps a loop that has already ended from holding the driver.
        const auto send = [hwnd](UINT message, WPARAM w, LPARAM l) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(hwnd, message, w, l, SMTO_NORMAL, 60'000, &result);
        };
        const auto at = [](int x, int y) { return MAKELPARAM(x, y); };
        send(WM_MOUSEMOVE, 0, at(100, 50));
        send(WM_LBUTTONDOWN, MK_LBUTTON, at(100, 50));
        send(WM_LBUTTONUP, 0, at(102, 51));
        send(WM_RBUTTONDOWN, MK_RBUTTON, at(5, 6));
        send(WM_RBUTTONUP, 0, at(5, 6));
        send(WM_KEYDOWN, 'A', 1);
        send(WM_CHAR, L'a', 1);
        send(WM_KEYDOWN, 'A', 1 | (1 << 30));
        send(WM_KEYUP, 'A', 1 | (3u << 30));
        send(WM_KEYDOWN, VK_F5, 1);
        send(WM_KEYDOWN, VK_RETURN, 1);
        // Enter's own character is a key, not text.
        send(WM_CHAR, L'\r', 1);
        send(WM_CHAR, 0x00E9, 1);
        // U+1F600 in two messages, and a lone low surrogate, which is dropped.
        send(WM_CHAR, 0xD83D, 1);
        send(WM_CHAR, 0xDE00, 1);
        send(WM_CHAR, 0xDC00, 1);
        send(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(-2 * WHEEL_DELTA)) << 16, at(100, 50));
    };
    std::thread driver([&, proxy = proxy.clone()] {
        if (!wait_until([&] { return shell.hwnd.load() != nullptr; }, "the window")) return;
        const HWND hwnd = shell.hwnd.load();
        drive(proxy, hwnd);
        // Whatever came of it, the loop must end.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        // Posted while the close is handled: delivered in order until the
        // failure, then dropped when the loop closes, or refused.
        for (int i = 1001; i <= 1050; ++i) proxy.post(Tracked(counters, i));
        // After the failure: never delivered.
        PostMessageW(hwnd, WM_CHAR, L'z', 1);
    });

    EXPECT_THROW((void)loop->run(shell), ClosingFailure);
    driver.join();

    EXPECT_EQ(shell.resumes, 1);
    // Wine's DPI is always 96.
    EXPECT_EQ(shell.scale, 1.0);
    EXPECT_EQ(shell.first_size, (platform::PhysicalSize{kWidth, kHeight}));
    EXPECT_EQ(shell.clamped_size, (platform::PhysicalSize{790, 610})) << "the window keeps its minimum size";
    const auto inside = [&](const RECT& r) {
        return r.left >= shell.work_area.left && r.top >= shell.work_area.top && r.right <= shell.work_area.right &&
               r.bottom <= shell.work_area.bottom && r.right > r.left && r.bottom > r.top;
    };
    EXPECT_LT(shell.work_area.left, shell.work_area.right) << "no work area";
    EXPECT_TRUE(inside(shell.giant_rect))
        << "a window larger than the screen opened past its work area: " << shell.giant_rect.left << ","
        << shell.giant_rect.top << " to " << shell.giant_rect.right << "," << shell.giant_rect.bottom;
    EXPECT_EQ(shell.giant_rect.right - shell.giant_rect.left, shell.work_area.right - shell.work_area.left);
    EXPECT_EQ(shell.title, "Ostrel Companion \xE2\x9C\x93");
    EXPECT_EQ(shell.read_back, std::vector<bool>(6, true)) << "the shown frame reads back pixel for pixel";

    std::vector<int> expected;
    for (int i = 1; i <= 200; ++i) expected.push_back(i);
    for (int i = 1001; i <= 1050 && shell.received.size() > expected.size(); ++i) expected.push_back(i);
    EXPECT_EQ(shell.received, expected) << "posts from one thread arrive in order";

    EXPECT_GE(shell.entered, 1) << "the pointer entered before it moved";
    const std::vector<std::string> input = {
        "moved 100,50",
        "press 100,50",
        "release 102,51",
        "press other button 5,6",
        "release other button 5,6",
        "key down char a",
        "text a",
        "key down char a repeat",
        "key up char a",
        "key down F5",
        "key down Enter",
        "text \xC3\xA9",
        "text \xF0\x9F\x98\x80",
        "wheel 0.000000 -2.000000",
        "close",
    };
    EXPECT_EQ(shell.seen, input);
    EXPECT_TRUE(shell.other_window_events.empty());

    // The loop has closed: a post is refused and its event destroyed, and
    // nothing queued leaked. The window still goes cleanly.
    EXPECT_FALSE(proxy.post(Tracked(counters, 999)));
    const HWND hwnd = shell.hwnd.load();
    EXPECT_TRUE(IsWindow(hwnd));
    shell.window.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(counters->made.load(), counters->destroyed.load());
    EXPECT_FALSE(loop->run(shell).ok()) << "a loop runs once";
}

// The box a worker thread shows, found by its caption.
HWND find_box(const wchar_t* caption) { return FindWindowW(L"#32770", caption); }

using testing_support::box_text;

TEST(Win32MessageBox, QuestionsDefaultToNoAndCarryTheirText) {
    struct Case {
        const char* name;
        UINT message;  // what the user does
        WPARAM wparam;
        platform::BoxAnswer answer;
    };
    const Case cases[] = {
        {"Return takes the default", WM_KEYDOWN, VK_RETURN, platform::BoxAnswer::No},
        {"Yes", WM_COMMAND, IDYES, platform::BoxAnswer::Yes},
        {"No", WM_COMMAND, IDNO, platform::BoxAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        platform::BoxAnswer answer = platform::BoxAnswer::Unasked;
        std::thread asker([&] {
            answer = platform::ask_yes_no_box("Remove Ostrel Companion", "Remove it from this PC? \xE2\x9C\x93");
            done = true;
        });
        HWND box = nullptr;
        ASSERT_TRUE(wait_until([&] { return (box = find_box(L"Remove Ostrel Companion")) != nullptr; }, "the box"));
        EXPECT_EQ(box_text(box), L"Remove it from this PC? \u2713");
        // No is the default button and has the keyboard focus, so Return
        // answers No.
        const HWND no = GetDlgItem(box, IDNO);
        EXPECT_EQ(GetWindowLongPtrW(no, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gui));
        EXPECT_EQ(gui.hwndFocus, no);
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "no owner window";
        if (c.message == WM_KEYDOWN) {
            // The key goes to the control that has the focus, as typed.
            PostMessageW(gui.hwndFocus, WM_KEYDOWN, c.wparam, 1);
        } else {
            PostMessageW(box, c.message, c.wparam, 0);
        }
        EXPECT_TRUE(wait_until([&] { return done.load(); }, "the answer"));
        asker.join();
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(Win32MessageBox, ErrorAndInformationBoxesShowTheirCaptions) {
    struct Case {
        const wchar_t* caption;
        bool error;
    };
    for (const Case& c : {Case{L"Ostrel Companion", true}, Case{L"Setup finished", false}}) {
        std::atomic<bool> done{false};
        std::thread shower([&] {
            if (c.error) {
                platform::show_error_box("Could not open the companion window.\n\nNo room.");
            } else {
                platform::show_info_box("Setup finished", "Ostrel Companion is installed.");
            }
            done = true;
        });
        HWND box = nullptr;
        ASSERT_TRUE(wait_until([&] { return (box = find_box(c.caption)) != nullptr; }, "the box"));
        EXPECT_EQ(box_text(box),
                  c.error ? L"Could not open the companion window.\n\nNo room." : L"Ostrel Companion is installed.");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(wait_until([&] { return done.load(); }, "the box to close"));
        shower.join();
    }
}

void put_clipboard(std::wstring_view units) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
    auto* to = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(units.begin(), units.end(), to);
    to[units.size()] = 0;
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

TEST(Win32Clipboard, ReadsTextAsUtf8WithinItsLimit) {
    const std::wstring long_text(20'000, L'a');
    std::wstring cut_pair(16'383, L'b');
    cut_pair += L"\U0001F600";
    struct Case {
        const char* name;
        std::wstring units;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"non-ASCII", L"h\u00e9llo \u2713 \U0001F600", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"a lone surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut at a NUL", std::wstring(L"one\0two", 7), "one"},
        {"at most 16,384 units", long_text, std::string(16'384, 'a')},
        {"a pair cut by the limit is left out", cut_pair, std::string(16'383, 'b')},
        {"empty", L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_clipboard(c.units);
        const auto read = platform::read_clipboard_text();
        EXPECT_EQ(read.has_value(), c.text.has_value());
        if (read && c.text) {
            EXPECT_EQ(read->size(), c.text->size());
            EXPECT_TRUE(*read == *c.text);
        }
    }
}

TEST(Win32DisplayScale, FollowsTheSystemDpi) {
    // Wine reports 96 DPI whatever the X server says.
    EXPECT_EQ(platform::display_scale_factor(), GetDpiForSystem() / 96.0);
}

}  // namespace
