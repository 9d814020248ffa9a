// The program as a user meets it, under the test X server: the window, its
// first frame, closing it, a second copy, preferences that cannot be read,
// and local files that are no plain file of ours or far too large. The frame is checked by probing pixels where the
// layout puts known colours, not against a stored picture.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "program_runner.h"
#include "testing/temp_dir.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;
using program_runner::Program;
using x_probe::WindowInfo;

constexpr std::uint32_t kHeader = 0x131e2a;
constexpr std::uint32_t kHeaderLine = 0x364653;
constexpr std::uint32_t kErrorBanner = 0x39262d;
constexpr std::uint32_t kNoticeBanner = 0x1d2d3c;

std::map<std::string, std::string> environment_for(const testing_support::TempDir& data) {
    return {{"XDG_DATA_HOME", data.path().string()}};
}

std::optional<WindowInfo> main_window(x_probe::Connection& x) {
    for (const WindowInfo& w : x.find_windows("Ostrel Companion")) {
        if (!w.dialog) return w;
    }
    return std::nullopt;
}

std::optional<WindowInfo> message_box(x_probe::Connection& x) {
    for (const WindowInfo& w : x.find_windows("Ostrel Companion")) {
        if (w.dialog) return w;
    }
    return std::nullopt;
}

// The window once its first frame is on screen (the header has its colour).
std::optional<WindowInfo> painted_main_window(x_probe::Connection& x) {
    return x_probe::wait_for([&]() -> std::optional<WindowInfo> {
        auto w = main_window(x);
        if (w && x.pixel(w->x + 600, w->y + 20) == kHeader) return w;
        return std::nullopt;
    });
}

bool is_dark(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) < 0x60 && ((rgb >> 8) & 0xff) < 0x60 && (rgb & 0xff) < 0x60;
}

bool has_light_pixel(x_probe::Connection& x, int left, int top, int width, int height) {
    for (int y = top; y < top + height; y += 1) {
        for (int x0 = left; x0 < left + width; x0 += 1) {
            const std::uint32_t p = x.pixel(x0, y);
            if (((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) > 0xc0) return true;
        }
    }
    return false;
}

// Inside the signed-out notice strip, above its text.
std::uint32_t banner_pixel(x_probe::Connection& x, const WindowInfo& w) {
    return x.pixel(w.x + 248, w.y + w.height - 72);
}

// Dismisses an SDL message box as a user would: focus it and press Return
// (its size depends on the installed fonts, so no clicks at fixed offsets;
// without a window manager the focus stays on the first copy's window).
void dismiss_box(x_probe::Connection& x, const WindowInfo& box) {
    x.focus(box.id);
    program_runner::run_command("xdotool key Return >/dev/null 2>&1");
}

TEST(Program, OpensItsWindowPaintsTheFirstFrameAndExitsCleanlyOnClose) {
    testing_support::TempDir data;
    x_probe::Connection x;
    Program program(program_runner::program_path(), environment_for(data));

    const auto window = painted_main_window(x);
    ASSERT_TRUE(window) << "no painted window titled \"Ostrel Companion\"";
    EXPECT_EQ(window->width, 1020);
    EXPECT_EQ(window->height, 690);

    // Header bar, its bottom line, the title text in it, the page below.
    EXPECT_EQ(x.pixel(window->x + 600, window->y + 5), kHeader);
    EXPECT_EQ(x.pixel(window->x + 600, window->y + 47), kHeaderLine);
    EXPECT_TRUE(has_light_pixel(x, window->x + 54, window->y + 14, 100, 20)) << "no title text in the header";
    EXPECT_TRUE(is_dark(x.pixel(window->x + 900, window->y + 400)));
    // Nothing failed, so there is no status strip.
    const std::uint32_t banner = banner_pixel(x, *window);
    EXPECT_NE(banner, kErrorBanner);
    EXPECT_NE(banner, kNoticeBanner);

    EXPECT_TRUE(std::filesystem::exists(data / "Ostrel Companion" / "runtime.lock"));
    EXPECT_TRUE(std::filesystem::is_directory(data / "Ostrel Companion" / "Clips"));

    x.request_close(window->id);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
    EXPECT_FALSE(main_window(x));
    EXPECT_FALSE(message_box(x));
}

TEST(Program, SweepsACrashsLeftoversFromTheClipsFolderOnceItsWindowIsUp) {
    testing_support::TempDir data;
    const auto clips = data / "Ostrel Companion" / "Clips";
    std::filesystem::create_directories(clips);
    const std::string id = "0c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f";
    const std::string leftovers[] = {"." + id + ".tmp", "." + id + ".download", "." + id + ".partial.download",
                                     id + ".partial.mp4"};
    const std::string library[] = {id + ".mp4", id + ".json"};
    for (const auto& name : leftovers) testing_support::write_text(clips / name, "half");
    for (const auto& name : library) testing_support::write_text(clips / name, "kept");
    x_probe::Connection x;
    Program program(program_runner::program_path(), environment_for(data));
    const auto window = painted_main_window(x);
    ASSERT_TRUE(window);

    const auto swept = x_probe::wait_for([&]() -> std::optional<bool> {
        for (const auto& name : leftovers) {
            if (std::filesystem::exists(clips / name)) return std::nullopt;
        }
        return true;
    });
    EXPECT_TRUE(swept) << "the leftovers are still in the clips folder";
    for (const auto& name : library) EXPECT_TRUE(std::filesystem::exists(clips / name)) << name;

    x.request_close(window->id);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

TEST(Program, ASecondCopyReportsTheLockAndLeavesTheFirstRunning) {
    testing_support::TempDir data;
    x_probe::Connection x;
    Program first(program_runner::program_path(), environment_for(data));
    const auto window = painted_main_window(x);
    ASSERT_TRUE(window);

    Program second(program_runner::program_path(), environment_for(data));
    const auto box = x_probe::wait_for([&] { return message_box(x); });
    ASSERT_TRUE(box) << "the second copy showed no message box";
    // The second copy opened no window of its own.
    EXPECT_EQ(x.find_windows("Ostrel Companion").size(), 2u);

    dismiss_box(x, *box);
    // A start that failed must not look like success.
    EXPECT_EQ(second.wait_exit(), std::optional<int>(1));

    EXPECT_FALSE(first.wait_exit(0ms)) << "the first copy ended";
    EXPECT_EQ(x.pixel(window->x + 600, window->y + 20), kHeader);
    x.request_close(window->id);
    EXPECT_EQ(first.wait_exit(), std::optional<int>(0));
}

TEST(Program, UnreadablePreferencesStartWithTheErrorInTheStatusLine) {
    testing_support::TempDir data;
    std::filesystem::create_directories(data / "Ostrel Companion");
    testing_support::write_text(data / "Ostrel Companion" / "settings.json", "{\"reduced_motion\": tru");
    x_probe::Connection x;
    Program program(program_runner::program_path(), environment_for(data));

    const auto window = painted_main_window(x);
    ASSERT_TRUE(window);
    EXPECT_EQ(banner_pixel(x, *window), kErrorBanner);
    // The file is left as the member wrote it.
    EXPECT_EQ(testing_support::read_text(data / "Ostrel Companion" / "settings.json"), "{\"reduced_motion\": tru");

    x.request_close(window->id);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

// The most the program's memory may ever have held, in KiB (VmHWM).
std::optional<long> peak_memory_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return std::nullopt;
}

// A sanitizer build starts in well under this; a local file read whole
// without a bound (a link to /dev/zero, a file of a gigabyte) passes it.
constexpr long kPeakMemoryBoundKib = 600 * 1024;

// Each planted file: no reader may wait on it, follow it or swallow it, and
// the program still opens its window; a settings file says so in the error
// strip, recent actions that cannot be read are an empty list, said nowhere.
TEST(Program, LocalFilesThatAreNoPlainFileOrFarTooLargeStillLetItStart) {
    using Plant = std::function<void(const std::filesystem::path&)>;
    const Plant fifo = [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
    const Plant zero_link = [](const std::filesystem::path& file) {
        std::filesystem::create_symlink("/dev/zero", file);
    };
    const Plant gigabyte = [](const std::filesystem::path& file) {
        testing_support::write_text(file, "");
        std::filesystem::resize_file(file, std::uintmax_t{1} << 30);  // sparse: costs the disk nothing
    };
    struct Case {
        const char* file;
        const char* planted;
        Plant plant;
        bool error_strip;
    };
    const Case cases[] = {
        {"settings.json", "a FIFO", fifo, true},
        {"settings.json", "a link to /dev/zero", zero_link, true},
        {"settings.json", "a 1 GiB file", gigabyte, true},
        {"recent-actions.json", "a FIFO", fifo, false},
        {"recent-actions.json", "a link to /dev/zero", zero_link, false},
        {"recent-actions.json", "a 1 GiB file", gigabyte, false},
    };
    // One case's failure leaves the others to run and report.
    const auto start_with = [](const Case& c) {
        testing_support::TempDir data;
        std::filesystem::create_directories(data / "Ostrel Companion");
        const auto planted = data / "Ostrel Companion" / c.file;
        c.plant(planted);
        const auto planted_type = std::filesystem::symlink_status(planted).type();
        x_probe::Connection x;
        Program program(program_runner::program_path(), environment_for(data));

        // The window, or a reader running away with the memory: whichever
        // comes first, so a reader that never stops fails fast.
        long peak = 0;
        std::optional<WindowInfo> window;
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                peak = std::max(peak, peak_memory_kib(program.pid()).value_or(0));
                if (peak > kPeakMemoryBoundKib) return true;
                auto w = main_window(x);
                if (w && x.pixel(w->x + 600, w->y + 20) == kHeader) window = w;
                return window.has_value();
            },
            "the first frame"));
        EXPECT_LE(peak, kPeakMemoryBoundKib) << "KiB held at the peak";
        ASSERT_TRUE(window) << "no painted window";
        const std::uint32_t banner = banner_pixel(x, *window);
        if (c.error_strip) {
            EXPECT_EQ(banner, kErrorBanner);
        } else {
            EXPECT_NE(banner, kErrorBanner);
            EXPECT_NE(banner, kNoticeBanner);
        }
        // What was planted stays as it was: nothing is replaced at start.
        EXPECT_EQ(std::filesystem::symlink_status(planted).type(), planted_type);
        x.request_close(window->id);
        EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " is " + c.planted);
        start_with(c);
    }
}

// A recovery key a copy or restore left readable to others is closed to them
// when the program starts, before any report needs it.
TEST(Program, ALooseRecoveryKeyIsClosedToOthersAtStart) {
    testing_support::TempDir data;
    const auto key = data / "Ostrel Companion" / "protection.key";
    std::filesystem::create_directories(key.parent_path());
    testing_support::write_text(key, std::string(32, 'k'));
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    x_probe::Connection x;
    Program program(program_runner::program_path(), environment_for(data));
    const auto window = painted_main_window(x);
    ASSERT_TRUE(window);
    struct stat info {};
    ASSERT_EQ(::lstat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing_support::read_text(key), std::string(32, 'k'));
    x.request_close(window->id);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

}  // namespace
