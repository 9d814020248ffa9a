// A member works in the Recording Studio as a person would, with the mouse,
// on a private X server beside the fake game: signs in, opens the studio,
// turns instant replay on, saves a replay, selects the new clip, keeps a
// range, adds a privacy-blur preset and exports. The edited clip then lies
// in the clips folder, passes the probe gate and is listed in Recordings.
//
// Controls are found through the hit regions the test build publishes after
// every frame (OSTREL_TEST_HIT_REGIONS).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "capture/x_session.h"
#include "core/json.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The studio's controls, with the retries its media jobs call for.
class StudioScreen {
  public:
    explicit StudioScreen(member_desktop::ProgramScreen screen) : m_screen(std::move(screen)) {}

    std::optional<member_desktop::FoundTarget> find(std::string_view prefix) const {
        return m_screen.find_prefix(prefix);
    }
    std::optional<member_desktop::FoundTarget> wait_for(
        std::string_view prefix, std::chrono::milliseconds limit = testing_support::kWaitLimit) const {
        return m_screen.wait_for_prefix(prefix, limit);
    }
    // Clicks the control once it is enabled; the exact target it carried.
    std::optional<std::string> click(std::string_view prefix,
                                     std::chrono::milliseconds limit = testing_support::kWaitLimit) const {
        return m_screen.click_prefix(prefix, limit);
    }
    // Clicks once no media job runs (the replay lengths are enabled then).
    std::optional<std::string> click_when_idle(std::string_view prefix) const {
        if (!wait_for("studio:ReplayLength:30")) return std::nullopt;
        return click(prefix);
    }
    // Clicks until the control's effect shows: a command that met a job
    // still running is refused, and is pressed again.
    bool click_until(std::string_view prefix, std::string_view effect) const {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!click_when_idle(prefix)) return false;
            // A refused press shows nothing: long enough for a loaded
            // machine's slow frame, short enough to press again.
            if (wait_for(effect, 60s)) return true;
        }
        return false;
    }

  private:
    member_desktop::ProgramScreen m_screen;
};

std::vector<core::Uuid> clips_in(const fs::path& folder) {
    std::vector<core::Uuid> ids;
    for (const media::LocalClip& clip : media::scan_clip_library(folder)) ids.push_back(clip.id);
    return ids;
}

}  // namespace

TEST(StudioByHand, ReplaySavedEditedBlurredAndExported) {
    // Our own X server: the program looks for "the" game on it.
    capture_testing::XSession x_session;
    capture_testing::FakeGame game;

    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    const fs::path clips = member.desktop.data / "Ostrel Companion" / "Clips";
    ASSERT_TRUE(member.start_signed_in());
    const StudioScreen screen(*member.screen);

    ASSERT_TRUE(screen.click("page:RecordingStudio")) << "no Recording Studio entry in the sidebar";
    ASSERT_TRUE(screen.click("studio:ToggleReplay"));
    // "Save replay" is enabled once three seconds are buffered.
    ASSERT_TRUE(screen.click("studio:SaveReplay")) << "the replay never filled";
    const auto replay_saved = x_probe::wait_for(
        [&]() -> std::optional<core::Uuid> {
            const auto ids = clips_in(clips);
            if (ids.size() == 1) return ids.front();
            return std::nullopt;
        },
        testing_support::kWaitLimit);
    ASSERT_TRUE(replay_saved) << "the replay was not saved";
    // The buffer goes off again, so the capture does not run on.
    ASSERT_TRUE(screen.click("studio:ToggleReplay"));

    const std::string select = "studio:SelectClip:" + replay_saved->hyphenated();
    ASSERT_TRUE(screen.click(select)) << "the new clip is not in the studio's list";
    // The still's probe gives the duration: the timeline takes clicks then.
    ASSERT_TRUE(screen.wait_for("studio:SeekFraction:500")) << "the still never arrived";
    // Keeps the second half: from the middle of the timeline to its end.
    ASSERT_TRUE(screen.click_when_idle("studio:SeekFraction:500"));
    ASSERT_TRUE(screen.click_until("studio:SetIn", "studio:KeepRange")) << "no in point";
    ASSERT_TRUE(screen.click_when_idle("studio:SeekFraction:1000"));
    ASSERT_TRUE(screen.click_until("studio:KeepRange", "studio:ClearCuts")) << "the range was not kept";
    ASSERT_TRUE(screen.click_until("studio:TogglePrivacyArea:0,0,430,340", "studio:ClearBlur"))
        << "the blur preset was not taken";
    // The export runs while the replay lengths are disabled; a press that
    // met the last still's job is refused and made again.
    std::optional<core::Uuid> exported;
    auto new_clip = [&]() -> std::optional<core::Uuid> {
        for (const core::Uuid& id : clips_in(clips))
            if (id != *replay_saved) return id;
        return std::nullopt;
    };
    for (int attempt = 0; attempt < 4 && !exported; ++attempt) {
        ASSERT_TRUE(screen.click_when_idle("studio:ExportEdit")) << "the export never became available";
        const bool started = x_probe::wait_for(
            [&] { return new_clip().has_value() || !screen.find("studio:ReplayLength:30").has_value(); }, 60s);
        if (started) exported = x_probe::wait_for(new_clip);
    }
    ASSERT_TRUE(exported) << "the edited clip never appeared";
    auto probe = media::probe_clip(media::clip_path(clips, *exported));
    ASSERT_TRUE(probe.ok()) << probe.error().message;
    auto source = media::probe_clip(media::clip_path(clips, *replay_saved));
    ASSERT_TRUE(source.ok()) << source.error().message;
    // The second half of the replay: the seeks and the kept range all took.
    const std::uint64_t half = source->duration_ms - source->duration_ms * 500 / 1000;
    EXPECT_NEAR(double(probe->duration_ms), double(half), 150.0);

    ASSERT_TRUE(screen.click("page:Recordings"));
    EXPECT_TRUE(screen.wait_for("action:OpenLocalClip:" + exported->hyphenated()))
        << "the edited clip is not listed in Recordings";
    for (const auto& entry : fs::directory_iterator(clips))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
}
