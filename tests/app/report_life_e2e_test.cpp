// A confirmed report with a local clip lives first in the drafts file, then
// in the recovery file, then as the panel's record. The real program is
// killed at each joint between them (it kills itself where
// OSTREL_TEST_KILL_AT names the boundary), started again on the same data
// folder and signed in: it must offer exactly one way forward for the
// report (the "Resume report upload" card or the draft's card, never both),
// lose nothing of it, and following that way must leave exactly one record
// on the panel. A report the panel refused for good, and a saved upload the
// panel says it never held, go back to the editor when discarded.
//
// Each case plants one clip, walks once to a confirmed cadet training with
// it, ends the first run at its boundary and goes on in a second run.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/uuid.h"
#include "member_desktop.h"
#include "platform/file_lock.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "testing/line_child.h"
#include "testing/unreplaceable.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using member_desktop::Point;
using member_desktop::ProgramScreen;

// How the program ends when it kills itself at a boundary.
constexpr int kKilled = 128 + SIGKILL;

// The panel's record whose changes the tests make.
constexpr std::uint64_t kAmendedRecord = 501;

// The two ways forward, as cards on the Recorder page and palette entries.
constexpr std::string_view kResumeUpload = "palette:ResumeReportUpload";
constexpr std::string_view kResumeDraft = "palette:ResumeDraft";
// A report given back by a cancelled upload, on a card of its own.
constexpr std::string_view kResumeGivenBack = "palette:ResumeGivenBackReport";

enum class Way { Draft, Upload, Nothing };

const char* way_name(Way way) {
    switch (way) {
        case Way::Draft:
            return "the draft's card";
        case Way::Upload:
            return "\"Resume report upload\"";
        case Way::Nothing:
            return "nothing";
    }
    return "?";
}

// Whether `value` holds the string `text`, or a member named `text`, anywhere.
bool holds(const core::Json& value, const std::string& text) {
    if (value.is_string()) return value.get<std::string>() == text;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() == text || holds(*it, text)) return true;
    } else if (value.is_array()) {
        for (const auto& item : value)
            if (holds(item, text)) return true;
    }
    return false;
}

// A click whose frame may never come: the program may kill itself on it.
void click_and_let_go(const ProgramScreen& screen, Point at) {
    screen.move(at);
    ProgramScreen::xdo("click 1");
}

class ReportLife : public ::testing::Test {
  protected:
    member_desktop::Member member{OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER};
    testing_support::DevPanel& panel = member.panel;
    member_desktop::Desktop& desktop = member.desktop;
    x_probe::Connection& x = member.x;
    std::optional<program_runner::Program>& program = member.program;
    std::optional<ProgramScreen>& screen = member.screen;
    fs::path app_data = desktop.data / "Ostrel Companion";
    fs::path upload_status = desktop.data / "upload-status.json";
    // The status line and the report's signature, as the test build
    // publishes them.
    fs::path shown = desktop.data / "shown.json";
    core::Uuid clip;
    // The report's notes: they name its record on the panel.
    std::string summary;

    void plant(const std::string& notes) {
        summary = notes;
        fs::create_directories(app_data / "Clips");
        const auto planted = member_desktop::plant_clip(app_data / "Clips", "1");
        ASSERT_TRUE(planted);
        clip = *planted;
    }

    // The program on this desktop, signed in; `kill_at` names the boundary
    // where it kills itself.
    void start(const std::string& kill_at = {}) {
        // The last run ends before what it published goes.
        screen.reset();
        program.reset();
        std::error_code ignored;
        fs::remove(upload_status, ignored);
        fs::remove(shown, ignored);
        auto environment = member.environment();
        environment["OSTREL_TEST_UPLOAD_STATUS"] = upload_status.string();
        environment["OSTREL_TEST_SHOWN"] = shown.string();
        if (!kill_at.empty()) environment["OSTREL_TEST_KILL_AT"] = kill_at;
        ASSERT_TRUE(member.start_signed_in(environment));
        ASSERT_TRUE(screen->wait_for("action:SignOut")) << "never shown signed in";
    }

    // A new cadet training with the planted clip, signed: its confirm button.
    std::optional<Point> walk_to_confirm() const {
        const ProgramScreen& s = *screen;
        const Point form_area = s.window_point(500, 420);
        if (!s.start_cadet_training("Rook") || !s.fill_training_notes(form_area, summary)) return std::nullopt;
        const auto evidence_row = s.scroll_to("evidence:OpenPicker", form_area);
        if (!evidence_row || !s.click_at(*evidence_row)) return std::nullopt;
        if (!s.click("evidence:ToggleClip:" + clip.hyphenated()) || !s.click("evidence:UseSelection") ||
            !s.wait_for("workflow:GoToStep:0")) {
            std::fprintf(stderr, "the clip was not chosen\n");
            return std::nullopt;
        }
        if (!s.click("workflow:GoToStep:2") || !s.choose_seal_and_sign(form_area)) return std::nullopt;
        return s.review_for_confirm();
    }

    // A new report confirmed, whose upload stops midway: the program dies
    // while the panel holds back its first clip request, so the recovery
    // file exists and no final request is stored.
    void confirm_and_stop_at_the_first_clip() {
        const auto confirm = walk_to_confirm();
        ASSERT_TRUE(confirm);
        stop_at_the_first_clip(*confirm);
    }

    // Confirms with `confirm`; the program dies while the panel holds back
    // the first clip request.
    void stop_at_the_first_clip(Point confirm) {
        panel.add_fault({{"method", "POST"}, {"path", "/evidence/report-uploads/resume"}, {"delay", 20}, {"times", 1}});
        ASSERT_TRUE(screen->click_at(confirm));
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                for (const auto& r : panel.requests(0, testing_support::DevPanel::Bodies::Without))
                    if (r.method == "POST" && r.api_path == "/evidence/report-uploads/resume") return true;
                return false;
            },
            "the first clip request"));
        program.reset();
    }

    // Confirms a report put back in the editor: from its card on the
    // Recorder page to the last step, signed again when `sign`.
    void confirm_again(bool sign) const {
        const ProgramScreen& s = *screen;
        ASSERT_TRUE(s.click("page:Recorder"));
        ASSERT_TRUE(s.click(kResumeDraft)) << "no card of the report's draft";
        ASSERT_TRUE(s.click("workflow:GoToStep:2"));
        if (sign) {
            ASSERT_TRUE(s.choose_seal_and_sign(s.window_point(500, 420)));
        }
        const auto confirm = s.review_for_confirm();
        ASSERT_TRUE(confirm) << "the report came back without what confirming needs (signature, checks)";
        ASSERT_TRUE(s.click_at(*confirm));
    }

    void expect_killed_at(const std::string& boundary) {
        ASSERT_EQ(program->wait_exit(), std::optional<int>(kKilled)) << "the program never reached " << boundary;
        screen.reset();
        program.reset();
    }

    // The cards the Recorder page shows, and the palette's entries, for the
    // report: exactly `way`.
    void expect_offered(Way way) const {
        const ProgramScreen& s = *screen;
        ASSERT_TRUE(s.click("page:Recorder"));
        if (way != Way::Nothing) {
            EXPECT_TRUE(s.wait_for(way == Way::Upload ? kResumeUpload : kResumeDraft)) << "not offered";
        }
        const bool upload = s.find(kResumeUpload).has_value();
        const bool draft = s.find(kResumeDraft).has_value();
        EXPECT_EQ(upload, way == Way::Upload) << "the Recorder page's cards, expected " << way_name(way);
        EXPECT_EQ(draft, way == Way::Draft) << "the Recorder page's cards, expected " << way_name(way);

        // The palette, built when it opens, offers the same.
        ASSERT_TRUE(s.click("palette:Open"));
        ASSERT_TRUE(s.type("resume"));
        ASSERT_TRUE(s.wait_for_prefix("palette:"));
        EXPECT_EQ(s.find(kResumeUpload).has_value(), way == Way::Upload) << "the palette, expected " << way_name(way);
        EXPECT_EQ(s.find(kResumeDraft).has_value(), way == Way::Draft) << "the palette, expected " << way_name(way);
        ProgramScreen::xdo("key Escape");
        ASSERT_TRUE(s.click("page:Recorder"));
    }

    std::string other_notes;  // B's
    std::vector<core::Uuid> other_clips;

    // B: a new cadet training for the same cadet on another evening, typed
    // as far as its evidence and left on its form.
    void type_other_report() const {
        const ProgramScreen& s = *screen;
        const Point form_area = s.window_point(500, 420);
        ASSERT_TRUE(s.start_cadet_training("Rook"));
        ASSERT_TRUE(s.fill_training_notes(form_area, other_notes));
        const auto evidence_row = s.scroll_to("evidence:OpenPicker", form_area);
        ASSERT_TRUE(evidence_row && s.click_at(*evidence_row));
        for (const core::Uuid& id : other_clips) {
            ASSERT_TRUE(s.click("evidence:ToggleClip:" + id.hyphenated()));
        }
        ASSERT_TRUE(s.click("evidence:UseSelection"));
        ASSERT_TRUE(s.wait_for("workflow:GoToStep:0")) << "the clips were not chosen";
        // On disk once the second's save has run.
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                const auto document = drafted(other_notes);
                return document && holds(*document, other_clips.back().hyphenated());
            },
            "B in the drafts file"));
    }

    void plant_other_clips() {
        for (const char* seconds : {"1", "2"}) {
            const auto planted = member_desktop::plant_clip(app_data / "Clips", seconds);
            ASSERT_TRUE(planted);
            other_clips.push_back(*planted);
        }
    }

    // The report `notes` names: one record, as typed, with `clips` clips.
    void expect_saved_once(const std::string& notes, std::size_t clips) {
        const auto held = records_of(notes);
        ASSERT_EQ(held.size(), 1u) << notes;
        const core::Json& training = held[0];
        EXPECT_EQ(training.value("cadetName", ""), "Cadet Rook Almer");
        EXPECT_EQ(training["checklist"].value("uniform", ""), "1");
        EXPECT_EQ(training["checklist"].value("full_rundown_drills", ""), "1");
        EXPECT_EQ(training["checklist"].value("rules_quiz", ""), "1");
        EXPECT_EQ(training.value("companionClipIds", core::Json::array()).size(), clips) << training.dump();
    }
    // The cards of the Recorder page and the palette's entries: B's draft
    // and A on its own card, never the upload A no longer is.
    void expect_both_offered() const {
        const ProgramScreen& s = *screen;
        ASSERT_TRUE(s.click("page:Recorder"));
        EXPECT_TRUE(s.wait_for(kResumeDraft)) << "B's draft is not offered";
        EXPECT_TRUE(s.wait_for(kResumeGivenBack)) << "A is not offered";
        EXPECT_FALSE(s.find(kResumeUpload)) << "the cancelled upload is still offered";
        ASSERT_TRUE(s.click("palette:Open"));
        ASSERT_TRUE(s.type("resume"));
        ASSERT_TRUE(s.wait_for_prefix("palette:"));
        EXPECT_TRUE(s.find(kResumeDraft)) << "the palette, B";
        EXPECT_TRUE(s.find(kResumeGivenBack)) << "the palette, A";
        EXPECT_FALSE(s.find(kResumeUpload)) << "the palette, the cancelled upload";
        ProgramScreen::xdo("key Escape");
        ASSERT_TRUE(s.click("page:Recorder"));
        // On disk: B in the drafts, A not (its place is held), and A's
        // recovery file kept aside: the upload's own place is free.
        EXPECT_TRUE(drafted(other_notes)) << "B is not in the drafts file";
        EXPECT_FALSE(drafted(summary)) << "A pushed B out of the drafts file";
        EXPECT_EQ(recovery_files().size(), 1u) << ::testing::PrintToString(recovery_files());
    }

    // A's card while B holds the place: the program asks which report to
    // keep; "Cancel" keeps both as they are.
    void expect_asked_before_taking() const {
        const ProgramScreen& s = *screen;
        ASSERT_TRUE(s.click("page:Recorder"));
        ASSERT_TRUE(s.click(kResumeGivenBack));
        ASSERT_TRUE(s.wait_for("target:ConfirmPending")) << "A took B's place without asking";
        ASSERT_TRUE(s.click("target:CancelConfirmation"));
        ASSERT_TRUE(s.click("page:Recorder"));
        EXPECT_TRUE(s.wait_for(kResumeGivenBack));
        EXPECT_TRUE(s.find(kResumeDraft));
    }

    // B from its card, signed again (a draft keeps no signature), confirmed.
    void confirm_drafted_other_report() {
        ASSERT_TRUE(screen->click("page:Recorder"));
        ASSERT_TRUE(screen->click(kResumeDraft));
        ASSERT_TRUE(screen->click("workflow:GoToStep:2"));
        ASSERT_TRUE(screen->choose_seal_and_sign(screen->window_point(500, 420)));
        const auto confirm_other = screen->review_for_confirm();
        ASSERT_TRUE(confirm_other) << "B came back without what confirming needs";
        ASSERT_TRUE(screen->click_at(*confirm_other));
    }

    // A from its given-back card, back with its seal and signature,
    // confirmed.
    void confirm_given_back_report() {
        ASSERT_TRUE(screen->click("page:Recorder"));
        ASSERT_TRUE(screen->click(kResumeGivenBack));
        ASSERT_TRUE(screen->click("workflow:GoToStep:2")) << "A did not open on its form";
        const auto confirm_a = screen->review_for_confirm();
        ASSERT_TRUE(confirm_a) << "A came back without its signature or checks";
        ASSERT_TRUE(screen->click_at(*confirm_a));
    }

    // B confirmed from its card and saved through the upload's own place,
    // while A's file stays aside.
    void confirm_other_report() {
        ASSERT_NO_FATAL_FAILURE(confirm_drafted_other_report());
        ASSERT_TRUE(testing_support::wait_until(
            [&] { return !records_of(other_notes).empty() && !drafted(other_notes) && recovery_files().size() == 1; },
            "B saved, its draft and upload gone, A's file kept"))
            << "records " << records_of(other_notes).size() << ", recovery "
            << ::testing::PrintToString(recovery_files()) << ", card " << card_message();
    }

    // A (confirmed last) and B each saved once, as typed; nothing is left
    // offered and the program closes as usual.
    void expect_both_saved_and_closed() {
        wait_until_saved();
        expect_saved_once(other_notes, 2);
        expect_saved_once(summary, 1);
        EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
        expect_offered(Way::Nothing);
        EXPECT_FALSE(screen->find(kResumeGivenBack));
        x.request_close(screen->window().id);
        EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
    }

    // Whether the evidence card is up, as the test build publishes it.
    bool card_shown() const {
        const auto status = member_desktop::read_json_file(upload_status);
        return status && (!status->value("message", "").empty() || !status->value("rows", core::Json::array()).empty());
    }

    // Once the panel refused the final request and the program took the
    // answer in: the evidence card put away when it stays up ("Close" or
    // "Back to review"; the palette is not offered over it).
    void put_card_away_after_refusal() {
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                for (const auto& r : panel.requests_to("/cadet-trainings"))
                    if (r.method == "POST" && r.status == 422) return true;
                return false;
            },
            "the panel's refusal of the final request"));
        const auto closable = x_probe::wait_for([&]() -> std::optional<bool> {
            if (screen->find("evidence:BackToReview")) return true;
            if (!card_shown()) return false;
            return std::nullopt;
        });
        ASSERT_TRUE(closable) << "the card stayed up with no way to put it away";
        if (*closable) {
            ASSERT_TRUE(screen->click("evidence:BackToReview"));
        }
    }

    // The palette's "Cancel unsubmitted evidence upload": the confirmation's
    // place, once the program offers to discard something (a refusal it is
    // still handling is not known to the palette yet).
    std::optional<Point> ask_to_discard() const {
        const ProgramScreen& s = *screen;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!s.click("palette:Open") || !s.type("cancel unsubmitted")) return std::nullopt;
            if (!s.click("palette:CancelUnsubmittedUpload")) return std::nullopt;
            if (const auto confirm = s.wait_for("target:ConfirmPending", 30s)) return confirm;
        }
        return std::nullopt;
    }

    // The report's records on the panel; `notes` names another report.
    std::vector<core::Json> records() { return records_of(summary); }
    std::vector<core::Json> records_of(const std::string& notes) {
        std::vector<core::Json> found;
        const core::Json held = panel.control("GET", "/workflow/records");
        for (const auto& entry : held.at("records")) {
            const auto& training = entry.at("record").value("training", core::Json::object());
            if (training.value("summary", "") == notes) found.push_back(training);
        }
        return found;
    }

    // The Idempotency-Keys the final requests went under.
    std::set<std::string> final_keys() {
        std::set<std::string> keys;
        for (const auto& r : panel.requests_to("/cadet-trainings"))
            if (r.method == "POST") keys.insert(r.header("Idempotency-Key").value_or(""));
        return keys;
    }

    // The batches clips were sent to.
    std::set<std::string> batches() {
        std::set<std::string> found;
        constexpr std::string_view prefix = "/evidence/report-uploads/";
        for (const auto& r : panel.requests(0, testing_support::DevPanel::Bodies::Without)) {
            if (r.method != "PUT" || !r.api_path || !r.api_path->starts_with(prefix)) continue;
            const std::string rest = r.api_path->substr(prefix.size());
            found.insert(rest.substr(0, rest.find('/')));
        }
        return found;
    }

    // What the recovery folder holds besides its lock files (which stay).
    std::vector<std::string> recovery_files() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(app_data / "Report recovery", ec))
            if (entry.path().extension() != ".lock") found.push_back(entry.path().filename().string());
        return found;
    }

    // The drafts document that holds the report (or the one `notes` names), if any.
    std::optional<core::Json> drafted_report() const { return drafted(summary); }
    std::optional<core::Json> drafted(const std::string& notes) const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(app_data / "Drafts", ec)) {
            if (entry.path().extension() != ".json") continue;
            if (auto document = member_desktop::read_json_file(entry.path()); document && holds(*document, notes))
                return document;
        }
        return std::nullopt;
    }

    // Record `record`'s change with `notes` typed into its summary and
    // `clips` chosen: its review's confirm button. Without clips nothing is
    // picked.
    std::optional<Point> walk_to_confirm_amendment(const std::string& notes, const std::vector<core::Uuid>& clips,
                                                   std::uint64_t record = kAmendedRecord) const {
        const ProgramScreen& s = *screen;
        const Point form_area = s.window_point(500, 420);
        if (!s.click("page:CadetTraining") || !s.click("workflow:ShowOpenRecord") ||
            !s.click("workflow:FocusField:recordNumber") || !s.type(std::to_string(record)) ||
            !s.click("workflow:OpenRecordNumber:" + std::to_string(record))) {
            std::fprintf(stderr, "record %llu did not open\n", static_cast<unsigned long long>(record));
            return std::nullopt;
        }
        if (!s.click("workflow:ChooseOperation:UPDATE") || !s.click("workflow:GoToStep:1")) return std::nullopt;
        const auto field = s.scroll_to("workflow:FocusField:summary", form_area);
        if (!field || !s.click_at(*field) || !s.type(notes)) return std::nullopt;
        ProgramScreen::xdo("key Tab");
        if (!clips.empty()) {
            const auto evidence_row = s.scroll_to("evidence:OpenPicker", form_area);
            if (!evidence_row || !s.click_at(*evidence_row)) return std::nullopt;
            for (const core::Uuid& id : clips) {
                if (!s.click("evidence:ToggleClip:" + id.hyphenated())) return std::nullopt;
            }
            if (!s.click("evidence:UseSelection") || !s.wait_for("workflow:GoToStep:0")) return std::nullopt;
        }
        if (!s.click("workflow:ReviewOperation:UPDATE")) {
            std::fprintf(stderr, "no review of the record's change\n");
            return std::nullopt;
        }
        return s.scroll_to("workflow:ConfirmOperation", s.window_point(500, 400), 60);
    }

    // The panel's records whose notes hold what was typed.
    std::vector<core::Json> amended() {
        std::vector<core::Json> found;
        const core::Json held = panel.control("GET", "/workflow/records");
        for (const auto& entry : held.at("records")) {
            const auto& training = entry.at("record").value("training", core::Json::object());
            if (training.value("summary", "").find(summary) != std::string::npos) found.push_back(training);
        }
        return found;
    }

    // The bodies of the changes of record 501 the panel saved.
    std::vector<core::Json> saved_changes() {
        std::vector<core::Json> bodies;
        for (const auto& r : panel.requests_to("/cadet-trainings/" + std::to_string(kAmendedRecord) + "/update")) {
            if (r.method != "POST" || r.status != 200) continue;
            if (auto body = core::parse_json(r.body); body.ok()) bodies.push_back(std::move(body).value());
        }
        return bodies;
    }

    // The records the panel created.
    std::size_t creations() {
        std::size_t posts = 0;
        for (const auto& r : panel.requests_to("/cadet-trainings"))
            if (r.method == "POST") ++posts;
        return posts;
    }

    // What the test build publishes of the window: the status line and the
    // open form's summary.
    std::string shown_text(const char* member) const {
        const auto texts = member_desktop::read_json_file(shown);
        return texts ? texts->value(member, "") : "";
    }

    // The upload card's message, as the test build publishes it.
    std::string card_message() const {
        const auto status = member_desktop::read_json_file(upload_status);
        return status ? status->value("message", "") : "";
    }

    // Waits until the panel holds the record and nothing is left of the
    // report on this PC: no recovery file, no draft, no card.
    void wait_until_saved() { wait_until_saved(summary); }
    void wait_until_saved(const std::string& notes) {
        const bool settled = static_cast<bool>(testing_support::wait_until(
            [&] { return !records_of(notes).empty() && recovery_files().empty() && !drafted(notes); },
            "the record saved, the recovery file and the draft gone"));
        EXPECT_TRUE(settled) << "records " << records_of(notes).size() << ", recovery "
                             << ::testing::PrintToString(recovery_files()) << ", draft " << drafted(notes).has_value()
                             << ", card " << card_message();
    }

    // The report is the panel's one record, as typed, with its clip.
    void expect_one_record() {
        const auto held = records();
        ASSERT_EQ(held.size(), 1u) << "final requests under " << ::testing::PrintToString(final_keys());
        const core::Json& training = held[0];
        EXPECT_EQ(training.value("cadetName", ""), "Cadet Rook Almer");
        EXPECT_EQ(training["checklist"].value("uniform", ""), "1");
        EXPECT_EQ(training["checklist"].value("full_rundown_drills", ""), "1");
        EXPECT_EQ(training["checklist"].value("rules_quiz", ""), "1");
        EXPECT_EQ(training.value("companionClipIds", core::Json::array()).size(), 1u) << training.dump();
    }

    // The report, back in the editor, is what the drafts file keeps of it:
    // the notes typed and the clip chosen.
    void expect_report_in_editor() {
        const auto drafted = x_probe::wait_for([&] { return drafted_report(); });
        ASSERT_TRUE(drafted) << "the report is nowhere in the drafts";
        EXPECT_TRUE(holds(*drafted, clip.hyphenated())) << "the clip choice was lost: " << drafted->dump();
    }

    // At the end: nothing more is offered for the report, and the program
    // closes as usual.
    void expect_done() {
        expect_offered(Way::Nothing);
        x.request_close(screen->window().id);
        EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
        EXPECT_EQ(records().size(), 1u);
    }
};

struct Joint {
    const char* name;
    // The program's own boundary; empty: the test kills it once the record
    // is saved, or once the refusal is shown.
    std::string kill_at;
    // The panel refuses the final request once, for good (422).
    bool refused = false;
    // The first run discards the refused upload from the palette (and dies
    // in that discard).
    bool discarded = false;
    Way offered = Way::Upload;
};

void PrintTo(const Joint& joint, std::ostream* os) { *os << joint.name; }

class ReportLifeAtJoints : public ReportLife, public ::testing::WithParamInterface<Joint> {};

TEST_P(ReportLifeAtJoints, OneWayForwardAndOneRecord) {
    const Joint& joint = GetParam();
    plant(std::string("Joint ") + joint.name);
    start(joint.kill_at);
    const auto confirm = walk_to_confirm();
    ASSERT_TRUE(confirm) << "the walk to the confirm button stopped";
    if (joint.refused) {
        panel.add_fault({{"method", "POST"},
                         {"path", "/cadet-trainings"},
                         {"status", 422},
                         {"error", "clip_not_found"},
                         {"times", 1}});
    }

    if (joint.kill_at.empty()) {
        ASSERT_TRUE(screen->click_at(*confirm));
        if (joint.refused) {
            put_card_away_after_refusal();
        } else {
            wait_until_saved();
        }
        program.reset();
    } else if (joint.discarded) {
        ASSERT_TRUE(screen->click_at(*confirm));
        put_card_away_after_refusal();
        const auto discard = ask_to_discard();
        ASSERT_TRUE(discard) << "the refused upload was never offered for discarding";
        click_and_let_go(*screen, *discard);
        expect_killed_at(joint.kill_at);
    } else {
        click_and_let_go(*screen, *confirm);
        expect_killed_at(joint.kill_at);
        if (joint.kill_at == "handed") {
            const auto drafted = drafted_report();
            ASSERT_TRUE(drafted) << "the confirmed report is not in the drafts";
            EXPECT_TRUE(holds(*drafted, "reportKey")) << drafted->dump();
            EXPECT_TRUE(recovery_files().empty());
        }
    }

    start();
    expect_offered(joint.offered);
    if (joint.offered == Way::Draft) {
        EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
    }

    switch (joint.offered) {
        case Way::Nothing:
            break;
        case Way::Draft:
            // The draft holds no signature: the member signs again.
            expect_report_in_editor();
            confirm_again(true);
            wait_until_saved();
            break;
        case Way::Upload: {
            // The key a final request already went under, if any.
            const auto sent_under = final_keys();
            ASSERT_TRUE(screen->click(kResumeUpload));
            if (joint.refused) {
                // The refusal is known: the card says how to go on, and the
                // same bytes are not sent to the same refusal again.
                ASSERT_TRUE(testing_support::wait_until(
                    [&] {
                        return card_message().find("\u201cCancel unsubmitted evidence upload\u201d") !=
                               std::string::npos;
                    },
                    "the card's word on discarding the refused report"))
                    << card_message();
                EXPECT_EQ(panel.requests_to("/cadet-trainings").size(), 1u);
                ASSERT_TRUE(screen->click("evidence:BackToReview")) << "the card cannot be put away";
                const auto discard = ask_to_discard();
                ASSERT_TRUE(discard);
                ASSERT_TRUE(screen->click_at(*discard));
                ASSERT_TRUE(testing_support::wait_until([&] { return recovery_files().empty(); },
                                                        "the refused report's recovery file gone"));
                // Back in the editor with its signature: confirmed as it is.
                expect_report_in_editor();
                confirm_again(false);
                wait_until_saved();
            } else {
                wait_until_saved();
                // The report's one key, the same as its batch's.
                EXPECT_EQ(final_keys().size(), 1u) << ::testing::PrintToString(final_keys());
                EXPECT_TRUE(batches().empty() || batches() == final_keys())
                    << ::testing::PrintToString(batches()) << " " << ::testing::PrintToString(final_keys());
                if (!sent_under.empty()) {
                    EXPECT_EQ(final_keys(), sent_under) << "the resumed report went under another key";
                }
            }
            break;
        }
    }
    expect_one_record();
    EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
    expect_done();
}

INSTANTIATE_TEST_SUITE_P(EveryJoint, ReportLifeAtJoints,
                         ::testing::Values(
                             // In the drafts only, marked with its key, before the upload starts.
                             Joint{"Handed", "handed", false, false, Way::Draft},
                             // The recovery file's first write; the draft still in the drafts file.
                             Joint{"RecoveryBegun", "begun", false, false, Way::Upload},
                             Joint{"ClipStaged", "receipt:0", false, false, Way::Upload},
                             Joint{"FinalRequestStored", "final-stored", false, false, Way::Upload},
                             // The draft dropped, the final request not yet sent.
                             Joint{"DraftDropped", "draft-dropped", false, false, Way::Upload},
                             // Saved on the panel, the recovery file not yet cleared.
                             Joint{"FinalAnswered", "final-answered", false, false, Way::Upload},
                             Joint{"AfterTheSave", "", false, false, Way::Nothing},
                             // Refused for good: the panel holds nothing for it and the
                             // drafts hold the report, so the refused upload is discarded
                             // from this PC at sign-in and the draft is the way forward.
                             Joint{"RefusalNoted", "refused-noted", true, false, Way::Draft},
                             Joint{"RefusalShown", "", true, false, Way::Draft},
                             // The refused report's discard, before and after it is written back.
                             Joint{"GiveBackMarked", "given-back-marked", true, true, Way::Draft},
                             Joint{"GivenBack", "given-back", true, true, Way::Draft}),
                         [](const ::testing::TestParamInfo<Joint>& info) { return std::string(info.param.name); });

// The panel refuses the final request for good; discarding the saved upload
// in the same run gives the whole report back, signature included, and
// confirming it again saves it once.
TEST_F(ReportLife, ARefusedReportDiscardedComesBackToTheEditor) {
    plant("Refused then discarded");
    start();
    const auto confirm = walk_to_confirm();
    ASSERT_TRUE(confirm);
    panel.add_fault(
        {{"method", "POST"}, {"path", "/cadet-trainings"}, {"status", 422}, {"error", "clip_not_found"}, {"times", 1}});
    ASSERT_TRUE(screen->click_at(*confirm));
    put_card_away_after_refusal();
    const auto discard = ask_to_discard();
    ASSERT_TRUE(discard) << "the refused upload was never offered for discarding";
    ASSERT_TRUE(screen->click_at(*discard));
    ASSERT_TRUE(testing_support::wait_until([&] { return recovery_files().empty(); }, "the recovery file gone"));
    expect_report_in_editor();
    confirm_again(false);
    wait_until_saved();
    expect_one_record();
    expect_done();
}

// A new report typed while its drafts file cannot be written (refused, as a
// full disk refuses a write) when the member closes the window: the close
// waits, then asks what to do; "Retry", once the file takes it, ends the
// program with the draft written, and the next start offers it as typed.
TEST_F(ReportLife, ADraftThatCannotBeWrittenHoldsTheCloseUntilRetried) {
    summary = "Drafted before a refused close";
    const std::string more = " and after it";
    start();
    const ProgramScreen& s = *screen;
    const Point form_area = s.window_point(500, 420);
    ASSERT_TRUE(s.start_cadet_training("Rook"));
    ASSERT_TRUE(s.fill_training_notes(form_area, summary));
    ASSERT_TRUE(testing_support::wait_until([&] { return drafted(summary).has_value(); }, "the draft written"));
    fs::path drafts;
    for (const auto& entry : fs::directory_iterator(app_data / "Drafts"))
        if (entry.path().extension() == ".json") drafts = entry.path();
    testing_support::Unreplaceable refused(drafts);
    if (!refused.refused()) GTEST_SKIP() << "this file system keeps no immutable flag";
    const auto notes = s.scroll_to("workflow:FocusField:summary", form_area);
    ASSERT_TRUE(notes && s.click_at(*notes));
    ASSERT_TRUE(s.type(more));

    x.request_close(s.window().id);
    // Ended at once, without a word, is a failure too: not waited out.
    const auto status_now = [&] {
        const auto texts = member_desktop::read_json_file(shown);
        return texts ? texts->value("status", "") : "";
    };
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return status_now() == "Saving your report\u2026" || program->wait_exit(std::chrono::milliseconds(0)); },
        "the wait or the end"));
    ASSERT_EQ(program->wait_exit(std::chrono::milliseconds(0)), std::nullopt) << "gone without saving";
    ASSERT_TRUE(s.wait_for("answer:action:RetryUnsaved")) << "never asked";
    EXPECT_FALSE(drafted(summary + more)) << "written although refused";
    refused.allow();
    // The program may end before the frame that follows the click.
    click_and_let_go(s, *s.find("answer:action:RetryUnsaved"));
    ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
    EXPECT_TRUE(drafted(summary + more)) << "the close ended without the draft";

    start();
    expect_offered(Way::Draft);
    x.request_close(screen->window().id);
    EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
}

// A saved upload whose batch the panel says it does not hold (the DELETE
// answered 404): the cancel removes the local recovery and gives the report
// back, and a report with local clips goes through again.
TEST_F(ReportLife, ACancelAnsweredNotFoundRemovesTheRecovery) {
    plant("Cancel answered not found");
    start();
    ASSERT_NO_FATAL_FAILURE(confirm_and_stop_at_the_first_clip());

    start();
    expect_offered(Way::Upload);
    panel.add_fault({{"method", "DELETE"},
                     {"path", "/evidence/report-uploads/*"},
                     {"status", 404},
                     {"error", "not_found"},
                     {"times", 0}});
    const auto discard = ask_to_discard();
    ASSERT_TRUE(discard) << "the saved upload was never offered for cancelling";
    ASSERT_TRUE(screen->click_at(*discard));
    ASSERT_TRUE(
        testing_support::wait_until([&] { return recovery_files().empty(); }, "the recovery file gone after the 404"))
        << ::testing::PrintToString(recovery_files());
    bool asked = false;
    for (const auto& r : panel.requests(0, testing_support::DevPanel::Bodies::Without))
        asked = asked || (r.method == "DELETE" && r.status == 404);
    EXPECT_TRUE(asked) << "the panel was never asked to cancel the batch";

    expect_report_in_editor();
    confirm_again(false);
    wait_until_saved();
    expect_one_record();
    expect_done();
}

// A report whose upload stopped midway (A, one clip) is cancelled while
// another cadet training (B, two clips) holds the kind's one draft place:
// parked after a restart, or open on its form. Neither may push the other
// out. After the cancel (the program closed, or killed at a step of the
// give-back) both are offered, A on a card of its own until it can take the
// draft place, which it then takes without asking; before that, taking it
// asks which report to keep. Each is saved once when confirmed, with what
// was typed and chosen for it.
// How A takes the draft place once B is saved: from its card (in that run,
// or in one that dies once the drafts hold A), or by itself at the next start.
enum class Taking { Card, CardKilled, NextStart };

struct Meeting {
    const char* name;
    bool open;            // B open on its form during the cancel, else parked
    std::string kill_at;  // where the cancelling run dies; empty: closed as usual
    Taking taking = Taking::Card;
    // The next start signs in while something else (the hourly sweep, say)
    // holds the account's recovery locks.
    bool locks_held_at_sign_in = false;
};

void PrintTo(const Meeting& meeting, std::ostream* os) { *os << meeting.name; }

class GivenBackMeetsDraft : public ReportLife, public ::testing::WithParamInterface<Meeting> {};

TEST_P(GivenBackMeetsDraft, BothStayOfferedAndEachIsSavedOnce) {
    const Meeting& meeting = GetParam();
    plant(std::string("Given back ") + meeting.name);
    other_notes = std::string("Another evening ") + meeting.name;
    for (const char* seconds : {"1", "2"}) {
        const auto planted = member_desktop::plant_clip(app_data / "Clips", seconds);
        ASSERT_TRUE(planted);
        other_clips.push_back(*planted);
    }

    // A, confirmed; its upload stops midway.
    start();
    ASSERT_NO_FATAL_FAILURE(confirm_and_stop_at_the_first_clip());

    // B, beside A's waiting upload.
    start();
    expect_offered(Way::Upload);
    type_other_report();
    if (!meeting.open) {
        // Parked: typed in an earlier run.
        x.request_close(screen->window().id);
        ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
        start(meeting.kill_at);
        ASSERT_TRUE(screen->click("page:Recorder"));
        ASSERT_TRUE(screen->wait_for(kResumeDraft)) << "B is not offered after the restart";
    } else if (!meeting.kill_at.empty()) {
        // The run that cancels dies at its step: B open on its form there.
        program.reset();
        start(meeting.kill_at);
        ASSERT_TRUE(screen->click("page:Recorder"));
        ASSERT_TRUE(screen->click(kResumeDraft));
    }

    // A cancelled, as the refused confirmation of B told the member to.
    const auto discard = ask_to_discard();
    ASSERT_TRUE(discard) << "A's upload was never offered for cancelling";
    if (meeting.kill_at.empty()) {
        ASSERT_TRUE(screen->click_at(*discard));
        ASSERT_TRUE(testing_support::wait_until([&] { return !screen->find("target:ConfirmPending"); },
                                                "the confirmation put away"));
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                bool asked = false;
                for (const auto& r : panel.requests(0, testing_support::DevPanel::Bodies::Without))
                    asked = asked || r.method == "DELETE";
                return asked;
            },
            "the batch's cancel"));
        expect_both_offered();
        x.request_close(screen->window().id);
        ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
    } else {
        click_and_let_go(*screen, *discard);
        expect_killed_at(meeting.kill_at);
    }

    if (meeting.locks_held_at_sign_in) {
        // Held through the sign-in, whose look for A meets them, and let go
        // once the program shows the member signed in.
        std::vector<platform::FileLock> held;
        for (const std::string& name : recovery_files()) {
            if (name.size() != 64 + 5 || !name.ends_with(".json")) continue;
            for (const char* extension : {".transfer.lock", ".lock"}) {
                platform::LockFailure failure = platform::LockFailure::None;
                auto lock = platform::FileLock::try_acquire(
                    app_data / "Report recovery" / (name.substr(0, 64) + extension), failure);
                ASSERT_TRUE(lock.ok()) << name << extension;
                held.push_back(std::move(lock).value());
            }
        }
        ASSERT_EQ(held.size(), 2u) << "A is not marked at the upload's place";
        start(meeting.taking == Taking::CardKilled ? "given-back" : "");
    } else {
        start(meeting.taking == Taking::CardKilled ? "given-back" : "");
    }
    expect_both_offered();
    expect_asked_before_taking();

    // B first: its place then frees, and A takes it without asking.
    ASSERT_NO_FATAL_FAILURE(confirm_other_report());

    switch (meeting.taking) {
        case Taking::Card: {
            ASSERT_TRUE(screen->click("page:Recorder"));
            ASSERT_TRUE(screen->click(kResumeGivenBack));
            ASSERT_TRUE(screen->click("workflow:GoToStep:2")) << "A did not open on its form";
            EXPECT_FALSE(screen->find("target:ConfirmPending")) << "asked although the place was free";
            // Its seal and signature came back with it.
            const auto confirm_given_back = screen->review_for_confirm();
            ASSERT_TRUE(confirm_given_back) << "A came back without its signature or checks";
            ASSERT_TRUE(screen->click_at(*confirm_given_back));
            break;
        }
        case Taking::CardKilled: {
            ASSERT_TRUE(screen->click("page:Recorder"));
            const auto card = screen->wait_for(kResumeGivenBack);
            ASSERT_TRUE(card);
            click_and_let_go(*screen, *card);
            expect_killed_at("given-back");
            start();
            // Once in the drafts, A is offered there only, with its signature.
            expect_offered(Way::Draft);
            EXPECT_FALSE(screen->find(kResumeGivenBack)) << "A offered twice";
            confirm_again(false);
            break;
        }
        case Taking::NextStart:
            x.request_close(screen->window().id);
            ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
            start();
            // Its place free, A took it at the sign-in: its draft, signed.
            expect_offered(Way::Draft);
            EXPECT_FALSE(screen->find(kResumeGivenBack)) << "A offered twice";
            EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
            confirm_again(false);
            break;
    }
    expect_both_saved_and_closed();
}

INSTANTIATE_TEST_SUITE_P(ParkedOrOpen, GivenBackMeetsDraft,
                         ::testing::Values(
                             // The cancelling run closed as usual, then a restart.
                             Meeting{"Parked", false, "", Taking::Card}, Meeting{"Open", true, "", Taking::CardKilled},
                             // Killed where the cancel marked the file given back, before
                             // setting it aside from the upload's place.
                             Meeting{"ParkedKilledMarking", false, "cancel-marked", Taking::NextStart},
                             Meeting{"OpenKilledMarking", true, "cancel-marked", Taking::Card},
                             // Killed once the cancel was done, before the give-back.
                             Meeting{"ParkedKilledGivingBack", false, "given-back-marked", Taking::CardKilled},
                             Meeting{"OpenKilledGivingBack", true, "given-back-marked", Taking::NextStart},
                             // A left marked, and the locks its setting aside needs held
                             // at the next sign-in: offered once they are free.
                             Meeting{"ParkedKilledMarkingLocksHeld", false, "cancel-marked", Taking::Card, true}),
                         [](const ::testing::TestParamInfo<Meeting>& info) { return std::string(info.param.name); });

// The report's homes as a member moves between them (the rule: one home
// each until the member discards that very report).
//
// A resumed report refused for good beside a draft of its kind: A (one clip)
// was confirmed and its upload stopped midway; B (two clips) was typed and
// parked by a restart. A is resumed at the next start and the panel refuses
// its final request for good. A must come back on its form with what it
// held, and whatever the member does next (Close, B's card, or the cancel
// and "Keep draft"), B must keep what was typed, A must stay offered unless
// the member discarded it, and each is saved once.
enum class AfterRefusal { Close, DraftCard, KeepDraft };

struct RefusedResume {
    const char* name;
    AfterRefusal after;
};

void PrintTo(const RefusedResume& c, std::ostream* os) { *os << c.name; }

class RefusedResumeBesideDraft : public ReportLife, public ::testing::WithParamInterface<RefusedResume> {
  protected:
    // The signature the editor shows, as the test build publishes it.
    std::string shown_signature_label() const {
        const auto texts = member_desktop::read_json_file(shown);
        return texts ? texts->value("signatureLabel", "") : "";
    }

    bool given_back_file_kept() const {
        for (const auto& name : recovery_files())
            if (name.find(".given-back.") != std::string::npos) return true;
        return false;
    }
};

TEST_P(RefusedResumeBesideDraft, EveryReportStaysOfferedAsTyped) {
    const RefusedResume& c = GetParam();
    plant(std::string("Refused resume ") + c.name);
    other_notes = std::string("Parked beside a refused resume ") + c.name;
    ASSERT_NO_FATAL_FAILURE(plant_other_clips());

    // A, confirmed; its upload stops midway.
    start();
    ASSERT_NO_FATAL_FAILURE(confirm_and_stop_at_the_first_clip());
    // B, typed beside A's waiting upload and parked by a restart.
    start();
    expect_offered(Way::Upload);
    ASSERT_NO_FATAL_FAILURE(type_other_report());
    x.request_close(screen->window().id);
    ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
    start();
    ASSERT_TRUE(screen->click("page:Recorder"));
    ASSERT_TRUE(screen->wait_for(kResumeDraft)) << "B is not offered after the restart";

    // A resumed; the panel refuses its final request for good.
    panel.add_fault(
        {{"method", "POST"}, {"path", "/cadet-trainings"}, {"status", 422}, {"error", "clip_not_found"}, {"times", 1}});
    ASSERT_TRUE(screen->click(kResumeUpload));
    ASSERT_NO_FATAL_FAILURE(put_card_away_after_refusal());
    // Back on its form with what it held: signed, as it was confirmed (an
    // empty form of its kind has no signature).
    EXPECT_TRUE(testing_support::wait_until([&] { return shown_signature_label() == "Confirmed drawn signature"; },
                                            "A back on its form, signed"))
        << "the editor shows \"" << shown_signature_label() << "\"";

    switch (c.after) {
        case AfterRefusal::Close:
            ASSERT_TRUE(screen->click("workflow:CloseSheet"));
            break;
        case AfterRefusal::DraftCard:
            ASSERT_TRUE(screen->click("page:Recorder"));
            ASSERT_TRUE(screen->click(kResumeDraft)) << "B's card is gone";
            ASSERT_TRUE(screen->wait_for("workflow:GoToStep:0"));
            break;
        case AfterRefusal::KeepDraft: {
            // The refused upload cancelled, then A's card answered with
            // "Keep draft": A is the member's discard, B stays.
            const auto discard = ask_to_discard();
            ASSERT_TRUE(discard) << "the refused upload was never offered for discarding";
            ASSERT_TRUE(screen->click_at(*discard));
            ASSERT_TRUE(testing_support::wait_until([&] { return given_back_file_kept(); }, "A given back"))
                << ::testing::PrintToString(recovery_files());
            ASSERT_TRUE(screen->click("page:Recorder"));
            ASSERT_TRUE(screen->click(kResumeGivenBack)) << "A is not offered on its card";
            ASSERT_TRUE(screen->click("answer:action:KeepDraftOverGivenBackReport")) << "not asked which to keep";
            ASSERT_TRUE(screen->click("page:Recorder"));
            ASSERT_TRUE(screen->click(kResumeDraft)) << "B's card is gone";
            ASSERT_TRUE(screen->click("workflow:CloseSheet"));
            break;
        }
    }
    x.request_close(screen->window().id);
    ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
    start();

    if (c.after == AfterRefusal::KeepDraft) {
        // B alone, as typed; A went as the member chose.
        expect_offered(Way::Draft);
        EXPECT_FALSE(screen->find(kResumeGivenBack)) << "the report the member discarded is offered";
        const auto b = drafted(other_notes);
        ASSERT_TRUE(b) << "B, which the member kept, is gone";
        EXPECT_TRUE(holds(*b, other_clips.back().hyphenated())) << b->dump();
        EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
        confirm_again(true);
        ASSERT_TRUE(testing_support::wait_until(
            [&] { return !records_of(other_notes).empty() && !drafted(other_notes) && recovery_files().empty(); },
            "B saved"));
        expect_saved_once(other_notes, 2);
        EXPECT_TRUE(records().empty());
        expect_offered(Way::Nothing);
        x.request_close(screen->window().id);
        EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
        return;
    }

    // Both offered: B's draft, and A on its own card with its file set aside.
    expect_both_offered();
    EXPECT_TRUE(given_back_file_kept()) << ::testing::PrintToString(recovery_files());
    // B first; A then takes the free place without asking.
    ASSERT_NO_FATAL_FAILURE(confirm_other_report());
    ASSERT_NO_FATAL_FAILURE(confirm_given_back_report());
    expect_both_saved_and_closed();
}

INSTANTIATE_TEST_SUITE_P(WhatTheMemberDoesNext, RefusedResumeBesideDraft,
                         ::testing::Values(RefusedResume{"Close", AfterRefusal::Close},
                                           RefusedResume{"DraftCard", AfterRefusal::DraftCard},
                                           RefusedResume{"KeepDraft", AfterRefusal::KeepDraft}),
                         [](const ::testing::TestParamInfo<RefusedResume>& info) {
                             return std::string(info.param.name);
                         });

// A report on an existing record (cadet training 501, "Save training
// changes" with trainer notes and two clips of this PC) whose upload is
// cancelled, after a restart or in the run where it failed: it comes back as
// that record's change, offered on its own card (a record's form is no
// draft) across a restart, with both its recordings also when the record
// already holds clips of its own (five, or four), and confirming it changes
// record 501 once, attaching both recordings, creates no record, and leaves
// nothing that could change the record again, also after a restart.

enum class Cancelled { AfterARestart, InTheSameRun };

struct Amendment {
    const char* name;
    Cancelled cancelled;
    int clips_on_record = 0;
};

void PrintTo(const Amendment& c, std::ostream* os) { *os << c.name; }

class AmendmentGivenBack : public ReportLife, public ::testing::WithParamInterface<Amendment> {};

TEST_P(AmendmentGivenBack, ComesBackAsItsRecordsChange) {
    const Amendment& c = GetParam();
    plant(std::string(" Notes on record 501, ") + c.name);
    ASSERT_NO_FATAL_FAILURE(plant_other_clips());
    if (c.clips_on_record > 0) {
        const core::Json held = panel.control("GET", "/workflow/records");
        core::Json record;
        for (const auto& entry : held.at("records"))
            if (entry.value("number", 0) == static_cast<int>(kAmendedRecord)) record = entry.at("record");
        ASSERT_TRUE(record.is_object());
        core::Json own = core::Json::array();
        for (int i = 0; i < c.clips_on_record; ++i) own.push_back("record-501-clip-" + std::to_string(i));
        record["training"]["companionClipIds"] = own;
        const core::Json put = {{"family", "cadet-trainings"}, {"record", record}};
        panel.control("POST", "/workflow/records", &put);
    }

    start();
    const auto confirm = walk_to_confirm_amendment(summary, other_clips);
    ASSERT_TRUE(confirm) << "the walk to the record's change stopped";
    if (c.cancelled == Cancelled::AfterARestart) {
        // The upload stops after it began (a kill); the next start cancels it.
        ASSERT_NO_FATAL_FAILURE(stop_at_the_first_clip(*confirm));
        start();
        expect_offered(Way::Upload);
    } else {
        // The upload fails; the member cancels it in the same run.
        panel.add_fault(
            {{"method", "POST"}, {"path", "/evidence/report-uploads/resume"}, {"status", 500}, {"times", 1}});
        ASSERT_TRUE(screen->click_at(*confirm));
        ASSERT_TRUE(screen->click("evidence:BackToReview")) << "the failed upload's card never offered a way back";
    }
    const auto discard = ask_to_discard();
    ASSERT_TRUE(discard) << "the saved upload was never offered for cancelling";
    ASSERT_TRUE(screen->click_at(*discard));
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            const auto files = recovery_files();
            return files.size() == 1 && files[0].find(".given-back.") != std::string::npos;
        },
        "the change given back to its own file"))
        << ::testing::PrintToString(recovery_files());
    x.request_close(screen->window().id);
    ASSERT_EQ(program->wait_exit(), std::optional<int>(0));

    // After a restart: offered on its own card, never as a new record's draft.
    start();
    ASSERT_TRUE(screen->click("page:Recorder"));
    ASSERT_TRUE(screen->wait_for(kResumeGivenBack)) << "the record's change is not offered after the restart";
    EXPECT_FALSE(screen->find(kResumeDraft)) << "the record's change came back as a new record's draft";
    EXPECT_FALSE(screen->find(kResumeUpload));
    EXPECT_FALSE(drafted_report()) << "a record's change in the drafts";
    ASSERT_TRUE(screen->click(kResumeGivenBack));
    // On record 501's change, with what was typed and chosen.
    const auto confirm_again = [&]() -> std::optional<Point> {
        if (!screen->click("workflow:GoToStep:1") || !screen->click("workflow:ReviewOperation:UPDATE"))
            return std::nullopt;
        return screen->scroll_to("workflow:ConfirmOperation", screen->window_point(500, 400), 60);
    }();
    ASSERT_TRUE(confirm_again) << "the card did not open record 501's change";
    ASSERT_TRUE(screen->click_at(*confirm_again));
    ASSERT_TRUE(testing_support::wait_until([&] { return !amended().empty() && recovery_files().empty(); },
                                            "record 501 changed"))
        << ::testing::PrintToString(recovery_files()) << ", card " << card_message() << ", record 501 "
        << panel.control("GET", "/workflow/records").dump() << ", posts " << [&] {
               std::string posts;
               for (const auto& r : panel.requests(0, testing_support::DevPanel::Bodies::Without))
                   if (r.method == "POST")
                       posts += " " + r.api_path.value_or("?") + "=" + std::to_string(r.status.value_or(0));
               return posts;
           }();
    const auto changed = amended();
    ASSERT_EQ(changed.size(), 1u) << "the change went to more than one record";
    EXPECT_EQ(changed[0].value("id", 0), static_cast<int>(kAmendedRecord));
    EXPECT_EQ(changed[0].value("companionClipIds", core::Json::array()).size(), 2u)
        << "the recordings were not both attached: " << changed[0].dump();
    EXPECT_EQ(saved_changes().size(), 1u);
    EXPECT_EQ(creations(), 0u) << "confirming the record's change created a record";
    expect_offered(Way::Nothing);
    EXPECT_FALSE(screen->find(kResumeGivenBack));
    x.request_close(screen->window().id);
    EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
    // Nothing is left to change the record a second time.
    start();
    ASSERT_TRUE(screen->click("page:Recorder"));
    EXPECT_FALSE(screen->find(kResumeGivenBack)) << "the change is offered again after a restart";
    expect_offered(Way::Nothing);
    EXPECT_EQ(saved_changes().size(), 1u);
    x.request_close(screen->window().id);
    EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(CancelledWhen, AmendmentGivenBack,
                         ::testing::Values(Amendment{"AfterARestart", Cancelled::AfterARestart},
                                           Amendment{"InTheSameRun", Cancelled::InTheSameRun},
                                           // Record 501 holds clips of its own: they take
                                           // none of the places its recordings have.
                                           Amendment{"FiveOnTheRecord", Cancelled::AfterARestart, 5},
                                           Amendment{"FourOnTheRecord", Cancelled::AfterARestart, 4}),
                         [](const ::testing::TestParamInfo<Amendment>& info) { return std::string(info.param.name); });

// A report is known by its key, never by its shape. Report A, confirmed and
// stopped midway, is resumed after a restart while report B is on its review
// sheet, not confirmed: a new cadet training (two clips) beside A's new one
// (one clip), or a change of record 501 beside A's change of that record
// (two clips). The panel answers A's final request 201, 503 (then Retry) or
// 422. B keeps what was typed: parked as its kind's draft before A takes the
// form, or, a record's change having no home but its form, left there while
// A waits. A's answer, its retry sheet or its refusal is shown over A's own
// fields, Retry resends A's request, and each report is saved once.
enum class Answer { Saved, Retried, Refused };

struct Resumed {
    const char* name;
    bool amendment;
    Answer answer;
};

void PrintTo(const Resumed& c, std::ostream* os) { *os << c.name; }

class ResumeBesideAnotherReport : public ReportLife, public ::testing::WithParamInterface<Resumed> {
  protected:
    // B: the new cadet training typed as far as its seal and signature, its
    // review opened.
    void review_other_report() {
        ASSERT_NO_FATAL_FAILURE(type_other_report());
        ASSERT_TRUE(screen->click("workflow:GoToStep:2"));
        ASSERT_TRUE(screen->choose_seal_and_sign(screen->window_point(500, 420)));
        ASSERT_TRUE(screen->review_for_confirm()) << "B's review did not open";
    }

    bool offers_b() const {
        if (!screen->click("page:Recorder") || !screen->wait_for(kResumeDraft)) return false;
        const auto document = drafted(other_notes);
        return document && holds(*document, other_clips.back().hyphenated());
    }
};

TEST_P(ResumeBesideAnotherReport, TheOtherIsKeptAndEachIsSavedOnce) {
    const Resumed& c = GetParam();
    plant(std::string("Resumed A ") + c.name);
    other_notes = std::string("Typed B ") + c.name;
    ASSERT_NO_FATAL_FAILURE(plant_other_clips());

    // A, confirmed; its upload stops midway.
    start();
    if (c.amendment) {
        const auto confirm = walk_to_confirm_amendment(summary, other_clips);
        ASSERT_TRUE(confirm) << "the walk to A's change of record 501 stopped";
        ASSERT_NO_FATAL_FAILURE(stop_at_the_first_clip(*confirm));
    } else {
        ASSERT_NO_FATAL_FAILURE(confirm_and_stop_at_the_first_clip());
    }

    // B, on its review sheet.
    start();
    expect_offered(Way::Upload);
    std::optional<Point> confirm_b;
    if (c.amendment) {
        confirm_b = walk_to_confirm_amendment(other_notes, {});
        ASSERT_TRUE(confirm_b) << "the walk to B's change of record 501 stopped";
    } else {
        ASSERT_NO_FATAL_FAILURE(review_other_report());
    }
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return shown_text("summary").find(other_notes) != std::string::npos; }, "B on screen"));

    // A resumed.
    if (c.answer == Answer::Retried)
        panel.add_fault({{"method", "POST"}, {"path", "/cadet-trainings*"}, {"status", 503}, {"times", 1}});
    if (c.answer == Answer::Refused) {
        panel.add_fault({{"method", "POST"},
                         {"path", "/cadet-trainings*"},
                         {"status", 422},
                         {"error", "clip_not_found"},
                         {"times", 1}});
    }
    const auto resumes_before = panel.requests_to("/evidence/report-uploads/resume").size();
    ASSERT_TRUE(screen->click("palette:Open"));
    ASSERT_TRUE(screen->type("resume report"));
    ASSERT_TRUE(screen->click(kResumeUpload));

    if (c.amendment) {
        // B, a record's change, has no home but its form: it stays, A waits.
        EXPECT_TRUE(testing_support::wait_until(
            [&] { return shown_text("status") == "Confirm or close the change of record #501 on screen first."; },
            "the member told why A waits"))
            << "status \"" << shown_text("status") << "\"";
        EXPECT_NE(shown_text("summary").find(other_notes), std::string::npos) << "B left the screen";
        EXPECT_EQ(panel.requests_to("/evidence/report-uploads/resume").size(), resumes_before) << "A went on";
        EXPECT_TRUE(saved_changes().empty());
        // The card that says so put away; B confirmed and saved; then A
        // resumed and saved.
        ASSERT_TRUE(screen->click("evidence:BackToReview"));
        confirm_b = screen->scroll_to("workflow:ConfirmOperation", screen->window_point(500, 400), 60);
        ASSERT_TRUE(confirm_b) << "B is no longer on its review sheet";
        ASSERT_TRUE(screen->click_at(*confirm_b));
        ASSERT_TRUE(testing_support::wait_until([&] { return saved_changes().size() == 1; }, "B saved"));
        ASSERT_TRUE(screen->click("page:Recorder"));
        ASSERT_TRUE(screen->click(kResumeUpload));
        ASSERT_TRUE(testing_support::wait_until([&] { return saved_changes().size() == 2 && recovery_files().empty(); },
                                                "A saved"))
            << ::testing::PrintToString(recovery_files()) << ", card " << card_message();
        const auto changes = saved_changes();
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_NE(changes[0].value("summary", "").find(other_notes), std::string::npos) << changes[0].dump();
        EXPECT_EQ(changes[0].value("companionClipIds", core::Json::array()).size(), 0u) << changes[0].dump();
        EXPECT_NE(changes[1].value("summary", "").find(summary), std::string::npos) << changes[1].dump();
        EXPECT_EQ(changes[1].value("companionClipIds", core::Json::array()).size(), 2u) << changes[1].dump();
        EXPECT_EQ(creations(), 0u) << "a change of record 501 created a record";
        EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
        expect_offered(Way::Nothing);
        x.request_close(screen->window().id);
        EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
        return;
    }

    const auto answered = [&](int status) {
        return testing_support::wait_until(
            [&] {
                for (const auto& r : panel.requests_to("/cadet-trainings"))
                    if (r.method == "POST" && r.status == status) return true;
                return false;
            },
            "A's final request answered");
    };
    switch (c.answer) {
        case Answer::Saved:
            ASSERT_TRUE(answered(201));
            wait_until_saved();
            break;
        case Answer::Retried: {
            ASSERT_TRUE(answered(503));
            // The retry sheet over A's own fields; Retry resends A.
            const auto retry = screen->wait_for("workflow:RetryLastRequest");
            ASSERT_TRUE(retry) << "no retry sheet";
            EXPECT_NE(shown_text("summary").find(summary), std::string::npos)
                << "the retry sheet shows \"" << shown_text("summary") << "\"";
            ASSERT_TRUE(screen->click_at(*retry));
            wait_until_saved();
            EXPECT_EQ(final_keys().size(), 1u) << "Retry sent another key";
            break;
        }
        case Answer::Refused:
            ASSERT_NO_FATAL_FAILURE(put_card_away_after_refusal());
            // A's refusal over A's own form, signed as it was confirmed.
            EXPECT_TRUE(testing_support::wait_until(
                [&] {
                    return shown_text("summary").find(summary) != std::string::npos &&
                           shown_text("signatureLabel") == "Confirmed drawn signature";
                },
                "A back on its form"))
                << "the form shows \"" << shown_text("summary") << "\"";
            break;
    }
    EXPECT_TRUE(offers_b()) << "B is not kept as typed";
    if (c.answer == Answer::Refused) {
        // A leaves its form for its own file (B holds the draft place); B is
        // saved first, then A from its card.
        ASSERT_TRUE(screen->click("page:CadetTraining"));
        ASSERT_TRUE(screen->click("workflow:CloseSheet"));
        expect_both_offered();
        ASSERT_NO_FATAL_FAILURE(confirm_other_report());
        ASSERT_NO_FATAL_FAILURE(confirm_given_back_report());
        expect_both_saved_and_closed();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(confirm_drafted_other_report());
    wait_until_saved(other_notes);
    expect_saved_once(summary, 1);
    expect_saved_once(other_notes, 2);
    EXPECT_TRUE(recovery_files().empty()) << ::testing::PrintToString(recovery_files());
    expect_offered(Way::Nothing);
    x.request_close(screen->window().id);
    EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(AnswersToA, ResumeBesideAnotherReport,
                         ::testing::Values(Resumed{"Saved", false, Answer::Saved},
                                           Resumed{"Retried", false, Answer::Retried},
                                           Resumed{"Refused", false, Answer::Refused},
                                           Resumed{"ChangeOfTheSameRecord", true, Answer::Saved}),
                         [](const ::testing::TestParamInfo<Resumed>& info) { return std::string(info.param.name); });

// A change of record 42 given back after a cancel, opened from its card and
// typed into: its given-back file is its one home (a record's form is no
// draft). The member closes the window, or signs out, while something keeps
// that file from being written:
// - the account's recovery locks held by another process, as the hourly
//   sweep holds them: nothing but this program writes a given-back file, so
//   it is written without them, and closing or signing out goes on at once;
// - the file refused (as a full disk refuses a write): closing or signing
//   out waits, showing "Saving your report…", and goes on once the file
//   takes the edit; past the wait the member is asked, and "Retry" goes on
//   once it is written, while "Quit anyway" ("Sign out anyway") goes on
//   without it.
// After a restart, the card opens the change with what its file holds, and
// confirming it changes record 42 with the edit (without it after "anyway").
constexpr std::uint64_t kChangedAtLeaving = 42;

enum class Leave { Quit, SignOut };
enum class Obstacle { LocksHeld, FileRefused };
enum class Then { FreedInTheWait, RetryAfterTheWait, Anyway };

struct LeavingRow {
    const char* name;
    Leave leave;
    Obstacle obstacle;
    Then then = Then::FreedInTheWait;
};

void PrintTo(const LeavingRow& row, std::ostream* os) { *os << row.name; }

class EditAtLeaving : public ReportLife, public ::testing::WithParamInterface<LeavingRow> {
  protected:
    // Record 42 on the panel: record 501 under another number.
    void plant_record() {
        const core::Json held = panel.control("GET", "/workflow/records");
        for (const auto& entry : held.at("records")) {
            if (entry.at("family") != "cadet-trainings" || entry.at("number") != kAmendedRecord) continue;
            core::Json record = entry.at("record");
            record["training"]["id"] = kChangedAtLeaving;
            record["training"]["panelPath"] = "/panel/cadet-trainings/" + std::to_string(kChangedAtLeaving);
            const core::Json body{{"family", "cadet-trainings"}, {"record", record}};
            panel.control("POST", "/workflow/records", &body);
            return;
        }
        FAIL() << "the panel has no record " << kAmendedRecord;
    }

    // The set-aside file of the report given back, if any.
    std::optional<fs::path> given_back_file() const {
        for (const auto& name : recovery_files())
            if (name.find(".given-back.") != std::string::npos) return app_data / "Report recovery" / name;
        return std::nullopt;
    }

    // The status line, as the test build publishes it.
    std::string status_shown() const {
        const auto texts = member_desktop::read_json_file(shown);
        return texts ? texts->value("status", "") : "";
    }

    // Signed out, or the program ended, as the row leaves it.
    void expect_left(Leave leave) {
        if (leave == Leave::Quit) {
            EXPECT_EQ(program->wait_exit(), std::optional<int>(0)) << "the close did not end the program";
            return;
        }
        EXPECT_TRUE(screen->wait_for("action:SignIn")) << "not signed out";
        x.request_close(screen->window().id);
        EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
    }
};

TEST_P(EditAtLeaving, TheEditReachesItsFileOrTheMemberIsAskedFirst) {
    const LeavingRow& row = GetParam();
    plant(std::string(" Notes on record 42, ") + row.name);
    const std::string edit = " Edited while leaving.";
    const auto planted = member_desktop::plant_clip(app_data / "Clips", "1");
    ASSERT_TRUE(planted);
    other_clips = {*planted};
    ASSERT_NO_FATAL_FAILURE(plant_record());

    // Record 42's change confirmed; its upload fails and the member cancels
    // it: given back to a file of its own.
    start();
    const auto confirm = walk_to_confirm_amendment(summary, other_clips, kChangedAtLeaving);
    ASSERT_TRUE(confirm) << "the walk to the record's change stopped";
    panel.add_fault({{"method", "POST"}, {"path", "/evidence/report-uploads/resume"}, {"status", 500}, {"times", 1}});
    ASSERT_TRUE(screen->click_at(*confirm));
    ASSERT_TRUE(screen->click("evidence:BackToReview")) << "the failed upload's card never offered a way back";
    const auto discard = ask_to_discard();
    ASSERT_TRUE(discard) << "the saved upload was never offered for cancelling";
    ASSERT_TRUE(screen->click_at(*discard));
    ASSERT_TRUE(testing_support::wait_until([&] { return given_back_file().has_value(); }, "the change given back"))
        << ::testing::PrintToString(recovery_files());
    x.request_close(screen->window().id);
    ASSERT_EQ(program->wait_exit(), std::optional<int>(0));
    const fs::path file = *given_back_file();
    const fs::path recovery_path = app_data / "Report recovery" / (file.filename().string().substr(0, 64) + ".json");

    // Opened from its card; the notes typed into while the obstacle stands.
    start();
    ASSERT_TRUE(screen->click("page:Recorder"));
    ASSERT_TRUE(screen->click(kResumeGivenBack)) << "the record's change is not offered";
    ASSERT_TRUE(screen->click("workflow:GoToStep:1"));
    const auto notes = screen->scroll_to("workflow:FocusField:summary", screen->window_point(500, 420));
    ASSERT_TRUE(notes && screen->click_at(*notes));
    std::vector<std::unique_ptr<testing_support::LineChild>> holders;
    std::optional<testing_support::Unreplaceable> refused;
    if (row.obstacle == Obstacle::LocksHeld) {
        // Both, as the sweep takes them, each by a process of its own.
        for (const char* extension : {"transfer.lock", "lock"}) {
            holders.push_back(std::make_unique<testing_support::LineChild>(
                std::vector<std::string>{OSTREL_RECOVERY_LOCK_CHILD, recovery_path.string(), extension, "hold"}));
            ASSERT_EQ(holders.back()->first_line(), "locked") << extension;
        }
    } else {
        refused.emplace(file);
        if (!refused->refused()) GTEST_SKIP() << "this file system keeps no immutable flag";
    }
    ASSERT_TRUE(screen->type(edit));

    if (row.leave == Leave::Quit) {
        x.request_close(screen->window().id);
    } else {
        ASSERT_TRUE(screen->click("action:SignOut"));
    }
    if (row.obstacle == Obstacle::LocksHeld) {
        expect_left(row.leave);
    } else {
        // Gone or signed out at once, without a word, is a failure too: not
        // waited out.
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                return status_shown() == "Saving your report\u2026" || status_shown().starts_with("Signed out") ||
                       program->wait_exit(std::chrono::milliseconds(0));
            },
            "the wait or the end"))
            << status_shown();
        ASSERT_EQ(program->wait_exit(std::chrono::milliseconds(0)), std::nullopt) << "gone without saving";
        ASSERT_EQ(status_shown(), "Saving your report\u2026") << "signed out without saving";
        EXPECT_TRUE(screen->find("action:SignOut")) << "signed out while saving";
        switch (row.then) {
            case Then::FreedInTheWait:
                refused->allow();
                break;
            case Then::RetryAfterTheWait:
                ASSERT_TRUE(screen->wait_for("answer:action:RetryUnsaved")) << "never asked";
                EXPECT_TRUE(screen->find("target:ConfirmPending"));
                refused->allow();
                // The program may end before the frame that follows the click.
                click_and_let_go(*screen, *screen->find("answer:action:RetryUnsaved"));
                break;
            case Then::Anyway:
                ASSERT_TRUE(screen->wait_for("target:ConfirmPending")) << "never asked";
                click_and_let_go(*screen, *screen->find("target:ConfirmPending"));
                break;
        }
        expect_left(row.leave);
        refused.reset();
    }
    for (auto& holder : holders) EXPECT_EQ(holder->finish(), 0);

    // After a restart the card opens the change with what its file holds;
    // confirmed, it changes record 42.
    start();
    ASSERT_TRUE(screen->click("page:Recorder"));
    ASSERT_TRUE(screen->click(kResumeGivenBack)) << "the record's change is no longer offered";
    ASSERT_TRUE(screen->click("workflow:GoToStep:1"));
    ASSERT_TRUE(screen->click("workflow:ReviewOperation:UPDATE"));
    const auto confirm_again = screen->scroll_to("workflow:ConfirmOperation", screen->window_point(500, 400), 60);
    ASSERT_TRUE(confirm_again) << "the card did not open record 42's change";
    ASSERT_TRUE(screen->click_at(*confirm_again));
    ASSERT_TRUE(testing_support::wait_until([&] { return !amended().empty() && recovery_files().empty(); },
                                            "record 42 changed"))
        << ::testing::PrintToString(recovery_files()) << ", card " << card_message();
    const auto changed = amended();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value("id", 0), static_cast<int>(kChangedAtLeaving));
    // The record's notes, then what the member typed after them.
    const std::string saved_notes = changed[0].value("summary", "");
    if (row.then == Then::Anyway) {
        EXPECT_TRUE(saved_notes.ends_with(summary)) << saved_notes << ": the member left without the edit";
    } else {
        EXPECT_TRUE(saved_notes.ends_with(summary + edit)) << saved_notes << ": the edit was lost";
    }
    x.request_close(screen->window().id);
    EXPECT_EQ(program->wait_exit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(
    QuitOrSignOut, EditAtLeaving,
    ::testing::Values(LeavingRow{"QuitLocksHeld", Leave::Quit, Obstacle::LocksHeld},
                      LeavingRow{"SignOutLocksHeld", Leave::SignOut, Obstacle::LocksHeld},
                      LeavingRow{"QuitFileFreedInTheWait", Leave::Quit, Obstacle::FileRefused, Then::FreedInTheWait},
                      LeavingRow{"QuitFileRetried", Leave::Quit, Obstacle::FileRefused, Then::RetryAfterTheWait},
                      LeavingRow{"QuitAnyway", Leave::Quit, Obstacle::FileRefused, Then::Anyway},
                      LeavingRow{"SignOutFileFreedInTheWait", Leave::SignOut, Obstacle::FileRefused,
                                 Then::FreedInTheWait},
                      LeavingRow{"SignOutFileRetried", Leave::SignOut, Obstacle::FileRefused, Then::RetryAfterTheWait},
                      LeavingRow{"SignOutAnyway", Leave::SignOut, Obstacle::FileRefused, Then::Anyway}),
    [](const ::testing::TestParamInfo<LeavingRow>& info) { return std::string(info.param.name); });

}  // namespace
