// Every refusal of the studio's exports, previews and comparison playback,
// each with the exact text the member sees. Stand-in FFmpeg scripts play a
// tool that fails, prints no image or changes a source while it runs.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "media/comparison_export.h"
#include "media/comparison_playback.h"
#include "media/edit_export.h"
#include "media/privacy_preview.h"
#include "recording_tools/studio_jobs.h"
#include "recording_tools/studio_playback.h"
#include "studio_test_clips.h"
#include "testing/studio_setup.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
using media::EditRange;
using media::PrivacyArea;
using media_test::EnvGuard;
using media_test::ToolFolder;

// The three overloads turn each kind of result into one string for the case table. A call that
// wrongly succeeds gives "accepted", which matches no expected text, so the case fails with a
// readable difference and the error of a successful result is never read.
std::string text_of(const core::Result<core::Uuid>& r) { return r.ok() ? "accepted" : r.error().message; }
std::string text_of(const core::Result<std::string>& r) { return r.ok() ? "accepted" : r.error().message; }
std::string text_of(const core::Result<void>& r) { return r.ok() ? "accepted" : r.error().message; }

// What a started playback reports first (its failure, or "a frame").
std::string first_report(core::Result<media::ComparisonPlayback> started) {
    // A refusal at the start and a failure while playing come back the same way, so a case need
    // not know which of the two it meets.
    if (!started) return started.error().message;
    media::PlaybackInstant clock{std::chrono::hours(1)};
    std::string report = "nothing";
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            // A second per turn makes any frame that has arrived due at once; the wait then
            // depends only on the player's own pace.
            clock += 1s;
            auto poll = media::take_due_playback_frames(*started, clock);
            // A poll that holds none of these three outcomes leaves the report at "nothing", and
            // the wait goes on. If the wait runs out, "nothing" is returned and cannot match an
            // expected text.
            if (auto* failed = std::get_if<media::playback_poll::Failed>(&poll)) report = failed->text;
            if (std::holds_alternative<media::playback_poll::Frame>(poll)) report = "a frame";
            if (std::holds_alternative<media::playback_poll::Finished>(poll)) report = "finished";
            return report != "nothing";
        },
        "the playback's first report"));
    return report;
}

class StudioRefusals : public ::testing::Test {
  protected:
    // A stand-in FFmpeg on PATH beside the real FFprobe.
    void fake_ffmpeg(std::string_view body) {
        // The folder must exist before the guard, which takes its path. PATH then names this
        // folder alone, so a script finds no other tools by name and has to call them by full
        // path, as the changing script does with /bin/cp.
        tools.emplace();
        tools->link_real("ffprobe");
        tools->write_fake("ffmpeg", body);
        fake_path.emplace("PATH", tools->bin().string());
    }
    // Gives a case a source it may alter, since the clips folder is used by the other cases and
    // tests as well. Each name can be copied once per test: copy_file fails when the target
    // exists.
    std::filesystem::path private_copy(const char* name) {
        auto target = work / name;
        std::filesystem::copy_file(studio_test::clips() / name, target);
        return target;
    }

    const std::filesystem::path left = studio_test::clips() / "left.mp4";
    const std::filesystem::path right = studio_test::clips() / "right.mp4";
    testing_support::TempDir work;
    // Shared by the exports of the whole table, so the check at the end covers every case
    // together.
    testing_support::TempDir library;
    EnvGuard path{"PATH", "/usr/bin:/bin"};
    std::optional<ToolFolder> tools;
    // Declared after the tool folder and therefore destroyed before it, also when a test ends
    // early.
    std::optional<EnvGuard> fake_path;
};

TEST_F(StudioRefusals, EveryTextOfTheExportsPreviewsAndPlayback) {
    const PrivacyArea area{0, 0, 500, 500};
    const std::vector<EditRange> one_range = {{0, 1000}};
    // Copies the real left clip over the output (the last argument) and
    // changes the given source while "encoding".
    auto changing = [&](const std::filesystem::path& source) {
        // The shell loop walks the arguments and keeps the last, the output path. Copying a real
        // clip there and exiting cleanly makes the encode look successful, so the one byte
        // appended to the source is what must cause the refusal. The paths stand in single quotes
        // and so must not contain one.
        return "for a; do last=$a; done\n/bin/cp '" + left.string() + "' \"$last\"\nprintf x >> '" + source.string() +
               "'";
    };
    // One copy for each of the two cases that change a source, so neither starts from a file the
    // other has already altered.
    const auto changed_edit_source = private_copy("left.mp4");
    const auto changed_right_source = private_copy("right.mp4");

    struct Case {
        const char* name;
        std::string fake;  // the stand-in FFmpeg's script, or real tools
        // Called only after the case's script is on PATH; building the table runs nothing. The
        // lambdas hold references to this test's locals, so they must not outlive it.
        std::function<std::string()> run;
        const char* text;
    };
    // The players' thread, as the studio keeps it.
    const auto players = std::make_shared<platform::Workers>(media::kPlaybackThreadName, 1);
    // Limits are tested just past the edge with the other values kept valid, so that one rule
    // alone can refuse. The clips last 3000 ms: a comparison from 2001 for 1000 ms ends at 3001,
    // and a playback from 2500 for 1000 ms would need 3500. In the oversized frame, the bytes
    // after the PNG signature announce a chunk of 00 FF FF FF, or 16,777,215 bytes. Nothing
    // follows its name, so the refusal has to come from the announced length.
    const std::vector<Case> cases = {
        // The edit export.
        {"edit: nothing chosen", "", [&] { return text_of(media::export_edit(left, library.path(), {}, {})); },
         "Choose a kept range or a privacy area before exporting."},
        {"edit: five areas", "",
         [&] { return text_of(media::export_edit(left, library.path(), {}, std::vector<PrivacyArea>(5, area))); },
         "Choose up to four privacy areas inside the image."},
        {"edit: thirteen ranges", "",
         [&] {
             std::vector<EditRange> ranges;
             // The ranges run from 0-100 to 2400-2500. Each is exactly 0.1 seconds long, none
             // overlap and all lie inside the clip, so only their number can be refused.
             for (std::uint64_t k = 0; k < 13; ++k) ranges.push_back({k * 200, k * 200 + 100});
             return text_of(media::export_edit(left, library.path(), ranges, {}));
         },
         "Choose up to twelve kept ranges."},
        {"edit: a range of 99 ms", "",
         [&] {
             // One millisecond below the shortest range allowed.
             return text_of(media::export_edit(left, library.path(), {{0, 99}}, {}));
         },
         "Choose ranges of at least 0.1 seconds that do not overlap and are inside the clip."},
        {"edit: FFmpeg fails", "exit 1",
         [&] { return text_of(media::export_edit(left, library.path(), one_range, {})); },
         "FFmpeg could not export this recording edit."},
        {"edit: the source changes", changing(changed_edit_source),
         [&] { return text_of(media::export_edit(changed_edit_source, library.path(), one_range, {})); },
         "A source clip changed while the copy was being prepared."},
        // The blur preview.
        {"preview: past ten minutes", "", [&] { return text_of(media::render_privacy_preview(left, 600'001, {area})); },
         "Choose a frame and privacy areas inside the clip."},
        {"preview: an area 24 high", "",
         [&] {
             // Differs from the area of the other preview cases only in its last number, 24 where
             // they have 500.
             return text_of(media::render_privacy_preview(left, 0, {{0, 0, 500, 24}}));
         },
         "Choose a frame and privacy areas inside the clip."},
        {"preview: FFmpeg fails", "exit 1", [&] { return text_of(media::render_privacy_preview(left, 0, {area})); },
         "FFmpeg could not preview the privacy blur at that point."},
        {"preview: no image on a clean exit", "printf 'GIF89a'",
         [&] { return text_of(media::render_privacy_preview(left, 0, {area})); },
         "FFmpeg could not preview the privacy blur at that point."},
        {"preview: nothing on a clean exit", "exit 0",
         [&] { return text_of(media::render_privacy_preview(left, 0, {area})); },
         "FFmpeg could not preview the privacy blur at that point."},
        // The comparison export.
        {"comparison: no second recording", "",
         [&] {
             recording_tools::StudioExportJob job;
             // The second clip is left unset while the length is valid, so the missing recording
             // is the reason for the refusal. This case goes through the studio's job, where the
             // other comparison cases call the export directly.
             job.comparison = true;
             job.selected_clip = left;
             job.clips_folder = library.path();
             job.comparison_length_ms = 1000;
             return text_of(recording_tools::run_studio_export(job));
         },
         "Choose a second recording."},
        {"comparison: 99 ms", "",
         [&] { return text_of(media::export_comparison(left, right, library.path(), 0, 0, 99)); },
         "Choose a comparison between 0.1 seconds and 10 minutes."},
        {"comparison: past ten minutes", "",
         [&] { return text_of(media::export_comparison(left, right, library.path(), 0, 0, 600'001)); },
         "Choose a comparison between 0.1 seconds and 10 minutes."},
        {"comparison: past a clip's end", "",
         [&] { return text_of(media::export_comparison(left, right, library.path(), 0, 2001, 1000)); },
         "The comparison exceeds the end of one of the clips."},
        {"comparison: FFmpeg fails", "exit 1",
         [&] { return text_of(media::export_comparison(left, right, library.path(), 0, 0, 1000)); },
         "FFmpeg could not export this recording edit."},
        {"comparison: the right source changes", changing(changed_right_source),
         [&] { return text_of(media::export_comparison(left, changed_right_source, library.path(), 0, 0, 1000)); },
         "A source clip changed while the copy was being prepared."},
        // Comparison playback.
        {"playback: privacy areas set", "",
         [&] {
             recording_tools::StudioState studio;
             test_setup::studio_fields(studio).left_duration_ms = test_setup::studio_fields(studio).right_duration_ms =
                 3000;
             // The durations are filled in first, so the refusal is about the areas and not about
             // clips of unknown length.
             test_setup::studio_fields(studio).privacy_areas = {area};
             return text_of(recording_tools::start_studio_playback(studio, left, right));
         },
         "Export the blurred clip before playing a comparison."},
        {"playback: within 0.1 s of an end", "",
         [&] {
             recording_tools::StudioState studio;
             test_setup::studio_fields(studio).left_duration_ms = test_setup::studio_fields(studio).right_duration_ms =
                 3000;
             // Leaves 3000 - 2901 = 99 ms on the right, one short of the 0.1 seconds needed. The
             // shorter remainder decides, however much the left clip has.
             test_setup::studio_fields(studio).right_playhead_ms = 2901;
             return text_of(recording_tools::start_studio_playback(studio, left, right));
         },
         "Seek earlier in both clips to play their comparison."},
        {"playback: a clip shorter than the studio believed", "",
         [&] { return first_report(media::start_comparison_playback(left, right, 2500, 0, 1000, players)); },
         "One clip changed before comparison playback started."},
        {"playback: not a PNG stream", "printf 'GIF89a and more'",
         [&] { return first_report(media::start_comparison_playback(left, right, 0, 0, 1000, players)); },
         "FFmpeg returned an invalid playback frame."},
        {"playback: an oversized frame", "printf '\\211PNG\\r\\n\\032\\n\\000\\377\\377\\377IDAT'",
         [&] { return first_report(media::start_comparison_playback(left, right, 0, 0, 1000, players)); },
         "A comparison frame exceeds the preview size limit."},
        {"playback: FFmpeg fails", "exit 1",
         [&] { return first_report(media::start_comparison_playback(left, right, 0, 0, 1000, players)); },
         "FFmpeg could not play the selected comparison."},
        {"playback: no frame on a clean exit", "exit 0",
         [&] { return first_report(media::start_comparison_playback(left, right, 0, 0, 1000, players)); },
         "FFmpeg could not play the selected comparison."},
    };
    for (const auto& c : cases) {
        // An empty script leaves the fixture's own PATH in force, so the case runs with the real
        // tools.
        if (!c.fake.empty()) fake_ffmpeg(c.fake);
        // An expectation, not an assertion: after a mismatch the remaining cases still run, and
        // the name tells which one failed.
        EXPECT_EQ(c.run(), c.text) << c.name;
        // The guard goes before the folder it points to. Both must be gone before the next turn,
        // or a case meant for the real tools would run the previous script.
        fake_path.reset();
        tools.reset();
    }
    // Not one export left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(library.path()));
}

}  // namespace
