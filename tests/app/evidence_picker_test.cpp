// The evidence picker through the shell: its guards, the library list it
// waits for, the latest-wins probe with an injected probe starter in place
// of the worker, and the keys.

#include <gtest/gtest.h>

#include "shell_fixture.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/evidence_picker.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "media/clip_library.h"
#include "platform/file_stat.h"
#include "ui/pages.h"
#include "workflow/workflow_state.h"

namespace {

using shell_fixture::shell;
using Action = ui::EvidenceAction;
namespace ea = ui::evidence_action;

struct PickerShell {
    app::App& app = *shell().app;
    std::vector<evidence::ProbeRequest> started;
    std::vector<core::Uuid> clips;  // oldest first
    const ui::Page page_before = app.ui.page;

    PickerShell() {
        shell().sign_in_as_member();
        app.evidence = {};
        app.evidence.probe_starter = [this](std::filesystem::path, evidence::ProbeRequest request) {
            started.push_back(request);
        };
        app.report_editor = workflow::WorkflowState(workflow::ActionType::CadetTraining);
        app.report_editor.sheet = workflow::WorkflowSheet::Form{};
        app.ui.page = ui::Page::CadetTraining;
        for (const auto& entry : std::filesystem::directory_iterator(*app.clips.clips_folder))
            std::filesystem::remove_all(entry.path());
        app.clips.reload();
        app.account.draft_dirty = false;
    }
    ~PickerShell() {
        app.evidence = {};
        app.report_editor = {};
        app.ui.page = page_before;
    }

    // An MP4 name is all the library scan reads; the probe never runs here.
    // The library lists the newest clip first by its creation instant, which
    // the file system keeps at a coarse tick: a clip made on the tick of the
    // one before would tie with it, so it is made again until it is newer.
    core::Uuid add_clip() {
        const core::Uuid id = core::Uuid::random_v4();
        const auto path = media::clip_path(*app.clips.clips_folder, id);
        for (;;) {
            std::ofstream(path) << "mp4";
            const auto stat = platform::stat_no_follow(path);
            if (!stat) throw std::runtime_error("the clip was not made");
            const auto made = stat->created.value_or(stat->modified);
            if (!last_made || made > *last_made) {
                last_made = made;
                break;
            }
            std::filesystem::remove(path);
        }
        clips.push_back(id);
        return id;
    }
    std::optional<std::chrono::nanoseconds> last_made;

    void run(const Action& action) { app::handle_evidence_action(app, action); }
    // The lists of the scans that run, each as its event brings it (the
    // fixture's loop never runs, so the worker's own post goes nowhere), and
    // the scan asked for meanwhile; `list` stands in for the folder's.
    void deliver_scans(std::optional<std::vector<media::LocalClip>> list = std::nullopt) {
        while (app.clips.scan_running) {
            auto read = list ? *std::exchange(list, std::nullopt) : media::scan_clip_library(*app.clips.clips_folder);
            if (app.clips.take_scan(app.clips.scan_generation, std::move(read))) app::start_clip_scan(app);
            app::on_clip_list_read(app);
        }
    }
    void open() {
        run(ea::OpenPicker{});
        deliver_scans();
    }
    void answer(const evidence::ProbeRequest& request, evidence::ProbeResult result) {
        app::on_clip_probed(app, app::app_event::ClipProbed{std::move(result), request.id});
    }
    bool key(platform::NamedKey named, bool shift = false) {
        platform::KeyInput input;
        input.key = named;
        input.modifiers.shift = shift;
        auto taken = app::evidence_picker_key(app, input);
        if (!taken) return false;
        // The dispatcher's guards let a signed-in member's picker keys through.
        if (taken->action) app::handle_evidence_action(app, std::get<ui::app_action::Evidence>(*taken->action).action);
        return true;
    }
};

evidence::ProbeAnswer frame(std::uint8_t byte, std::uint64_t duration) { return {{byte}, duration}; }

TEST(EvidencePickerShell, OpensOnlyOnATrainingReportAndChecksThatBeforeTheRescan) {
    PickerShell s;
    s.add_clip();
    struct Case {
        const char* name;
        ui::Page page;
        workflow::ActionType type;
        workflow::WorkflowSheet sheet;
        bool opens;
    };
    const Case cases[] = {
        {"a cadet training's form", ui::Page::CadetTraining, workflow::ActionType::CadetTraining,
         workflow::WorkflowSheet::Form{}, true},
        {"the trainer workspace", ui::Page::TrainerWorkspace, workflow::ActionType::NcoTraining,
         workflow::WorkflowSheet::Form{}, true},
        {"the recorder page", ui::Page::Recorder, workflow::ActionType::CadetTraining, workflow::WorkflowSheet::Form{},
         false},
        {"a promotion", ui::Page::PersonnelActions, workflow::ActionType::Promotion, workflow::WorkflowSheet::Form{},
         false},
        {"a choice list", ui::Page::CadetTraining, workflow::ActionType::CadetTraining,
         workflow::WorkflowSheet::Choices{"companionClipIds"}, false},
    };
    for (const Case& c : cases) {
        s.app.evidence.picker.reset();
        s.app.clips.local_clips.clear();  // a rescan would list the clip again
        s.app.ui.page = c.page;
        s.app.report_editor.action_type = c.type;
        s.app.report_editor.sheet = c.sheet;
        s.open();
        EXPECT_EQ(s.app.evidence.picker.has_value(), c.opens) << c.name;
        EXPECT_EQ(s.app.clips.local_clips.size(), c.opens ? 1u : 0u) << c.name;
    }
}

// Reading a large library takes seconds: the picker waits for a list read
// after it was asked for, since it drops the chosen clips that list lacks,
// and the window answers meanwhile.
TEST(EvidencePickerShell, OpensOverALibraryListReadAfterItWasAskedFor) {
    PickerShell s;
    const core::Uuid kept = s.add_clip();
    const core::Uuid gone = s.add_clip();
    s.app.report_editor.local_evidence = {{kept, std::nullopt}, {gone, std::nullopt}};
    s.app.clips.reload();
    const std::vector<media::LocalClip> before_removal = s.app.clips.local_clips;
    ASSERT_EQ(before_removal.size(), 2u);
    std::filesystem::remove(media::clip_path(*s.app.clips.clips_folder, gone));
    const std::string reading = "Reading the recordings on this PC\u2026";

    struct Case {
        const char* name;
        bool scan_already_running;  // listed before the ask: not enough
        std::function<void(PickerShell&)> meanwhile;
        bool opens;
    };
    const Case cases[] = {
        {"the next scan", false, [](PickerShell&) {}, true},
        {"a scan running since before the ask", true, [](PickerShell&) {}, true},
        {"Escape while it waits", false, [](PickerShell& p) { EXPECT_TRUE(p.key(platform::NamedKey::Escape)); }, false},
        {"the member left the report", false, [](PickerShell& p) { p.app.ui.page = ui::Page::Recorder; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.app.ui.page = ui::Page::CadetTraining;
        s.app.evidence.picker.reset();
        s.app.evidence.probe_running = false;
        app::clear_status(s.app);
        s.app.clips.local_clips = before_removal;
        if (c.scan_already_running) app::start_clip_scan(s.app);
        s.run(ea::OpenPicker{});
        // The handler read nothing: no picker over the old list yet.
        EXPECT_FALSE(s.app.evidence.picker);
        EXPECT_EQ(s.app.clips.local_clips.size(), 2u);
        EXPECT_TRUE(s.app.clips.scan_running);
        EXPECT_EQ(s.app.status_line.text, reading);
        c.meanwhile(s);
        // A running scan may have read the folder before the removal.
        s.deliver_scans(c.scan_already_running ? std::make_optional(before_removal) : std::nullopt);
        EXPECT_EQ(s.app.clips.local_clips.size(), 1u);
        EXPECT_NE(s.app.status_line.text, reading);
        ASSERT_EQ(s.app.evidence.picker.has_value(), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(s.app.evidence.picker->selections, (std::vector<evidence::Selection>{{kept, std::nullopt}}));
        EXPECT_EQ(s.app.evidence.picker->error_text,
                  "A previous selection is missing. Apply to update the report\u2019s selection.");
        EXPECT_EQ(s.app.evidence.picker->current_clip, std::make_optional(kept));
        EXPECT_EQ(s.started.back().clip, kept) << "the open clip is probed";
    }
}

TEST(EvidencePickerShell, QuickSeeksProbeOnlyTheNewestPoint) {
    PickerShell s;
    s.add_clip();
    const core::Uuid newest = s.add_clip();
    s.open();
    ASSERT_TRUE(s.app.evidence.picker);
    ASSERT_EQ(s.started.size(), 1u);
    EXPECT_EQ(s.started[0].clip, newest);
    EXPECT_EQ(s.started[0].duration_ms, 0u);

    s.answer(s.started[0], frame(1, 10'000));
    EXPECT_EQ(s.app.evidence.picker->duration_ms, 10'000u);
    EXPECT_EQ(s.started.size(), 1u);  // nothing was waiting

    s.run(ea::SeekTo{2'000});
    ASSERT_EQ(s.started.size(), 2u);
    EXPECT_EQ(s.started[1].duration_ms, 10'000u);  // known now: no FFprobe
    // Two more seeks while that probe runs: they wait, the later replacing
    // the earlier.
    s.run(ea::SeekTo{4'000});
    s.run(ea::SeekTo{6'000});
    EXPECT_EQ(s.started.size(), 2u);

    s.answer(s.started[1], frame(2, 10'000));
    EXPECT_EQ(s.app.evidence.picker->preview, (std::vector<std::uint8_t>{1}));  // stale: dropped
    ASSERT_EQ(s.started.size(), 3u);
    EXPECT_EQ(s.started[2].position_ms, 6'000u);
    s.answer(s.started[2], frame(3, 10'000));
    EXPECT_EQ(s.app.evidence.picker->preview, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(s.app.evidence.picker->playhead_ms, 6'000u);
    EXPECT_FALSE(s.app.evidence.probe_running);
}

TEST(EvidencePickerShell, AProbeAnsweredAfterThePickerClosedIsDropped) {
    PickerShell s;
    s.add_clip();
    s.open();
    ASSERT_EQ(s.started.size(), 1u);
    s.run(ea::CancelPicker{});
    EXPECT_FALSE(s.app.evidence.picker);
    s.answer(s.started[0], frame(1, 10'000));
    EXPECT_FALSE(s.app.evidence.picker);
    EXPECT_FALSE(s.app.evidence.probe_running);

    // A new picker starts its own probe; the old answer cannot reach it.
    s.open();
    ASSERT_EQ(s.started.size(), 2u);
    s.answer(s.started[0], frame(1, 10'000));
    EXPECT_FALSE(s.app.evidence.picker->preview);
    EXPECT_EQ(s.app.evidence.picker->duration_ms, 0u);
}

TEST(EvidencePickerShell, AClipThatLeftTheLibraryIsAnsweredAtOnce) {
    PickerShell s;
    s.add_clip();
    s.open();
    s.answer(s.started[0], frame(1, 10'000));
    s.app.clips.local_clips.clear();
    s.run(ea::SeekTo{500});
    EXPECT_EQ(s.started.size(), 1u);
    EXPECT_EQ(s.app.evidence.picker->error_text, "The recording could not be found on this PC.");
    EXPECT_FALSE(s.app.evidence.probe_running);
}

TEST(EvidencePickerShell, KeysSeekAndCloseAndTheSelectionReachesTheReport) {
    PickerShell s;
    const core::Uuid older = s.add_clip();
    const core::Uuid newest = s.add_clip();
    s.open();
    // Before the duration is known the arrows are not the picker's.
    EXPECT_FALSE(s.key(platform::NamedKey::ArrowRight));
    s.answer(s.started[0], frame(1, 3'000));

    struct Step {
        platform::NamedKey key;
        bool shift;
        std::uint64_t playhead;
    };
    const Step steps[] = {
        {platform::NamedKey::ArrowRight, false, 1'000}, {platform::NamedKey::ArrowRight, true, 1'100},
        {platform::NamedKey::ArrowLeft, false, 100},    {platform::NamedKey::ArrowLeft, false, 0},
        {platform::NamedKey::ArrowRight, false, 1'000}, {platform::NamedKey::ArrowRight, false, 2'000},
        {platform::NamedKey::ArrowRight, false, 3'000}, {platform::NamedKey::ArrowRight, false, 3'000},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(s.key(step.key, step.shift));
        EXPECT_EQ(s.app.evidence.picker->playhead_ms, step.playhead);
    }

    s.run(ea::SeekTo{1'200});
    s.run(ea::SetTrimOut{});
    s.run(ea::ToggleClip{newest});
    s.run(ea::ToggleClip{older});
    s.run(ea::ToggleClip{core::Uuid::random_v4()});  // not in the library: ignored
    s.run(ea::UseSelection{});
    EXPECT_FALSE(s.app.evidence.picker);
    EXPECT_TRUE(s.app.account.draft_dirty);
    EXPECT_EQ(s.app.report_editor.local_evidence,
              (std::vector<evidence::Selection>{{newest, evidence::Trim{0, 1'200}}, {older, std::nullopt}}));

    // Reopened, the picker shows the report's choice; Escape drops it.
    s.open();
    EXPECT_EQ(s.app.evidence.picker->selections, s.app.report_editor.local_evidence);
    EXPECT_EQ(s.app.evidence.picker->current_trim, (evidence::PickerTrim{true, 0, 1'200}));
    s.run(ea::ToggleClip{older});
    EXPECT_TRUE(s.key(platform::NamedKey::Escape));
    EXPECT_FALSE(s.app.evidence.picker);
    EXPECT_EQ(s.app.report_editor.local_evidence.size(), 2u);
    EXPECT_FALSE(s.key(platform::NamedKey::Escape));
}

}  // namespace
