// A trainer attaches two recordings to a cadet training by hand: opens the
// evidence picker from the record's notes and recordings, chooses both clips, trims one
// at the playhead and uses the selection. The drafts file then keeps both
// choices, and confirming the report uploads them before the report is
// saved with both panel clips.
//
// Controls are found through the hit regions the test build publishes after
// every frame; the upload card's rows come from OSTREL_TEST_UPLOAD_STATUS.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "core/json.h"
#include "core/uuid.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using member_desktop::Point;
using member_desktop::ProgramScreen;
using member_desktop::read_json_file;
using member_desktop::wait_for_request;

// Clicks until `effect` shows among the regions (a click can land while the
// frame before it is still shown).
bool click_until(const ProgramScreen& screen, std::string_view target, std::string_view effect) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!screen.click(target)) return false;
        // Long enough for a loaded machine's slow frame; a click on a stale
        // frame costs only this much before it is made again.
        if (screen.wait_for(effect, 60s)) return true;
    }
    return false;
}

// The first "localEvidence" array anywhere in the drafts document.
const core::Json* find_local_evidence(const core::Json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "localEvidence" && it->is_array() && !it->empty()) return &*it;
            if (const core::Json* found = find_local_evidence(*it)) return found;
        }
    } else if (value.is_array()) {
        for (const auto& item : value)
            if (const core::Json* found = find_local_evidence(item)) return found;
    }
    return nullptr;
}

std::optional<core::Json> drafted_evidence(const fs::path& drafts) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(drafts, ec)) {
        if (entry.path().extension() != ".json") continue;
        if (const auto document = read_json_file(entry.path())) {
            if (const core::Json* evidence = find_local_evidence(*document)) return *evidence;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(EvidenceByHand, TwoClipsChosenTrimmedAndUploadedWithTheReport) {
    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    testing_support::DevPanel& panel = member.panel;
    const member_desktop::Desktop& desktop = member.desktop;
    const fs::path app_data = desktop.data / "Ostrel Companion";
    const fs::path clips = app_data / "Clips";
    fs::create_directories(clips);
    const auto planted_older = member_desktop::plant_clip(clips, "3");
    ASSERT_TRUE(planted_older);
    const core::Uuid older = *planted_older;
    // Created later, so it is the newest and opens first: file times tick
    // coarsely, so the next clip waits until a file made now is stamped later.
    const fs::path stamp = desktop.data / "time-stamp";
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            testing_support::write_text(stamp, "");
            return fs::last_write_time(stamp) > fs::last_write_time(clips / (older.hyphenated() + ".mp4"));
        },
        "a file time later than the older clip's"));
    const auto planted_newest = member_desktop::plant_clip(clips, "4");
    ASSERT_TRUE(planted_newest);
    const core::Uuid newest = *planted_newest;

    const fs::path upload_status = desktop.data / "upload-status.json";
    auto environment = member.environment();
    environment["OSTREL_TEST_UPLOAD_STATUS"] = upload_status.string();
    ASSERT_TRUE(member.start_signed_in(environment));
    const ProgramScreen& screen = *member.screen;
    ASSERT_TRUE(screen.start_cadet_training("Rook"));
    const Point form_area = screen.window_point(500, 420);
    ASSERT_TRUE(screen.fill_training_notes(form_area, "Evidence night"));

    // The evidence row opens the picker with the newest clip open.
    auto evidence_row = screen.scroll_to("evidence:OpenPicker", form_area);
    ASSERT_TRUE(evidence_row) << "no evidence row beside the notes";
    ASSERT_TRUE(screen.click_at(*evidence_row));
    const std::string toggle_older = "evidence:ToggleClip:" + older.hyphenated();
    const std::string toggle_newest = "evidence:ToggleClip:" + newest.hyphenated();
    ASSERT_TRUE(screen.wait_for(toggle_newest)) << "the picker did not open";
    ASSERT_TRUE(screen.click(toggle_older));
    ASSERT_TRUE(screen.click(toggle_newest));
    // "+1 sec" takes clicks once the probe gave the clip's length; Set Out
    // then keeps the first second.
    ASSERT_TRUE(click_until(screen, "target:SliderValue:1", "evidence:SetTrimOut")) << "the clip was never probed";
    ASSERT_TRUE(click_until(screen, "evidence:SetTrimOut", "evidence:ResetTrim")) << "no trim";
    ASSERT_TRUE(screen.click("evidence:UseSelection"));
    ASSERT_TRUE(screen.wait_for("workflow:GoToStep:0")) << "the picker stayed open";

    // The drafts file keeps both choices, the newest with its range.
    const auto drafted = x_probe::wait_for([&]() -> std::optional<core::Json> {
        auto evidence = drafted_evidence(app_data / "Drafts");
        if (evidence && evidence->size() == 2) return evidence;
        return std::nullopt;
    });
    ASSERT_TRUE(drafted) << "the drafts never held the selection";
    EXPECT_EQ((*drafted)[0].value("id", ""), older.hyphenated());
    EXPECT_FALSE((*drafted)[0].contains("trim"));
    EXPECT_EQ((*drafted)[1].value("id", ""), newest.hyphenated());
    EXPECT_EQ((*drafted)[1]["trim"], (core::Json{{"end_ms", 1000}, {"start_ms", 0}}));

    ASSERT_TRUE(screen.click("workflow:GoToStep:2"));
    ASSERT_TRUE(screen.choose_seal_and_sign(form_area));

    const auto confirm = screen.review_for_confirm();
    ASSERT_TRUE(confirm) << "the confirm button never became available";
    // The report waits a little on the panel, so the card's finished rows
    // can be seen before it closes.
    panel.add_fault({{"method", "POST"}, {"path", "/cadet-trainings"}, {"delay", 4}});
    ASSERT_TRUE(screen.click_at(*confirm));

    const auto ready = x_probe::wait_for([&]() -> std::optional<bool> {
        const auto status = read_json_file(upload_status);
        if (!status || !status->contains("rows")) return std::nullopt;
        const core::Json& rows = (*status)["rows"];
        if (rows.size() != 2) return std::nullopt;
        for (const auto& row : rows)
            if (row.value("status", "") != "Ready to attach" || row.value("percent", 0) != 100) return std::nullopt;
        return true;
    });
    ASSERT_TRUE(ready) << "the upload rows never reached \"Ready to attach\"";
    ASSERT_TRUE(wait_for_request(panel, "POST", "/cadet-trainings")) << "the report was not saved";

    std::set<std::string> staged;
    const core::Json uploads = panel.control("GET", "/report-uploads");
    for (const auto& upload : uploads.at("uploads")) staged.insert(upload.at("clip").at("id").get<std::string>());
    EXPECT_EQ(staged.size(), 2u);
    core::Json record;
    const core::Json records = panel.control("GET", "/workflow/records");
    for (const auto& entry : records.at("records")) {
        const auto& training = entry.at("record").value("training", core::Json::object());
        if (training.value("summary", "") == "Evidence night") record = training;
    }
    ASSERT_TRUE(record.is_object()) << records.dump();
    const auto named = record.at("companionClipIds").get<std::vector<std::string>>();
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), staged);

    // Once saved the card closes and nothing is left to resume.
    EXPECT_TRUE(x_probe::wait_for([&]() -> std::optional<bool> {
        const auto status = read_json_file(upload_status);
        if (status && status->value("message", "x").empty() && (*status)["rows"].empty()) return true;
        return std::nullopt;
    }));

    member.x.request_close(screen.window().id);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
