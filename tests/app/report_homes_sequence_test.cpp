// Random sequences of what a member and the world do to the reports a
// member typed (type, close, choose another kind, open a card, confirm,
// uploads that fail, final requests refused for good, cancels the panel
// answers 204 or 404, resume, "Keep draft" / "Keep this report", sign-out,
// restart, and the program killed between any two of its file changes),
// over the real shell: its handlers, the workflow state, the drafts file and
// the recovery files in a data folder of their own. The panel is a stand-in
// that answers the shell's panel jobs on the test's thread (the development
// panel is too slow for hundreds of sequences, and the upload run's FFmpeg
// step is not what is tested here); the upload run's steps through the
// recovery file are the real ones, with the clip's preparation and upload
// replaced by a copy and a receipt.
//
// After every step: every report typed and not yet saved or discarded by
// the member is on disk with what was typed (its kind's draft, its upload's
// recovery file, or a given-back file offered on a card), and the panel
// holds at most one record per report, a record's change only on that
// record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/account.h"
#include "app/app_events.h"
#include "app/evidence_submission.h"
#include "app/given_back_reports.h"
#include "app/report_messages.h"
#include "app/run_app.h"
#include "app/workers.h"
#include "core/json.h"
#include "evidence_upload/cancel.h"
#include "evidence_upload/final_request.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/snapshot.h"
#include "media/clip_library.h"
#include "platform/fs.h"
#include "settings/app_data.h"
#include "shell_fixture.h"
#include "testing/temp_dir.h"
#include "workflow/drafts.h"
#include "workflow/workflow_state.h"

namespace {

namespace fs = std::filesystem;
namespace wm = workflow::workflow_message;
using workflow::ActionType;
using workflow::ReportOperation;
using workflow::WorkflowRequest;

constexpr std::uint64_t kRecord = 501;  // the panel's record a change is made on

const core::Json& cadet_options() {
    static const core::Json options = core::parse_json(R"({
      "trainerRegiments": [{"id": 11, "name": "Cadet Bureau"}],
      "trainerSelection": {"requiresChoice": false, "defaultRegimentId": 11},
      "regiments": [{"id": 11, "name": "Cadet Bureau"}, {"id": 12, "name": "Bravo"}],
      "experienceOptions": [{"value": "NO", "label": "New to SWRP"}, {"value": "UNKNOWN", "label": "Not sure"}],
      "checklist": [{"key": "uniform", "label": "Uniform", "mandatory": true},
                    {"key": "rules_quiz", "label": "Rules quiz", "mandatory": true}],
      "personalStamps": [{"id": 71, "name": "Quell personal stamp"}],
      "savedSignatures": [{"name": "Saved signature", "dataUrl":
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="}],
      "actionTypes": ["CADET_TRAINING"]
    })")
                                          .value();
    return options;
}

const core::Json& personnel_options() {
    static const core::Json options =
        core::parse_json(R"({"actionTypes": ["PROMOTION", "CADET_TRAINING"], "regiments": [{"id": 12, "name": "B"}]})")
            .value();
    return options;
}

// The report a text names: each report's notes begin "R<n>." and grow by a
// letter each time the member types into them (a record's own summary may
// stand before them).
std::optional<std::size_t> notes_start(const std::string& text) {
    for (std::size_t pos = text.find('R'); pos != std::string::npos; pos = text.find('R', pos + 1)) {
        std::size_t end = pos + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > pos + 1 && end < text.size() && text[end] == '.') return pos;
    }
    return std::nullopt;
}

std::optional<int> report_named(const std::string& text) {
    const auto at = notes_start(text);
    if (!at) return std::nullopt;
    return std::stoi(text.substr(*at + 1));
}

std::string notes_in(const std::string& text) {
    const auto at = notes_start(text);
    return at ? text.substr(*at) : std::string();
}

// ---- the stand-in panel -----------------------------------------------------

struct Panel {
    // Records by number: their summary; which report made or changed them.
    std::map<std::uint64_t, std::string> summaries{{kRecord, "Record 501. "}};
    std::map<std::uint64_t, std::vector<int>> creators;
    std::map<int, std::vector<std::uint64_t>> created_by;  // report -> records it created
    std::map<std::string, core::Json> answered;            // idempotency key -> answer
    std::uint64_t next = 1000;
    std::vector<std::string> faults;  // what went against the rules, for the failure message

    core::Json record_json(std::uint64_t n) const {
        return {{"training",
                 {{"id", n},
                  {"status", "SUBMITTED"},
                  {"trainerRegimentId", 11},
                  {"cadetName", "Cadet Rook"},
                  {"cadetUserId", 2001},
                  {"swrpExperience", "NO"},
                  {"summary", summaries.at(n)},
                  {"checklist", {{"uniform", "1"}, {"rules_quiz", "1"}}},
                  {"companionClipIds", core::Json::array()},
                  {"permissions", {{"canUpdate", true}, {"canEdit", true}, {"canEditTraining", true}}}}}};
    }

    // A record change: saved once per key; a report may create one record
    // and change only the record it was opened on.
    api::ApiResult<core::Json> mutate(const WorkflowRequest::Mutation& m, std::optional<std::uint64_t> opened_on) {
        if (const auto it = answered.find(m.key.hyphenated()); it != answered.end()) return it->second;
        const core::Json body = core::parse_json(m.body).value();
        const std::string summary = body.value("summary", "");
        const std::optional<int> report = report_named(summary);
        std::uint64_t number = 0;
        if (m.path == "/cadet-trainings") {
            if (opened_on)
                faults.push_back("a change of record " + std::to_string(*opened_on) + " created record " +
                                 std::to_string(next));
            number = next++;
            summaries[number] = summary;
            if (report) {
                created_by[*report].push_back(number);
                if (created_by[*report].size() > 1)
                    faults.push_back("report R" + std::to_string(*report) + " created a second record");
            }
        } else {
            number = std::stoull(m.path.substr(std::string("/cadet-trainings/").size()));
            if (!summaries.contains(number)) {
                api::ApiError missing;
                missing.status = 404;
                missing.message = "not found";
                return missing;
            }
            summaries[number] = summary;
            if (opened_on != number)
                faults.push_back("a change of record " + std::to_string(opened_on.value_or(0)) + " reached record " +
                                 std::to_string(number));
        }
        if (report) creators[number].push_back(*report);
        core::Json answer = {{"ok", true}, {"training", {{"id", number}, {"status", "SUBMITTED"}}}};
        answered[m.key.hyphenated()] = answer;
        return answer;
    }
};

// ---- the data folder between file changes -----------------------------------

// The files of the drafts and the recovery folders, as a kill would leave
// them.
using FolderImage = std::map<fs::path, std::string>;

FolderImage read_folders(const fs::path& data) {
    FolderImage image;
    for (const char* folder : {"Drafts", "Report recovery"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(data / folder, ec)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            image[fs::relative(entry.path(), data)] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return image;
}

void write_folders(const fs::path& data, const FolderImage& image) {
    for (const char* folder : {"Drafts", "Report recovery"}) fs::remove_all(data / folder);
    for (const auto& [relative, bytes] : image) {
        fs::create_directories((data / relative).parent_path());
        std::ofstream(data / relative, std::ios::binary) << bytes;
    }
}

// ---- one sequence -----------------------------------------------------------

enum class Upload { Completes, FailsAtFirstClip, FailsAfterFirstClip };
enum class Final { Saved, RefusedForGood };

struct Report {
    int id = 0;
    std::optional<std::uint64_t> record;  // a change of this record, else a new record
    std::string notes;                    // as last typed
    // It has a home of its own from now on: a new report once typed (the
    // drafts), a record's change once confirmed (its recovery file); a
    // record's change never confirmed is no draft and has none.
    bool homed = false;
    enum class State { Typed, Saved, Discarded } state = State::Typed;
    // Before the step before this one: what a kill in that step may leave.
    std::string notes_before;
    std::string notes_now;  // at the start of this step
};

// One thing a member or the world does, with its choices: `a` and `b` pick
// the clip, the upload's and the final request's outcome, the cancel's
// answer, the card and the answer to "Keep which?", or the file change a
// kill falls after (each act says which).
enum class Act {
    NewReport,     // a: the clips (0 or 1: that one, 2: both)
    RecordChange,  // record 501's "Save training changes"; a: the clips
    Type,
    Close,
    OtherKind,  // a promotion
    CadetCard,  // the cadet training's card (its draft, or a new form)
    Confirm,    // a: the upload (0 completes, 1 fails at its first clip, 2 after it); b: the final (0 saved, 1 refused)
    Resume,     // a, b: as for Confirm
    Cancel,     // a: the panel's answer to the batch's DELETE (0: 204, 1: 404)
    BackToReview,
    GivenBackCard,  // a: the card; b: the answer if asked (0 Cancel, 1 "Keep this report", 2 "Keep draft")
    SignOutIn,
    Restart,
    Kill,  // a: after which file change of the step before (its count: after all of them)
};

struct Step {
    Act act;
    int a = 0;
    int b = 0;
};

const char* act_name(Act act) {
    switch (act) {
        case Act::NewReport:
            return "NewReport";
        case Act::RecordChange:
            return "RecordChange";
        case Act::Type:
            return "Type";
        case Act::Close:
            return "Close";
        case Act::OtherKind:
            return "OtherKind";
        case Act::CadetCard:
            return "CadetCard";
        case Act::Confirm:
            return "Confirm";
        case Act::Resume:
            return "Resume";
        case Act::Cancel:
            return "Cancel";
        case Act::BackToReview:
            return "BackToReview";
        case Act::GivenBackCard:
            return "GivenBackCard";
        case Act::SignOutIn:
            return "SignOutIn";
        case Act::Restart:
            return "Restart";
        case Act::Kill:
            return "Kill";
    }
    return "?";
}

class Sequence {
  public:
    Sequence(std::uint32_t seed, fs::path data_home) : m_random(seed), m_home(std::move(data_home)) {
        m_data = *settings::app_data_dir();
        start_app();
    }

    ~Sequence() {
        if (m_app) m_app->traffic.stand_in = nullptr;
    }

    // Runs `steps` random steps; false (with the log) once a rule is broken.
    bool run(int steps) {
        for (int i = 0; i < steps; ++i) {
            step(random_step());
            if (!check()) return false;
        }
        return true;
    }

    // Runs these steps.
    bool run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            step(s);
            if (!check()) return false;
        }
        return true;
    }

    const std::vector<std::string>& log() const { return m_log; }
    // The reports saved on the panel, and those still to be saved.
    std::size_t count(Report::State state) const {
        return static_cast<std::size_t>(
            std::count_if(m_reports.begin(), m_reports.end(), [&](const Report& r) { return r.state == state; }));
    }
    // The summary record 501 holds.
    const std::string& record_summary() const { return m_panel.summaries.at(kRecord); }
    const std::vector<std::string>& faults() const { return m_faults; }

  private:
    std::mt19937 m_random;
    fs::path m_home;
    fs::path m_data;
    std::unique_ptr<app::App> m_app;
    std::deque<app::HeldPanelJob> m_jobs;
    Panel m_panel;
    std::vector<Report> m_reports;
    std::vector<core::Uuid> m_clips;
    // The world after each file change of this step, and of the step before:
    // the folders, and the panel and the reports as they stood then (a kill
    // there cuts off what the panel would have received after it).
    struct World {
        FolderImage folders;
        Panel panel;
        std::vector<Report> reports;
    };
    std::vector<World> m_images;
    std::vector<World> m_last_images;
    std::mutex m_images_mutex;
    std::vector<std::string> m_log;
    std::vector<std::string> m_faults;
    int m_next_report = 1;
    bool m_killed = false;  // this step killed the program

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return pick(100) < percent; }

    // The log reads as rows of a table of steps, each with what it did.
    void note(std::string what) {
        if (what.starts_with("{Act::") || m_log.empty()) {
            m_log.push_back(std::move(what) + ",");
        } else {
            m_log.back() += (m_log.back().find("//") == std::string::npos ? "  // " : "; ") + what;
        }
    }

    // ---- the program ----

    void start_app() {
        m_app = app::build_app(shell_fixture::shared_loop().create_proxy(), app::load_startup_files());
        m_app->traffic.stand_in = [this](app::HeldPanelJob job) { m_jobs.push_back(std::move(job)); };
        plant_clips();
        sign_in();
    }

    void plant_clips() {
        const fs::path folder = m_data / "Clips";
        fs::create_directories(folder);
        if (m_clips.empty()) {
            for (int i = 0; i < 2; ++i) {
                const core::Uuid id = core::Uuid::random_v4();
                std::ofstream(media::clip_path(folder, id), std::ios::binary) << std::string(2048, char('a' + i));
                m_clips.push_back(id);
            }
        }
        m_app->clips.clips_folder = folder;
        m_app->clips.local_clips.clear();
        for (const core::Uuid& id : m_clips) {
            media::LocalClip clip;
            clip.id = id;
            clip.size = 2048;
            clip.duration_ms = 1000;
            m_app->clips.local_clips.push_back(clip);
        }
    }

    void sign_in() {
        app::App& app = *m_app;
        // The training-access look-ups answered as loaded: their answers are
        // the options below.
        app.account.lookup_state = {app::LookupState::Loaded, app::LookupState::Loaded};
        api::SignedIn member = shell_fixture::signed_in_member("Sergeant Mara Quell");
        member.profile.id = core::Json(1001);
        app::apply_panel_result(app, app::PanelResult{app::PanelResult::SignedIn{std::move(member)}});
        app.report_editor.options_cache[0] = personnel_options();
        app.report_editor.options_cache[1] = cadet_options();
        answer_jobs();
    }

    // Stops the program as a kill would: nothing more is written.
    void kill() {
        m_app->traffic.stand_in = nullptr;
        m_jobs.clear();
        m_app.reset();
    }

    // The shell's once-a-second tick, as the idle tasks run it.
    void tick() { app::save_local_draft(*m_app); }

    void message(workflow::WorkflowMessage m) {
        app::handle_report_message(*m_app, std::move(m));
        answer_jobs();
    }

    workflow::WorkflowState& editor() { return m_app->report_editor; }

    // ---- the stand-in panel's answers ----

    Upload m_upload = Upload::Completes;
    Final m_final = Final::Saved;
    int m_cancel_status = 204;

    void answer_jobs() {
        while (!m_jobs.empty()) {
            app::HeldPanelJob job = std::move(m_jobs.front());
            m_jobs.pop_front();
            answer(std::move(job));
        }
    }

    void answer(app::HeldPanelJob job) {
        app::App& app = *m_app;
        if (job.upload) {
            auto finished = run_upload(std::move(*job.upload));
            app::apply_panel_result(app, app::PanelResult{std::move(finished)});
        } else if (job.cancel) {
            app::PanelResult::UploadCancelled result;
            auto cancelled = evidence_upload::cancel_staged_report(
                *app.account.recovery_location,
                [this](const core::Uuid&) -> api::ApiResult<void> {
                    if (m_cancel_status == 204) return {};
                    api::ApiError error;
                    error.status = static_cast<std::uint32_t>(m_cancel_status);
                    error.message = "The panel could not cancel the batch.";
                    return error;
                },
                *job.cancel);
            if (cancelled.ok()) {
                result.result = *cancelled;
            } else {
                result.result = cancelled.take_error();
            }
            app::apply_panel_result(app, app::PanelResult{std::move(result)});
        } else if (job.request) {
            app::apply_panel_result(
                app, app::PanelResult{app::PanelResult::WorkflowResponse{*job.request, workflow_answer(*job.request)}});
        } else if (job.kind == app::PanelJobKind::EvidenceLibrary) {
            app::apply_panel_result(app, app::PanelResult{app::PanelResult::EvidenceLibrary{api::Library{}}});
        } else {
            ADD_FAILURE() << "a panel job the sequence does not answer: " << static_cast<int>(job.kind);
            app.traffic.panel_job.reset();
        }
    }

    api::ApiResult<core::Json> workflow_answer(const WorkflowRequest& request) {
        if (const auto* options = request.get<WorkflowRequest::TypeOptions>())
            return options->action_type == ActionType::CadetTraining ? cadet_options() : personnel_options();
        if (request.is<WorkflowRequest::FormOptions>()) return cadet_options();
        if (const auto* record = request.get<WorkflowRequest::Record>()) return m_panel.record_json(record->number);
        if (const auto* with = request.get<WorkflowRequest::RecordWithOptions>())
            return core::Json{{"record", m_panel.record_json(with->number)}, {"options", cadet_options()}};
        if (const auto* mutation = request.get<WorkflowRequest::Mutation>()) {
            if (m_final == Final::RefusedForGood) {
                api::ApiError refused;
                refused.status = 422;
                refused.message = "The panel refused the report.";
                return refused;
            }
            const std::optional<std::uint64_t> opened_on = opened_record(*mutation);
            auto answer = m_panel.mutate(*mutation, opened_on);
            for (auto& fault : m_panel.faults) m_faults.push_back(std::move(fault));
            m_panel.faults.clear();
            if (answer.ok()) saved(*mutation);
            return answer;
        }
        api::ApiError unknown;
        unknown.status = 404;
        return unknown;
    }

    // The record the confirming report was opened on: what its notes say.
    std::optional<std::uint64_t> opened_record(const WorkflowRequest::Mutation& m) {
        const auto body = core::parse_json(m.body);
        if (!body.ok()) return std::nullopt;
        const auto id = report_named(body->value("summary", ""));
        for (const Report& r : m_reports)
            if (id && r.id == *id) return r.record;
        return std::nullopt;
    }

    void saved(const WorkflowRequest::Mutation& m) {
        const auto body = core::parse_json(m.body).value();
        if (const auto id = report_named(body.value("summary", ""))) {
            for (Report& r : m_reports) {
                if (r.id != *id) continue;
                r.state = Report::State::Saved;
            }
        }
    }

    // The upload run's own steps through the recovery file, with the clip's
    // preparation a copy and its upload a receipt.
    app::PanelResult::UploadFinished run_upload(evidence_upload::EvidenceUploadJob job) {
        using namespace evidence_upload;
        auto failed = [&](std::string text) {
            api::ApiError error;
            error.message = std::move(text);
            return app::PanelResult::UploadFinished{std::move(job), UploadOutcome(std::move(error))};
        };
        auto transfer = open_recovery_lock(job.location.path, "transfer.lock");
        if (!transfer) return failed(transfer.error().message);
        if (!job.recovery_written) {
            if (auto begun = begin_report_recovery(job); !begun) return failed(begun.error().message);
            job.recovery_written = true;
        }
        if (auto checked = check_recovery_before_retry(job); !checked) return failed(checked.error().message);
        const auto* mutation = job.request.get<WorkflowRequest::Mutation>();
        for (std::size_t i = 0; i < job.clips.size(); ++i) {
            StagedClip& clip = job.clips[i];
            if (clip.receipt) continue;
            if (m_upload == Upload::FailsAtFirstClip || (m_upload == Upload::FailsAfterFirstClip && i > 0))
                return failed("Upload failed.");
            auto pinned = reopen_pinned_recording(job.location, mutation->key, clip.clip_key);
            if (!pinned) return failed(pinned.error().message);
            if (!*pinned) {
                auto path = clear_prepared_recording(job.location, mutation->key, clip.clip_key);
                if (!path) return failed(path.error().message);
                std::ofstream(*path, std::ios::binary) << "prepared " << clip.selection_id.hyphenated();
                auto pin = pin_prepared_recording(job.location, mutation->key, clip.clip_key);
                if (!pin) return failed(pin.error().message);
            }
            api::Clip receipt;
            receipt.id = "staged-" + clip.clip_key.hyphenated();
            receipt.name = clip.title;
            receipt.size = 100;
            receipt.created_at = core::now_utc();
            if (auto stored = store_staging_receipt(job.location, mutation->key, i, clip.clip_key, receipt); !stored)
                return failed(stored.error().message);
            clip.receipt = receipt;
        }
        std::vector<std::string> ids;
        for (const StagedClip& clip : job.clips) ids.push_back(clip.receipt->id);
        auto final_request = build_final_report_request(job, ids);
        if (!final_request) return failed(final_request.error().message);
        if (auto stored = store_final_request(job.location, *final_request); !stored)
            return failed(stored.error().message);
        return {std::move(job), UploadOutcome(std::move(*final_request))};
    }

    // ---- the member's steps ----

    Report* open_report() {
        const auto id = report_named(workflow::field_text(editor(), "summary"));
        if (!id || editor().sheet.is<workflow::WorkflowSheet::StartRecord>()) return nullptr;
        for (Report& r : m_reports)
            if (r.id == *id) return &r;
        return nullptr;
    }

    void type(const std::string& key, const std::string& text) {
        editor().focus = key;
        (void)workflow::type_into_focused_field(editor(), text);
        m_app->account.draft_dirty = true;
        (void)workflow::clear_field_focus(editor());
    }

    void pick_choice(const std::string& key, std::size_t index) {
        message(wm::OpenChoices{key});
        message(wm::PickChoice{index});
    }

    // One clip of this PC or both.
    std::vector<evidence::Selection> evidence_of(int choice) const {
        if (choice % 3 == 2) return {{m_clips[0], std::nullopt}, {m_clips[1], std::nullopt}};
        return {{m_clips[static_cast<std::size_t>(choice % 3)], std::nullopt}};
    }

    // A new cadet training, typed and with a clip of this PC, on its form.
    void start_new_report(const Step& step) {
        message(wm::ChooseActionType{ActionType::CadetTraining});
        if (open_report() || !workflow::field_text(editor(), "summary").empty()) return;  // a draft came forward
        Report r;
        r.id = m_next_report++;
        r.notes = "R" + std::to_string(r.id) + ".";
        type("cadetName", "Cadet Rook");
        type("cadetUserId", "2001");
        type("summary", r.notes);
        editor().local_evidence = evidence_of(step.a);
        m_app->account.draft_dirty = true;
        r.homed = true;
        note("new report R" + std::to_string(r.id));
        m_reports.push_back(r);
    }

    // Record 501's "Save training changes", typed and with a clip.
    void start_record_change(const Step& step) {
        message(wm::ShowOpenRecord{true});
        message(wm::OpenRecordNumber{true, kRecord});
        message(wm::ChooseOperation{ReportOperation::Update});
        if (editor().record_operation != ReportOperation::Update) {
            note("record 501 did not open for a change");
            return;
        }
        Report r;
        r.id = m_next_report++;
        r.record = kRecord;
        // The record's notes are replaced by this change's (erased first, as
        // a member would), so that each change names only itself.
        editor().focus = "summary";
        while (!workflow::field_text(editor(), "summary").empty()) (void)workflow::backspace_focused_field(editor());
        r.notes = "R" + std::to_string(r.id) + ".";
        type("summary", r.notes);
        editor().local_evidence = evidence_of(step.a);
        m_app->account.draft_dirty = true;
        note("record change R" + std::to_string(r.id));
        m_reports.push_back(r);
    }

    void type_more() {
        Report* r = open_report();
        if (!r || r->state != Report::State::Typed) return;
        const std::string letter(1, static_cast<char>('a' + r->notes.size() % 26));
        type("summary", letter);
        r->notes += letter;
        note("typed into R" + std::to_string(r->id));
    }

    void confirm(const Step& step) {
        Report* r = open_report();
        if (!r) return;
        if (!editor().sheet.is<workflow::WorkflowSheet::Form>()) return;
        // What confirming needs: the checks, the stamp and a signature.
        if (!r->record) {
            pick_choice("swrpExperience", 0);
            for (const char* check : {"check.uniform", "check.rules_quiz"})
                if (workflow::field_text(editor(), check) != "1") message(wm::ToggleCheck{check});
            if (workflow::field_text(editor(), "selectedStampId").empty()) pick_choice("selectedStampId", 0);
            if (!editor().signature_data) pick_choice("signatureData", 0);
        }
        const ReportOperation operation = r->record ? ReportOperation::Update : ReportOperation::Submit;
        message(wm::ReviewOperation{operation});
        if (!editor().sheet.is<workflow::WorkflowSheet::Operation>()) {
            note("R" + std::to_string(r->id) + " could not be reviewed: " + m_app->status_line.text);
            return;
        }
        m_upload = static_cast<Upload>(step.a % 3);
        m_final = step.b % 2 == 1 ? Final::RefusedForGood : Final::Saved;
        note("confirm R" + std::to_string(r->id) + " (upload " + std::to_string(static_cast<int>(m_upload)) +
             ", final " + (m_final == Final::Saved ? "saved" : "refused") + ")");
        message(wm::ConfirmOperation{});
        if (m_app->report_editor.report_key || r->state != Report::State::Typed) r->homed = true;
    }

    void resume(const Step& step) {
        if (!m_app->account.recovery_location) return;
        m_upload = static_cast<Upload>(step.a % 3);
        m_final = step.b % 2 == 1 ? Final::RefusedForGood : Final::Saved;
        note(std::string("resume the upload (final ") + (m_final == Final::Saved ? "saved" : "refused") + ")");
        app::resume_saved_report(*m_app);
        answer_jobs();
    }

    void cancel_upload(const Step& step) {
        app::App& app = *m_app;
        app::find_unsubmitted_upload(app);
        if (!app.ui.pending_confirmation) return;
        const auto* pending = std::get_if<ui::app_action::CancelUnsubmittedUpload>(
            static_cast<ui::AppActionAlternatives*>(&*app.ui.pending_confirmation));
        if (!pending) return;
        const auto cancel = *pending;
        app.ui.pending_confirmation.reset();
        m_cancel_status = step.a % 2 == 0 ? 204 : 404;
        note("cancel the upload (" + std::to_string(m_cancel_status) + ")");
        app::start_upload_cancel(app, cancel);
        answer_jobs();
    }

    void back_to_review() {
        if (!app::upload_card_closable(*m_app)) return;
        note("back to review");
        app::discard_pending_upload(*m_app);
    }

    void open_given_back(const Step& step) {
        app::refresh_given_back_reports(*m_app);
        const auto& waiting = m_app->evidence.given_back;
        if (waiting.empty()) return;
        const core::Uuid key = waiting[static_cast<std::size_t>(step.a) % waiting.size()].key;
        note("open a given-back card");
        app::resume_given_back_report(*m_app, key);
        answer_jobs();
        if (!m_app->ui.pending_confirmation) return;
        const auto* asked = std::get_if<ui::app_action::KeepGivenBackReport>(
            static_cast<ui::AppActionAlternatives*>(&*m_app->ui.pending_confirmation));
        if (!asked) return;
        ui::app_action::KeepGivenBackReport answer = *asked;
        m_app->ui.pending_confirmation.reset();
        const int choice = step.b % 3;
        if (choice == 0) {
            note("asked which to keep: cancel");
            return;
        }
        answer.keep = choice == 1 ? ui::app_action::Keep::ThisReport : ui::app_action::Keep::Draft;
        // The one not kept is the member's discard.
        const std::optional<int> given = report_in_given_back(key);
        const std::optional<int> holder = report_holding_the_place();
        const bool keep_report = answer.keep == ui::app_action::Keep::ThisReport;
        const std::optional<int> discarded = keep_report ? holder : given;
        note(std::string("asked which to keep: ") + (keep_report ? "Keep this report" : "Keep draft"));
        for (Report& r : m_reports)
            if (discarded && r.id == *discarded && r.state == Report::State::Typed) r.state = Report::State::Discarded;
        app::keep_given_back_report(*m_app, answer);
        answer_jobs();
    }

    std::optional<int> report_in_given_back(const core::Uuid& key) {
        auto found = evidence_upload::find_given_back_reports(*m_app->account.recovery_location);
        if (!found.ok()) return std::nullopt;
        for (const auto& report : *found) {
            if (report.key != key) continue;
            const auto state = workflow::restore_editor_copy(report.editor);
            if (state) return report_named(workflow::field_text(*state, "summary"));
        }
        return std::nullopt;
    }

    std::optional<int> report_holding_the_place() {
        const core::Json drafts = workflow::write_drafts_json(editor()).at("drafts");
        if (!drafts.contains("CADET_TRAINING")) return std::nullopt;
        return report_named(drafts.at("CADET_TRAINING").at("fields").value("summary", ""));
    }

    void restart() {
        note("restart");
        tick();  // closing the window saves, as quitting does
        m_app->traffic.stand_in = nullptr;
        m_app.reset();
        start_app();
    }

    void sign_out_and_in() {
        note("sign out and in");
        app::sign_out_locally(*m_app);
        sign_in();
    }

    // The program killed between two of the last step's file changes (or
    // after all of them), then started again.
    void kill_and_restart(const Step& step) {
        World world;
        {
            std::lock_guard lock(m_images_mutex);
            std::vector<World> images = m_last_images;
            images.push_back({read_folders(m_data), m_panel, m_reports});
            const std::size_t at = std::min(static_cast<std::size_t>(step.a), images.size() - 1);
            world = images[at];
            note("killed after file change " + std::to_string(at) + " of " + std::to_string(images.size() - 1) +
                 " of the step before");
        }
        m_killed = true;
        kill();
        write_folders(m_data, world.folders);
        m_panel = std::move(world.panel);
        // What was typed stays the member's: the reports keep their notes;
        // what the panel never received is not saved.
        for (Report& r : m_reports) {
            for (const Report& then : world.reports)
                if (then.id == r.id) r.state = then.state;
        }
        start_app();
    }

    Step random_step() {
        // Weights: typing and confirming most, the world's faults less.
        static constexpr std::pair<Act, int> weights[] = {
            {Act::NewReport, 12}, {Act::RecordChange, 4}, {Act::Type, 18},         {Act::Close, 8},
            {Act::OtherKind, 5},  {Act::CadetCard, 8},    {Act::Confirm, 11},      {Act::Resume, 5},
            {Act::Cancel, 6},     {Act::BackToReview, 3}, {Act::GivenBackCard, 7}, {Act::SignOutIn, 3},
            {Act::Restart, 4},    {Act::Kill, 6},
        };
        int roll = pick(100);
        Act act = Act::Type;
        for (const auto& [candidate, weight] : weights) {
            if (roll < weight) {
                act = candidate;
                break;
            }
            roll -= weight;
        }
        Step step{act, pick(16), pick(4)};
        if (act == Act::Confirm || act == Act::Resume) step.b = chance(25) ? 1 : 0;
        return step;
    }

    void step(const Step& step) {
        {
            std::lock_guard lock(m_images_mutex);
            m_last_images = std::move(m_images);
            m_images.clear();
        }
        m_killed = false;
        for (Report& r : m_reports) r.notes_before = std::exchange(r.notes_now, r.notes);
        const fs::path data = m_data;
        platform::set_file_change_observer([this, data](const fs::path& changed) {
            const std::string text = changed.string();
            if (text.find("Drafts") == std::string::npos && text.find("Report recovery") == std::string::npos) return;
            std::lock_guard lock(m_images_mutex);
            m_images.push_back({read_folders(data), m_panel, m_reports});
        });
        note(std::string("{Act::") + act_name(step.act) + ", " + std::to_string(step.a) + ", " +
             std::to_string(step.b) + "}");
        switch (step.act) {
            case Act::NewReport:
                start_new_report(step);
                break;
            case Act::RecordChange:
                start_record_change(step);
                break;
            case Act::Type:
                type_more();
                break;
            case Act::Close:
                message(wm::CloseSheet{});
                break;
            case Act::OtherKind:
                message(wm::ChooseActionType{ActionType::Promotion});
                break;
            case Act::CadetCard:
                message(wm::ChooseActionType{ActionType::CadetTraining});
                break;
            case Act::Confirm:
                confirm(step);
                break;
            case Act::Resume:
                resume(step);
                break;
            case Act::Cancel:
                cancel_upload(step);
                break;
            case Act::BackToReview:
                back_to_review();
                break;
            case Act::GivenBackCard:
                open_given_back(step);
                break;
            case Act::SignOutIn:
                sign_out_and_in();
                break;
            case Act::Restart:
                restart();
                break;
            case Act::Kill:
                kill_and_restart(step);
                break;
        }
        if (m_app) tick();
        platform::set_file_change_observer({});
    }

    // ---- the rules ----

    // Every report's notes as the folders hold them: the drafts file, the
    // upload's recovery file and the given-back files (read as their cards
    // read them: marked given back, named for their report's key). A file's
    // notes are read again only when its bytes changed.
    std::map<std::string, std::vector<std::string>> m_read;  // file bytes -> the notes in it

    std::vector<std::string> notes_of_recovery_file(const fs::path& path, const std::string& bytes,
                                                    std::optional<core::Uuid> given_back_key) {
        const std::string cache_key = (given_back_key ? given_back_key->hyphenated() : std::string("upload")) + bytes;
        if (const auto it = m_read.find(cache_key); it != m_read.end()) return it->second;
        std::vector<std::string> notes;
        const auto& account = *m_app->account.recovery_location;
        const auto loaded = evidence_upload::load_recovery_envelope({path, account.digest, account.key_file});
        if (loaded.ok() && *loaded &&
            (!given_back_key || ((*loaded)->given_back && (*loaded)->write.key == *given_back_key))) {
            const std::string summary = (*loaded)
                                            ->editor.value("draft", core::Json::object())
                                            .value("fields", core::Json::object())
                                            .value("summary", "");
            if (report_named(summary)) notes.push_back(notes_in(summary));
        }
        m_read.emplace(cache_key, notes);
        return notes;
    }

    // Reports found where the member can confirm them again: the drafts and
    // the given-back files (not the upload's file, which resends the same
    // request under the same key).
    std::set<int> m_confirmable;

    std::map<int, std::set<std::string>> on_disk() {
        std::map<int, std::set<std::string>> found;
        m_confirmable.clear();
        bool confirmable = false;
        const auto add = [&](const std::string& notes) {
            if (const auto id = report_named(notes)) {
                found[*id].insert(notes);
                if (confirmable) m_confirmable.insert(*id);
            }
        };
        for (const auto& [relative, bytes] : read_folders(m_data)) {
            const std::string name = relative.filename().string();
            confirmable = relative.parent_path() == "Drafts" || name.find(".given-back.") != std::string::npos;
            if (relative.parent_path() == "Drafts") {
                const auto document = core::parse_json(bytes);
                if (!document.ok() || !document->contains("drafts")) continue;
                for (const auto& [kind, draft] : document->at("drafts").items()) {
                    const std::string summary = draft.value("fields", core::Json::object()).value("summary", "");
                    if (report_named(summary)) add(notes_in(summary));
                }
                continue;
            }
            const auto& account = *m_app->account.recovery_location;
            std::optional<core::Uuid> key;
            const std::string prefix = account.digest + ".given-back.";
            if (name == account.path.filename().string()) {
                key.reset();
            } else if (name.starts_with(prefix) && name.ends_with(".json")) {
                key = core::Uuid::parse(name.substr(prefix.size(), name.size() - prefix.size() - 5));
                if (!key) continue;
            } else {
                continue;
            }
            for (const auto& notes : notes_of_recovery_file(m_data / relative, bytes, key)) add(notes);
        }
        return found;
    }

    bool check() {
        if (!m_faults.empty()) return false;
        const auto found = on_disk();
        // Every card of a given-back report opens a file that is there.
        for (const auto& card : m_app->evidence.given_back) {
            if (!fs::exists(evidence_upload::given_back_path(*m_app->account.recovery_location, card.key))) {
                m_faults.push_back("a given-back card offers a report whose file is gone");
                return false;
            }
        }
        for (const Report& r : m_reports) {
            if (r.state == Report::State::Saved && m_confirmable.contains(r.id)) {
                m_faults.push_back("R" + std::to_string(r.id) + " is saved and still offered to be confirmed again");
                return false;
            }
        }
        for (Report& r : m_reports) {
            if (r.state != Report::State::Typed || !r.homed) continue;
            const auto it = found.find(r.id);
            bool kept = it != found.end() && it->second.contains(r.notes);
            if (m_killed && !kept) {
                // What the step before wrote may be lost with it; nothing
                // older.
                kept = r.notes_before.empty() || (it != found.end() && it->second.contains(r.notes_before));
                if (kept) r.notes = it != found.end() ? *it->second.begin() : r.notes_before;
                if (kept && it == found.end()) r.state = Report::State::Discarded;  // never saved: gone with the kill
            }
            if (!kept) {
                std::string held;
                if (it != found.end())
                    for (const auto& text : it->second) held += " \"" + text + "\"";
                m_faults.push_back("R" + std::to_string(r.id) + " \"" + r.notes +
                                   "\" is nowhere on disk as typed; found" + (held.empty() ? " nothing" : held));
                return false;
            }
        }
        return true;
    }
};

// The sequences found, each a row: what the member and the world did.
struct Found {
    const char* name;
    std::vector<Step> steps;
    std::size_t saved = 0;    // reports saved at the end
    std::size_t waiting = 0;  // reports still to be saved (each checked to be on disk as typed)
};

void PrintTo(const Found& found, std::ostream* os) { *os << found.name; }

class FoundSequences : public ::testing::TestWithParam<Found> {};

TEST_P(FoundSequences, EveryReportKeepsAHomeAndIsSavedOnce) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    Sequence sequence(0, home.path());
    const bool kept = sequence.run(GetParam().steps);
    std::string steps;
    for (const auto& line : sequence.log()) steps += "\n  " + line;
    std::string faults;
    for (const auto& line : sequence.faults()) faults += "\n  " + line;
    EXPECT_TRUE(kept) << faults << "\nafter:" << steps;
    // Set to see what each row did.
    if (std::getenv("OSTREL_SEQUENCE_LOG")) std::printf("%s:%s\n", GetParam().name, steps.c_str());
    EXPECT_EQ(sequence.count(Report::State::Saved), GetParam().saved) << steps;
    EXPECT_EQ(sequence.count(Report::State::Typed), GetParam().waiting) << steps;
}

// A: a report confirmed whose upload stopped at its first clip, parked by
// a restart (its recovery file is then its one way forward); B: another
// cadet training parked beside it.
std::vector<Step> with_a_waiting_and_b_parked(std::vector<Step> then) {
    std::vector<Step> steps = {{Act::NewReport}, {Act::Confirm, 1, 0}, {Act::BackToReview},
                               {Act::Close},     {Act::Restart},       {Act::NewReport, 1},
                               {Act::Close},     {Act::Restart},       {Act::Resume, 0, 1}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FoundSequences,
    ::testing::Values(
        // A report edited after its upload failed, then parked: its recovery
        // file, not the older draft, is what the next start offers.
        Found{"EditedAfterAFailedUploadThenParked",
              {{Act::NewReport}, {Act::Confirm, 1, 0}, {Act::Type}, {Act::OtherKind}, {Act::Type}, {Act::Restart}},
              0,
              1},
        Found{"EditedAfterAFailedUploadThenClosed",
              {{Act::NewReport}, {Act::Confirm, 1, 0}, {Act::Type}, {Act::Close}, {Act::Close}, {Act::Restart}},
              0,
              1},
        // A resumed and refused for good beside B: A back on its form, then
        // Close, B's card, or the cancel and "Keep draft".
        Found{"RefusedResumeThenClose", with_a_waiting_and_b_parked({{Act::Type}, {Act::Close}, {Act::Restart}}), 0, 2},
        Found{"RefusedResumeThenTheDraftsCard",
              with_a_waiting_and_b_parked({{Act::Type}, {Act::CadetCard}, {Act::Type}, {Act::Restart}}), 0, 2},
        Found{"RefusedResumeCancelledThenKeepDraft",
              with_a_waiting_and_b_parked(
                  {{Act::Cancel, 0}, {Act::GivenBackCard, 0, 2}, {Act::CadetCard}, {Act::Close}, {Act::Restart}}),
              0, 1},
        Found{"RefusedResumeCancelledThenKeepThisReport",
              with_a_waiting_and_b_parked(
                  {{Act::Cancel, 1}, {Act::GivenBackCard, 0, 1}, {Act::Restart}, {Act::CadetCard}, {Act::Confirm}}),
              1, 0},
        // Record 501's change, cancelled after a restart or in the same run:
        // back as that record's change, and confirmed it changes record 501.
        Found{"RecordChangeCancelledAfterARestart",
              {{Act::RecordChange},
               {Act::Confirm, 1, 0},
               {Act::Kill, 99},
               {Act::Cancel, 0},
               {Act::Restart},
               {Act::CadetCard},
               {Act::GivenBackCard, 0, 0},
               {Act::Confirm, 0, 0}},
              1,
              0},
        Found{"RecordChangeCancelledInTheSameRun",
              {{Act::RecordChange, 2},
               {Act::Confirm, 2, 0},
               {Act::Type},
               {Act::BackToReview},
               {Act::Cancel, 1},
               {Act::Type},
               {Act::OtherKind},
               {Act::Restart},
               {Act::GivenBackCard, 0, 0},
               {Act::Confirm, 0, 0}},
              1,
              0}),
    [](const ::testing::TestParamInfo<Found>& info) { return std::string(info.param.name); });

// One seed's sequences, each on a data folder of its own.
struct SeedRun {
    std::uint32_t seed;
    int sequences;
    int steps;
};

class ReportHomes : public ::testing::TestWithParam<SeedRun> {};

TEST_P(ReportHomes, EveryReportKeepsAHomeAndIsSavedOnce) {
    const SeedRun run = GetParam();
    // Set to run every sequence and count those that broke a rule, by the
    // first rule each broke (for comparing two builds); else the first one
    // stops the case.
    const bool all = std::getenv("OSTREL_SEQUENCE_ALL") != nullptr;
    std::map<std::string, int> broken;
    for (int n = 0; n < run.sequences; ++n) {
        testing_support::TempDir home;
        setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        const std::uint32_t seed = run.seed * 1000 + static_cast<std::uint32_t>(n);
        Sequence sequence(seed, home.path());
        const bool kept = sequence.run(run.steps);
        if (!kept) {
            std::string steps;
            for (const auto& line : sequence.log()) steps += "\n  " + line;
            std::string faults;
            for (const auto& line : sequence.faults()) faults += "\n  " + line;
            ADD_FAILURE() << "seed " << seed << faults << "\nafter:" << steps;
            if (!all) return;
            std::string rule = sequence.faults().empty() ? "?" : sequence.faults().front();
            if (const auto quote = rule.find('"'); quote != std::string::npos)
                rule = rule.substr(rule.find(' ', quote));
            if (const auto found = rule.find("; found"); found != std::string::npos) rule.resize(found);
            ++broken[rule];
        }
    }
    for (const auto& [rule, count] : broken) std::printf("%d sequences:%s\n", count, rule.c_str());
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, ReportHomes,
                         ::testing::Values(SeedRun{1, 80, 30}, SeedRun{2, 80, 30}, SeedRun{3, 80, 30}),
                         [](const ::testing::TestParamInfo<SeedRun>& info) {
                             return "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
