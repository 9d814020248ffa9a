// The studio's commands through the shell: a table of command and state
// before against the state after, the moment-name editor's keys, and
// closing while an export's FFmpeg has stalled. Its own program, because
// the closing case runs the process's one event loop.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/app_events.h"
#include "app/current_window.h"
#include "app/input_handling.h"
#include "app/page_switch.h"
#include "app/studio_control.h"
#include "app/window_events.h"
#include "core/text.h"
#include "media/clip_library.h"
#include "media/media_test_support.h"
#include "recording_tools/studio_actions.h"
#include "recording_tools_ui/studio_page.h"
#include "shell_fixture.h"
#include "testing/studio_setup.h"

namespace {

using namespace std::chrono_literals;
namespace sc = recording_tools::studio_command;
namespace fs = std::filesystem;

// Returns an empty string for a file that cannot be opened as well as for an empty one, so the
// quit case can poll for its pid file before the script has made it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finishes its steps on events and idle turns, giving up after a while.
class QuitScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    // Both callbacks and the app pointer must be set before the script is run: the overrides call
    // and dereference them unchecked, and an empty std::function throws.
    std::function<void(app::App&, platform::ActiveEventLoop&)> on_resumed;
    std::function<void(app::App&, platform::ActiveEventLoop&)> on_idle;
    app::App* app = nullptr;
    // Application events delivered by the loop; the quit case needs at least one, as proof that
    // the worker reported back.
    int events = 0;

    void resumed(platform::ActiveEventLoop& loop) override { on_resumed(*app, loop); }
    // Hands the event to the shell's own handler, so the end of the export changes the studio and
    // ends the quit as it would in the program.
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        ++events;
        app::handle_app_event(*app, loop, std::move(event));
    }
    // The time limit is checked before the step, so a quit that hangs ends as a failure rather
    // than holding up the run.
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (std::chrono::steady_clock::now() - m_started > 5min) {
            ADD_FAILURE() << "closing never finished";
            loop.exit();
            return;
        }
        on_idle(*app, loop);
        // Asks for another turn within 20 ms. FFmpeg writing its pid file posts no event, so
        // without this the loop could sleep through the moment the script waits for.
        loop.set_wait_until(std::chrono::steady_clock::now() + 20ms);
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}

  private:
    // Counted from the construction of the script, which comes shortly before the run. A steady
    // clock keeps changes of the system time out of the limit.
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

// Runs first: it is the one case that runs the loop, and the workers the
// later cases start post into it.
TEST(StudioQuit, ClosingKillsAStalledExportAndRemovesItsPartialFile) {
    auto& shell = shell_fixture::shell();
    app::App& app = *shell.app;
    shell.sign_in_as_member();
    app.ui.page = ui::Page::RecordingStudio;
    ASSERT_TRUE(app.clips.clips_folder);
    const fs::path folder = *app.clips.clips_folder;
    const core::Uuid source = core::Uuid::random_v4();
    // The clip must really exist on disk, since the export reads it. Its length of 2 seconds is
    // the left duration of 2'000 ms set below.
    media_test::make_h264_clip(media::clip_path(folder, source), "320x240", 30, "2");
    app.clips.local_clips = media::scan_clip_library(folder);

    // An FFmpeg that writes the start of its output and then hangs; the
    // real FFprobe beside it.
    testing_support::TempDir tools;
    // Doubles as the signal that FFmpeg has stalled: the script writes it after the partial
    // output, so a complete pid means there is already a file to clean up.
    const fs::path pid_file = tools.path() / "ffmpeg.pid";
    {
        // The inner scope closes the file before anything runs it: the text is flushed by then,
        // and Linux refuses to execute a file still open for writing.
        std::ofstream script(tools.path() / "ffmpeg");
        // The empty loop leaves the last argument, FFmpeg's output path, in $last. With exec the
        // sleep takes over the shell's process and keeps its pid, so the pid written is the one to
        // be killed and no child is left behind. The sleep needs its full path because PATH will
        // hold the tools directory alone.
        script << "#!/bin/sh\n"
               << "for last; do :; done\n"
               << "printf 'partial' > \"$last\"\n"
               << "echo $$ > '" << pid_file.string() << "'\n"
               << "exec /bin/sleep 600\n";
    }
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    fs::permissions(tools.path() / "ffmpeg", fs::perms::owner_all);
    fs::create_symlink("/usr/bin/ffprobe", tools.path() / "ffprobe");
    // Replaces the whole PATH instead of adding to it, so a lookup of ffmpeg cannot fall through
    // to the installed one.
    media_test::EnvGuard path("PATH", tools.path().string());

    int ffmpeg_pid = 0;
    // These two flags carry the script from one idle turn to the next: wait for the stall, ask to
    // quit, pass the time bound once, then let the turns run until the export's event arrives.
    bool quit_asked = false;
    bool kill_time_reached = false;
    QuitScript script;
    script.app = &app;
    script.on_resumed = [&](app::App& a, platform::ActiveEventLoop&) {
        // The fields are set directly because a SelectClip command would start a still preview,
        // and the export would then be refused while that job runs.
        test_setup::studio_fields(a.studio).selected_clip = source;
        test_setup::studio_fields(a.studio).left_duration_ms = 2'000;
        test_setup::studio_fields(a.studio).kept_ranges = {{0, 1'000}};
        app::handle_studio_command(a, sc::ExportEdit{});
        EXPECT_TRUE(a.studio.view().media_job_running);
    };
    script.on_idle = [&](app::App& a, platform::ActiveEventLoop& loop) {
        if (!quit_asked) {
            // Closing is asked for once FFmpeg has written and stalled.
            const std::string pid = read_file(pid_file);
            // The newline is the last thing echo writes, so a pid without it may be cut short.
            // Reading "431" of "4312\n" returns here and is tried again next turn; stoi later
            // ignores the newline.
            if (pid.empty() || pid.back() != '\n') return;
            ffmpeg_pid = std::stoi(pid);
            // With a job running, the request is recorded but the export is left to go on; the
            // checks below hold it to both.
            app::request_quit(a, loop);
            EXPECT_TRUE(a.shutdown.quit_requested);
            EXPECT_TRUE(a.studio.view().media_job_running);
            quit_asked = true;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Called on each later turn with the real time, also after the kill, while the worker
        // winds up. Once it has been called, the deadline must be set.
        app::bound_studio_quit_wait(a, loop, now);
        ASSERT_TRUE(a.studio.view().media_job_stop_at);
        // Before the bound nothing is stopped; at the bound FFmpeg is killed.
        if (!kill_time_reached) {
            EXPECT_FALSE(a.studio.view().media_job_stop->load());
            kill_time_reached = true;
            // Passing the deadline itself as the current time saves the test the real wait, and
            // shows that the bound is inclusive: a time equal to it already raises the stop flag.
            app::bound_studio_quit_wait(a, loop, *a.studio.view().media_job_stop_at);
            EXPECT_TRUE(a.studio.view().media_job_stop->load());
        }
    };
    // Returns when the loop exits, so the checks below see the state after the export's worker has
    // reported.
    ASSERT_TRUE(shell_fixture::shared_loop().run(script).ok());

    EXPECT_TRUE(kill_time_reached);
    EXPECT_GE(script.events, 1) << "the export's own event ended the wait";
    EXPECT_FALSE(app.studio.view().media_job_running);
    ASSERT_GT(ffmpeg_pid, 0);
    // Signal 0 sends nothing and asks whether the process exists. It still succeeds for a process
    // that has ended but was not waited for, so a failure here shows that FFmpeg was reaped too.
    EXPECT_NE(::kill(ffmpeg_pid, 0), 0) << "the stalled FFmpeg is gone";
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
    // The one clip is the source made above, so this count depends on the folder holding no other
    // clip when the case starts.
    EXPECT_EQ(media::scan_clip_library(folder).size(), 1u) << "no new clip";
}

// The studio as the table's rows start it: a signed-in member on the studio
// page with two clips of 60 s, the first selected.
struct Table : ::testing::Test {
    // The app is shared by all cases of this program, so what one case changes stays until SetUp
    // or the case itself puts it back.
    app::App& app = *shell_fixture::shell().app;
    media_test::EnvGuard path{"PATH", "/nonexistent"};  // the stills' workers fail at once
    core::Uuid first = core::Uuid::random_v4();
    core::Uuid second = core::Uuid::random_v4();

    // Also called by hand before each table row and each block, so it has to undo what a row may
    // have changed, not just fill a new fixture.
    void SetUp() override {
        shell_fixture::shell().sign_in_as_member();
        // The quit case leaves this set, and while it is set the studio refuses its commands.
        app.shutdown.quit_requested = false;
        app.ui.page = ui::Page::RecordingStudio;
        app.clips.local_clips.clear();
        for (const core::Uuid& id : {first, second}) {
            media::LocalClip clip;
            clip.id = id;
            clip.duration_ms = 60'000;
            app.clips.local_clips.push_back(clip);
        }
        // One named and one unnamed moment; the time in the clip is what RenameMoment finds a
        // moment by.
        app.clips.local_clips[0].moments = {{30'000, "Breach"}, {45'000, ""}};
        // Drops the running job of the row before along with the rest; with it left in place the
        // next command would be refused.
        app.studio = {};
        auto& studio = test_setup::studio_fields(app.studio);
        studio.selected_clip = first;
        studio.left_duration_ms = 60'000;
        // Many rows count from this playhead: it is the in point SetIn takes and the end of the
        // ranges KeepRange makes.
        studio.left_playhead_ms = 20'000;
    }
};

TEST_F(Table, CommandsChangeTheStudioAsListed) {
    using S = recording_tools::StudioView;
    struct Row {
        const char* name;
        // Changes the state SetUp made, so a row lists just what differs from it.
        std::function<void(S&)> before;
        recording_tools::StudioCommand command;
        std::function<void(const S&)> after;
        bool job;  // a media job starts (a still preview, or the export)
    };
    const media::PrivacyArea top_left = recording_tools_ui::studio_layout::kBlurPresets[0].area;
    const recording_tools::StudioCommand select_second = sc::SelectClip{second};
    const recording_tools::StudioCommand compare_second = sc::ToggleCompareClip{second};
    const recording_tools::StudioCommand compare_first = sc::ToggleCompareClip{first};
    // A random id that neither clip in the library has.
    const recording_tools::StudioCommand unknown = sc::SelectClip{core::Uuid::random_v4()};
    const recording_tools::StudioCommand blur = sc::TogglePrivacyArea{top_left};

    const Row rows[] = {
        {"SeekFraction 1000 seeks to the end; the right follows by the difference",
         [](S& s) {
             s.comparison_clip = s.selected_clip;
             s.right_duration_ms = 50'000;
             // The left playhead moves from 20'000 to 60'000, which is 40'000 forward; the right
             // one goes from 10'000 to 50'000, just reaching its own end.
             s.right_playhead_ms = 10'000;
         },
         sc::SeekFraction{1000},
         [](const S& s) {
             EXPECT_EQ(s.left_playhead_ms, 60'000u);
             EXPECT_EQ(s.right_playhead_ms, 50'000u);
         },
         true},
        {"SeekFraction 0 goes to the start; the right stops at 0",
         [](S& s) {
             s.right_duration_ms = 50'000;
             // The left playhead moves back by 20'000, which would take the right one to -15'000.
             s.right_playhead_ms = 5'000;
         },
         sc::SeekFraction{0},
         [](const S& s) {
             EXPECT_EQ(s.left_playhead_ms, 0u);
             EXPECT_EQ(s.right_playhead_ms, 0u);
         },
         true},
        {"SeekFraction with a left duration of 0 stays at 0", [](S& s) { s.left_duration_ms = 0; },
         sc::SeekFraction{1000}, [](const S& s) { EXPECT_EQ(s.left_playhead_ms, 0u); }, true},
        {"ShiftRightClip is limited to the right clip",
         [](S& s) {
             s.right_duration_ms = 3'000;
             // 2'500 + 1'000 would be 3'500, past the clip's 3'000.
             s.right_playhead_ms = 2'500;
         },
         sc::ShiftRightClip{1000}, [](const S& s) { EXPECT_EQ(s.right_playhead_ms, 3'000u); }, true},
        {"ShiftRightClip stops at 0", [](S& s) { s.right_playhead_ms = 400; }, sc::ShiftRightClip{-1000},
         [](const S& s) { EXPECT_EQ(s.right_playhead_ms, 0u); }, true},
        {"SetIn takes the playhead", [](S&) {}, sc::SetIn{},
         [](const S& s) { EXPECT_EQ(s.in_point_ms, std::optional<std::uint64_t>(20'000)); }, false},
        {"KeepRange of 100 ms is kept and sorted; the in point goes",
         [](S& s) {
             // The later range is there first, so the new one must be sorted in front of it, not
             // appended.
             s.kept_ranges = {{40'000, 41'000}};
             s.in_point_ms = 19'900;
         },
         sc::KeepRange{},
         [](const S& s) {
             ASSERT_EQ(s.kept_ranges.size(), 2u);
             EXPECT_EQ(s.kept_ranges[0], (media::EditRange{19'900, 20'000}));
             EXPECT_FALSE(s.in_point_ms);
             EXPECT_EQ(s.message, "");
         },
         false},
        {"KeepRange of 99 ms is refused", [](S& s) { s.in_point_ms = 19'901; }, sc::KeepRange{},
         [](const S& s) {
             EXPECT_TRUE(s.kept_ranges.empty());
             EXPECT_EQ(s.message, "Choose separate ranges of at least 0.1 seconds each.");
         },
         false},
        {"KeepRange with the playhead before the in point is refused", [](S& s) { s.in_point_ms = 25'000; },
         sc::KeepRange{},
         [](const S& s) {
             EXPECT_TRUE(s.kept_ranges.empty());
             // The in point survives the refusal. Times are unsigned, so 20'000 - 25'000 would
             // wrap to a huge length; the order of the two points has to be tested, not just the
             // difference.
             EXPECT_EQ(s.in_point_ms, std::optional<std::uint64_t>(25'000));
             EXPECT_EQ(s.message, "Choose separate ranges of at least 0.1 seconds each.");
         },
         false},
        {"KeepRange without an in point is refused", [](S&) {}, sc::KeepRange{},
         [](const S& s) { EXPECT_EQ(s.message, "Choose separate ranges of at least 0.1 seconds each."); }, false},
        {"KeepRange overlapping a kept range is refused",
         [](S& s) {
             s.kept_ranges = {{19'000, 19'500}};
             // The new range would be 19'400 to 20'000, sharing 100 ms with the kept one.
             s.in_point_ms = 19'400;
         },
         sc::KeepRange{},
         [](const S& s) {
             EXPECT_EQ(s.kept_ranges.size(), 1u);
             EXPECT_EQ(s.message, "Choose separate ranges of at least 0.1 seconds each.");
         },
         false},
        {"KeepRange touching a kept range is kept",
         [](S& s) {
             s.kept_ranges = {{18'000, 19'000}};
             // The new range starts where the kept one ends. The end of a range is exclusive, so
             // no moment is in both.
             s.in_point_ms = 19'000;
         },
         sc::KeepRange{}, [](const S& s) { EXPECT_EQ(s.kept_ranges.size(), 2u); }, false},
        {"a thirteenth range is refused",
         [](S& s) {
             // Twelve ranges of 500 ms, from 30'000 to 41'500. The new one, 1'000 to 20'000, is
             // long enough and overlaps none of them, so their number is the sole ground for
             // refusing it.
             for (std::uint64_t i = 0; i < 12; ++i) s.kept_ranges.push_back({30'000 + i * 1'000, 30'500 + i * 1'000});
             s.in_point_ms = 1'000;
         },
         sc::KeepRange{},
         [](const S& s) {
             EXPECT_EQ(s.kept_ranges.size(), 12u);
             EXPECT_EQ(s.message, "Choose separate ranges of at least 0.1 seconds each.");
         },
         false},
        {"ClearCuts clears the in point and the ranges",
         [](S& s) {
             s.kept_ranges = {{0, 500}};
             s.in_point_ms = 7;
         },
         sc::ClearCuts{},
         [](const S& s) {
             EXPECT_TRUE(s.kept_ranges.empty());
             EXPECT_FALSE(s.in_point_ms);
         },
         false},
        {"a preset is added", [](S&) {}, blur,
         [&](const S& s) { EXPECT_EQ(s.privacy_areas, std::vector<media::PrivacyArea>{top_left}); }, true},
        {"the same preset again removes it", [&](S& s) { s.privacy_areas = {top_left}; }, blur,
         [](const S& s) { EXPECT_TRUE(s.privacy_areas.empty()); }, true},
        {"a fifth area is refused silently",
         [](S& s) {
             // The areas differ in their first value and none may equal the preset, or the command
             // would remove that one and leave three.
             for (std::uint16_t i = 0; i < 4; ++i) s.privacy_areas.push_back({i, 0, 500, 500});
         },
         blur,
         [](const S& s) {
             // Unlike a refused KeepRange this leaves no message, and the preview job starts all
             // the same.
             EXPECT_EQ(s.privacy_areas.size(), 4u);
             EXPECT_EQ(s.message, "");
         },
         true},
        {"ClearBlur", [&](S& s) { s.privacy_areas = {top_left}; }, sc::ClearBlur{},
         [](const S& s) { EXPECT_TRUE(s.privacy_areas.empty()); }, true},
        {"SelectClip resets what belonged to the previous clip",
         [&](S& s) {
             // Each field gets a value other than its default, so a reset that was missed shows
             // up. The comparison clip is the one about to be selected, as a clip cannot be
             // compared with itself.
             s.comparison_clip = second;
             s.in_point_ms = 3;
             s.kept_ranges = {{0, 500}};
             s.privacy_areas = {top_left};
             s.name_editor_open = true;
             s.moments_page = 2;
             s.right_playhead_ms = 9;
         },
         select_second,
         [&](const S& s) {
             EXPECT_EQ(s.selected_clip, second);
             EXPECT_FALSE(s.comparison_clip) << "the comparison clip was the new selection";
             EXPECT_EQ(s.left_playhead_ms, 0u);
             EXPECT_EQ(s.right_playhead_ms, 0u);
             EXPECT_FALSE(s.in_point_ms);
             EXPECT_TRUE(s.kept_ranges.empty());
             EXPECT_TRUE(s.privacy_areas.empty());
             EXPECT_FALSE(s.name_editor_open);
             EXPECT_EQ(s.moments_page, 0u);
         },
         true},
        {"SelectClip of a clip the library does not hold does nothing", [](S&) {}, unknown,
         [&](const S& s) { EXPECT_EQ(s.selected_clip, first); }, false},
        {"ToggleCompareClip adds the clip at the left playhead", [](S&) {}, compare_second,
         [&](const S& s) {
             EXPECT_EQ(s.comparison_clip, second);
             EXPECT_EQ(s.right_playhead_ms, 20'000u);
         },
         true},
        {"ToggleCompareClip removes the comparison clip", [&](S& s) { s.comparison_clip = second; }, compare_second,
         [](const S& s) { EXPECT_FALSE(s.comparison_clip); }, true},
        {"ToggleCompareClip of the selected clip does nothing", [](S&) {}, compare_first,
         [](const S& s) { EXPECT_FALSE(s.comparison_clip); }, false},
        {"RenameMoment opens the editor with the moment's name", [](S&) {}, sc::RenameMoment{30'000},
         [](const S& s) {
             EXPECT_TRUE(s.name_editor_open);
             EXPECT_EQ(s.naming_at_ms, 30'000u);
             EXPECT_EQ(s.moment_name, "Breach");
         },
         false},
        {"RenameMoment of no moment does nothing", [](S&) {}, sc::RenameMoment{31'000},
         [](const S& s) { EXPECT_FALSE(s.name_editor_open); }, false},
        {"CancelMomentName closes the editor", [](S& s) { s.name_editor_open = true; }, sc::CancelMomentName{},
         [](const S& s) { EXPECT_FALSE(s.name_editor_open); }, false},
        {"ClipsPage and MomentsPage store the page", [](S&) {}, sc::ClipsPage{4},
         [](const S& s) { EXPECT_EQ(s.clips_page, 4u); }, false},
        {"MomentsPage", [](S&) {}, sc::MomentsPage{2}, [](const S& s) { EXPECT_EQ(s.moments_page, 2u); }, false},
        {"ExportEdit starts the export",
         [](S& s) {
             s.kept_ranges = {{0, 500}};
         },
         sc::ExportEdit{}, [](const S& s) { EXPECT_EQ(s.message, "Preparing a local copy\u2026"); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows must not build on each other, and gtest calls SetUp just once for the whole table.
        SetUp();
        row.before(test_setup::studio_fields(app.studio));
        app::handle_studio_command(app, row.command);
        row.after(app.studio.view());
        // Read straight after the command. A worker reports its end through the loop, which does
        // not run here, so the job still counts as running even if its tool could not be started.
        EXPECT_EQ(app.studio.view().media_job_running, row.job);
    }
}

// Each block breaks one condition on an otherwise good state, so a refusal can be traced to that
// condition alone.
TEST_F(Table, RefusedWhileAJobRunsSignedOutOffThePageOrClosing) {
    const std::function<void()> blocks[] = {
        [&] { test_setup::studio_fields(app.studio).media_job_running = true; },
        [&] { app.ui.page = ui::Page::Recordings; },
        [&] { app.shutdown.quit_requested = true; },
        [&] { app.account.session.reset(); },
    };
    for (const auto& block : blocks) {
        SetUp();
        block();
        // Three kinds of command: one changes the edit, one turns a page and one sets the replay
        // length, which is kept outside the studio's state.
        app::handle_studio_command(app, sc::SetIn{});
        app::handle_studio_command(app, sc::ClipsPage{3});
        app::handle_studio_command(app, sc::ReplayLength{30});
        EXPECT_FALSE(app.studio.view().in_point_ms);
        EXPECT_EQ(app.studio.view().clips_page, 0u);
        EXPECT_EQ(app.replay.seconds(), 60u);
    }
    // Brings back the session and the page the blocks took away, so that 45 is refused for its
    // value and not for the state.
    SetUp();
    app::handle_studio_command(app, sc::ReplayLength{45});
    EXPECT_EQ(app.replay.seconds(), 60u) << "45 is no replay length";
    app::handle_studio_command(app, sc::ReplayLength{90});
    EXPECT_EQ(app.replay.seconds(), 90u);
    // SetUp does not touch the replay length, so the shared app is given its 60 seconds back here
    // for the cases that follow.
    ASSERT_TRUE(app.replay.set_seconds(60));
}

TEST_F(Table, NameEditorTypesUpToSixtyFourCharactersWithoutControls) {
    test_setup::studio_fields(app.studio).name_editor_open = true;
    // Two controls are dropped: the bell, \x07, and U+0085, which is the two bytes C2 85 in UTF-8.
    // The space and the accented letter stay.
    app::handle_text_input(app, "Ra\x07lly\xC2\x85 \u00e9");
    EXPECT_EQ(app.studio.view().moment_name, "Rally \u00e9");
    // Erases the accented letter whole, though it takes two bytes; removing one byte would leave
    // broken UTF-8.
    recording_tools::erase_moment_name_char(app.studio);
    EXPECT_EQ(app.studio.view().moment_name, "Rally ");
    // The name has 6 characters, so 58 of the 100 fit: text that is too long is cut at the limit,
    // not refused as a whole.
    app::handle_text_input(app, std::string(100, 'x'));
    EXPECT_EQ(core::count_chars(app.studio.view().moment_name), 64u);
    // Off the studio page the editor does not take the text.
    test_setup::studio_fields(app.studio).moment_name.clear();
    // Writing the page directly skips what show_page does on leaving, so the editor is still
    // marked open and the page alone makes it inactive.
    app.ui.page = ui::Page::Recordings;
    EXPECT_FALSE(app::moment_name_editor_active(app));
    app::show_page(app, ui::Page::RecordingStudio);
    // Opened again here, so the check below does not depend on what the page change did to the
    // flag.
    test_setup::studio_fields(app.studio).name_editor_open = true;
    EXPECT_TRUE(app::moment_name_editor_active(app));
    app::show_page(app, ui::Page::Recorder);
    EXPECT_FALSE(app.studio.view().name_editor_open) << "leaving the page closes the editor";
}

}  // namespace
