// Random sequences of what a member and the world do to the reports a
// member typed, over the real shell: its handlers, the workflow state, the
// drafts file and the recovery files in a data folder of their own. The
// steps are drawn from the program's own lists of member actions (the
// shell's `AppAction`, the report editor's messages, the evidence panel's
// actions): `step_for` names, for every one of them, the step that takes it
// or why none touches a report, so an action added to a list does not build
// here until it has one. Beside the member's steps the world's: a restart,
// the program killed between any two of its file changes, the account's
// recovery locks held elsewhere (as the hourly sweep holds them), and the
// panel's answers (saved, refused for good, busy; an upload failing at a
// clip; a cancel answered 204 or 404).
//
// The panel is a stand-in the shell is given for its panel jobs, answering
// them on the test's thread (the development panel is too slow for
// thousands of sequences, and the upload run's FFmpeg step is not what is
// tested here); it keeps the panel's contract, a request resent under its
// key answered with what was saved. The upload run's steps through the
// recovery file are the real ones, with the clip's preparation and upload
// replaced by a copy and a receipt.
//
// After every step: every report typed and not yet saved or discarded by
// the member is on disk with what was typed (its kind's draft, its upload's
// recovery file, or a given-back file offered on a card), or, while a lock
// keeps its file from being written, said unsaved by the program; the panel
// holds at most one record per report, a record's change only on that
// record, and a saved report carries the recordings chosen for it.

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
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/account.h"
#include "app/app_events.h"
#include "app/evidence_picker.h"
#include "app/evidence_submission.h"
#include "app/given_back_reports.h"
#include "app/leaving.h"
#include "app/report_messages.h"
#include "app/run_app.h"
#include "app/workers.h"
#include "core/json.h"
#include "evidence_upload/cancel.h"
#include "evidence_upload/final_request.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/snapshot.h"
#include "media/clip_library.h"
#include "platform/fs.h"
#include "settings/app_data.h"
#include "shell_fixture.h"
#include "testing/temp_dir.h"
#include "ui/app_action.h"
#include "workflow/drafts.h"
#include "workflow/workflow_state.h"

namespace {

namespace fs = std::filesystem;
namespace wm = workflow::workflow_message;
using workflow::ActionType;
using workflow::ReportOperation;
using workflow::WorkflowRequest;

// The panel's records a change is made on, with the clips each holds.
constexpr std::uint64_t kRecord = 501;
constexpr std::pair<std::uint64_t, int> kRecords[] = {{kRecord, 0}, {502, 4}, {503, 5}};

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
    std::map<std::uint64_t, std::string> summaries{
        {kRecord, "Record 501. "}, {502, "Record 502. "}, {503, "Record 503. "}};
    std::map<std::uint64_t, std::vector<int>> creators;
    std::map<int, std::vector<std::uint64_t>> created_by;  // report -> records it created
    std::map<std::string, core::Json> answered;            // idempotency key -> answer
    std::uint64_t next = 1000;
    std::vector<std::string> faults;  // what went against the rules, for the failure message

    core::Json record_json(std::uint64_t n) const {
        core::Json clips = core::Json::array();
        for (const auto& [number, held] : kRecords)
            for (int i = 0; number == n && i < held; ++i)
                clips.push_back("panel-" + std::to_string(n) + "-" + std::to_string(i));
        return {{"training",
                 {{"id", n},
                  {"status", "SUBMITTED"},
                  {"trainerRegimentId", 11},
                  {"cadetName", "Cadet Rook"},
                  {"cadetUserId", 2001},
                  {"swrpExperience", "NO"},
                  {"summary", summaries.at(n)},
                  {"checklist", {{"uniform", "1"}, {"rules_quiz", "1"}}},
                  {"companionClipIds", clips},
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
enum class Final { Saved, RefusedForGood, Busy };

struct Report {
    int id = 0;
    std::optional<std::uint64_t> record;  // a change of this record, else a new record
    std::size_t recordings = 0;           // of this PC, chosen for it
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
// the clips, the upload's and the final request's outcome, the cancel's
// answer, the card and the answer to "Keep which?", or the file change a
// kill falls after (each act says which).
enum class Act {
    NewReport,     // a: the clips (a % 8 == 7: none; else a % 3 == 2: both, else one)
    RecordChange,  // a record's "Save training changes"; a: the clips; b: the record (501, 502, 503)
    Type,          // a: into the notes, or a check first, or a step first
    Close,         // a: the form closed, or the start sheet shown
    OtherKind,     // a promotion
    CadetCard,     // the cadet training's card (its draft, or a new form)
    Review,        // the review sheet opened, not confirmed
    Confirm,       // a: the upload (0 completes, 1 fails at its first clip, 2 after it); b: the final (0 saved, 1
                   // refused, 2 busy)
    Retry,         // the retry sheet's Retry; b: the final, as for Confirm
    RetryUpload,   // the failed upload card's Retry; a, b: as for Confirm
    Resume,        // "Resume report upload"; a, b: as for Confirm
    Cancel,        // a: the panel's answer to the batch's DELETE (0: 204, 1: 404)
    BackToReview,
    GivenBackCard,  // a: the card; b: the answer if asked (0 Cancel, 1 "Keep this report", 2 "Keep draft")
    SignOutIn,
    Restart,   // closing the window, then starting again
    Kill,      // a: after which file change of the step before (its count: after all of them)
    LockHeld,  // the account's recovery locks held elsewhere through the next two steps, then let go
};

constexpr Act kActs[] = {Act::NewReport, Act::RecordChange, Act::Type,         Act::Close,         Act::OtherKind,
                         Act::CadetCard, Act::Review,       Act::Confirm,      Act::Retry,         Act::RetryUpload,
                         Act::Resume,    Act::Cancel,       Act::BackToReview, Act::GivenBackCard, Act::SignOutIn,
                         Act::Restart,   Act::Kill,         Act::LockHeld};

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
        case Act::Review:
            return "Review";
        case Act::Confirm:
            return "Confirm";
        case Act::Retry:
            return "Retry";
        case Act::RetryUpload:
            return "RetryUpload";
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
        case Act::LockHeld:
            return "LockHeld";
    }
    return "?";
}

// ---- the program's member actions, each with its step ----------------------

// The step that takes a member action, or why none does: it touches no
// report (recording, settings, the window), or the sequences never reach
// where it is offered.
struct Walked {
    Act act;
    Act also = act;  // another step that takes it too
};
struct Untouched {
    const char* why;
};
using StepFor = std::variant<Walked, Untouched>;

template <class T>
using Of = std::type_identity<T>;

namespace aa = ui::app_action;
namespace ea = evidence::evidence_action;

// The report editor's messages.
constexpr StepFor step_for(Of<wm::ChooseActionType>) { return Walked{Act::CadetCard, Act::OtherKind}; }
constexpr StepFor step_for(Of<wm::ShowStart>) { return Walked{Act::Close}; }
constexpr StepFor step_for(Of<wm::CloseSheet>) { return Walked{Act::Close}; }
constexpr StepFor step_for(Of<wm::GoToStep>) { return Walked{Act::Type}; }
constexpr StepFor step_for(Of<wm::ChangeMember>) {
    return Untouched{"the member search: the sequences type the cadet's name and number"};
}
constexpr StepFor step_for(Of<wm::PickSearchResult>) { return Untouched{"the member search, as ChangeMember"}; }
constexpr StepFor step_for(Of<wm::ToggleSection>) { return Untouched{"folds a section of the form; no field changes"}; }
constexpr StepFor step_for(Of<wm::FocusField>) { return Walked{Act::Type}; }
constexpr StepFor step_for(Of<wm::OpenChoices>) { return Walked{Act::Confirm}; }
constexpr StepFor step_for(Of<wm::PickChoice>) { return Walked{Act::Confirm}; }
constexpr StepFor step_for(Of<wm::ToggleCheck>) { return Walked{Act::Type}; }
constexpr StepFor step_for(Of<wm::SearchMembers>) { return Untouched{"the member search, as ChangeMember"}; }
constexpr StepFor step_for(Of<wm::RecheckRoute>) { return Untouched{"asks the panel again for a personnel route"}; }
constexpr StepFor step_for(Of<wm::OpenRecordNumber>) { return Walked{Act::RecordChange}; }
constexpr StepFor step_for(Of<wm::ShowOpenRecord>) { return Walked{Act::RecordChange}; }
constexpr StepFor step_for(Of<wm::ChooseOperation>) { return Walked{Act::RecordChange}; }
constexpr StepFor step_for(Of<wm::ReviewOperation>) { return Walked{Act::Review, Act::Confirm}; }
constexpr StepFor step_for(Of<wm::ConfirmOperation>) { return Walked{Act::Confirm}; }
constexpr StepFor step_for(Of<wm::RetryLastRequest>) { return Walked{Act::Retry}; }
constexpr StepFor step_for(Of<wm::ChoosePngSignature>) {
    return Untouched{"a file dialog; the signature is picked from the saved ones (Confirm)"};
}
constexpr StepFor step_for(Of<wm::ClearFocus>) { return Walked{Act::Type}; }

// The evidence picker's and upload card's actions.
constexpr StepFor step_for(Of<ea::OpenPicker>) { return Walked{Act::NewReport}; }
constexpr StepFor step_for(Of<ea::CancelPicker>) { return Untouched{"leaves the selection as it was"}; }
constexpr StepFor step_for(Of<ea::UseSelection>) { return Walked{Act::NewReport}; }
constexpr StepFor step_for(Of<ea::OpenLibraryClip>) { return Untouched{"plays a clip"}; }
constexpr StepFor step_for(Of<ea::ToggleClip>) { return Walked{Act::NewReport}; }
constexpr StepFor step_for(Of<ea::ChangePage>) { return Untouched{"pages the picker's list"}; }
constexpr StepFor step_for(Of<ea::SeekTo>) { return Untouched{"the trim editor's playback"}; }
constexpr StepFor step_for(Of<ea::SetTrimIn>) { return Untouched{"a clip's trim, not a report"}; }
constexpr StepFor step_for(Of<ea::SetTrimOut>) { return Untouched{"a clip's trim, not a report"}; }
constexpr StepFor step_for(Of<ea::ResetTrim>) { return Untouched{"a clip's trim, not a report"}; }
constexpr StepFor step_for(Of<ea::UseSelectionAndBrowse>) { return Walked{Act::NewReport}; }
constexpr StepFor step_for(Of<ea::PlayClip>) { return Untouched{"plays a clip"}; }
constexpr StepFor step_for(Of<ea::RetryUpload>) { return Walked{Act::RetryUpload}; }
constexpr StepFor step_for(Of<ea::BackToReview>) { return Walked{Act::BackToReview}; }

// The shell's actions; the editor's and the picker's travel in two of them.
constexpr StepFor step_for(Of<aa::SignIn>) { return Walked{Act::SignOutIn}; }
constexpr StepFor step_for(Of<aa::CancelSignIn>) { return Untouched{"no report is open while signing in"}; }
constexpr StepFor step_for(Of<aa::SignOut>) { return Walked{Act::SignOutIn}; }
constexpr StepFor step_for(Of<aa::OpenProfile>) { return Untouched{"opens the browser"}; }
constexpr StepFor step_for(Of<aa::OpenRedirect>) { return Untouched{"opens the browser"}; }
constexpr StepFor step_for(Of<aa::ManageSessions>) { return Untouched{"opens the browser"}; }
constexpr StepFor step_for(Of<aa::ToggleRecording>) { return Untouched{"recording"}; }
constexpr StepFor step_for(Of<aa::MarkMoment>) { return Untouched{"recording"}; }
constexpr StepFor step_for(Of<aa::ToggleTrainerHud>) { return Untouched{"the overlay"}; }
constexpr StepFor step_for(Of<aa::SaveReplay>) { return Untouched{"recording"}; }
constexpr StepFor step_for(Of<aa::ToggleOverlay>) { return Untouched{"the overlay"}; }
constexpr StepFor step_for(Of<aa::OpenClipsFolder>) { return Untouched{"opens the file manager"}; }
constexpr StepFor step_for(Of<aa::RefreshRecordings>) { return Untouched{"the clip lists"}; }
constexpr StepFor step_for(Of<aa::OpenLocalClip>) { return Untouched{"plays a clip"}; }
constexpr StepFor step_for(Of<aa::DiscardLocalClip>) {
    return Untouched{"a clip chosen for a report is kept with the report's upload, not the library"};
}
constexpr StepFor step_for(Of<aa::SavePanelClip>) { return Untouched{"a download"}; }
constexpr StepFor step_for(Of<aa::PreviewPanelClip>) { return Untouched{"a download"}; }
constexpr StepFor step_for(Of<aa::Workflow>) { return Walked{Act::Type}; }
constexpr StepFor step_for(Of<aa::Evidence>) { return Walked{Act::NewReport}; }
constexpr StepFor step_for(Of<aa::RecordsView>) { return Untouched{"the records list"}; }
constexpr StepFor step_for(Of<aa::OpenTrainingGuide>) { return Untouched{"opens the browser"}; }
constexpr StepFor step_for(Of<aa::OpenRecordOnPanel>) { return Untouched{"opens the browser"}; }
constexpr StepFor step_for(Of<aa::OpenSignaturePad>) {
    return Untouched{"draws a signature; the signature is picked from the saved ones (Confirm)"};
}
constexpr StepFor step_for(Of<aa::Review>) { return Untouched{"a training review, not a report"}; }
constexpr StepFor step_for(Of<aa::CancelUnsubmittedUpload>) { return Walked{Act::Cancel}; }
constexpr StepFor step_for(Of<aa::ResumeGivenBackReport>) { return Walked{Act::GivenBackCard}; }
constexpr StepFor step_for(Of<aa::KeepGivenBackReport>) { return Walked{Act::GivenBackCard}; }
constexpr StepFor step_for(Of<aa::DiscardGivenBackReport>) {
    return Untouched{"offered only for a given-back file that does not load; every write here is whole"};
}
constexpr StepFor step_for(Of<aa::ReloadTrainingAccess>) { return Untouched{"the access look-ups"}; }
constexpr StepFor step_for(Of<aa::LeaveUnsaved>) { return Walked{Act::Restart}; }
constexpr StepFor step_for(Of<aa::ShowPage>) { return Untouched{"the report stays on its form"}; }
constexpr StepFor step_for(Of<aa::ToggleCommandPalette>) { return Untouched{"the palette's entries are the actions"}; }
constexpr StepFor step_for(Of<aa::CloseCommandPalette>) { return Untouched{"the palette's entries are the actions"}; }
constexpr StepFor step_for(Of<aa::ResumeReportUpload>) { return Walked{Act::Resume}; }
constexpr StepFor step_for(Of<aa::FindUnsubmittedUpload>) { return Walked{Act::Cancel}; }
constexpr StepFor step_for(Of<aa::ToggleWorkspace>) { return Untouched{"the in-game workspace"}; }
constexpr StepFor step_for(Of<aa::CheckForUpdates>) { return Untouched{"updates"}; }
constexpr StepFor step_for(Of<aa::DownloadUpdate>) { return Untouched{"updates"}; }
constexpr StepFor step_for(Of<aa::DismissUpdate>) { return Untouched{"updates"}; }
constexpr StepFor step_for(Of<aa::MinimizeWindow>) { return Untouched{"the window"}; }
constexpr StepFor step_for(Of<aa::ToggleMaximize>) { return Untouched{"the window"}; }
constexpr StepFor step_for(Of<aa::CloseWindow>) { return Walked{Act::Restart}; }
constexpr StepFor step_for(Of<aa::ChangeSetting>) { return Untouched{"settings"}; }
constexpr StepFor step_for(Of<aa::StepOverlayOpacity>) { return Untouched{"settings"}; }
constexpr StepFor step_for(Of<aa::Studio>) { return Untouched{"the recording studio"}; }

// Every alternative of a list, each through its own `step_for` (no
// overload takes an alternative it does not name).
template <class List, std::size_t... I>
std::vector<StepFor> steps_of(std::index_sequence<I...>) {
    return {step_for(Of<std::variant_alternative_t<I, List>>{})...};
}
template <class List>
std::vector<StepFor> steps_of() {
    return steps_of<List>(std::make_index_sequence<std::variant_size_v<List>>{});
}

// The member actions of the three lists, 80 in all: 32 are walked, by 16
// member steps; 48 touch no report. With the world's two (Kill, LockHeld)
// the alphabet has 18 steps.
std::vector<StepFor> member_actions() {
    std::vector<StepFor> all = steps_of<ui::AppActionAlternatives>();
    for (auto list : {steps_of<workflow::WorkflowMessage>(), steps_of<ui::EvidenceAction>()})
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

// A panel job as the shell handed it to the stand-in panel.
struct HeldJob {
    app::PanelJobKind kind = app::PanelJobKind::Workflow;
    std::optional<WorkflowRequest> request;
    std::optional<evidence_upload::EvidenceUploadJob> upload;
    std::optional<evidence_upload::CancellableUpload> cancel;
};

// Where the shell's panel jobs go: kept until the sequence answers them.
class HeldJobs final : public app::PanelJobs {
  public:
    void run(app::App& /*app*/, app::PanelJobKind kind, std::function<void(app::AppProxy)> /*body*/) override {
        jobs.push_back({kind, {}, {}, {}});
    }
    void send(app::App& /*app*/, WorkflowRequest request) override {
        jobs.push_back({app::PanelJobKind::Workflow, std::move(request), {}, {}});
    }
    void upload(app::App& /*app*/, evidence_upload::EvidenceUploadJob job) override {
        jobs.push_back({app::PanelJobKind::EvidenceUpload, {}, std::move(job), {}});
    }
    void cancel_upload(app::App& /*app*/, evidence_upload::CancellableUpload expected) override {
        jobs.push_back({app::PanelJobKind::UploadCancel, {}, {}, expected});
    }

    std::deque<HeldJob> jobs;
};

class Sequence {
  public:
    Sequence(std::uint32_t seed, fs::path data_home) : m_random(seed), m_home(std::move(data_home)) {
        m_data = *settings::app_data_dir();
        start_app();
    }

    // Runs `steps` random steps; false (with the log) once a rule is broken.
    bool run(int steps) {
        for (int i = 0; i < steps; ++i) {
            step(random_step());
            if (!check()) return false;
            let_go_of_locks();
            if (!check()) return false;
        }
        return true;
    }

    // Runs these steps.
    bool run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            step(s);
            if (!check()) return false;
            let_go_of_locks();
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
    HeldJobs m_jobs;  // outlives the App it is given to
    std::unique_ptr<app::App> m_app;
    // The account's recovery locks, held elsewhere for one step.
    std::optional<evidence_upload::RecoveryLocks> m_locks;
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
    int m_locks_for = 0;    // steps the locks stay held, this one counted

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
        m_app = app::build_app(shell_fixture::shared_loop().create_proxy(), app::load_startup_files(), m_jobs);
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
        m_jobs.jobs.clear();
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
        while (!m_jobs.jobs.empty()) {
            HeldJob job = std::move(m_jobs.jobs.front());
            m_jobs.jobs.pop_front();
            answer(std::move(job));
        }
    }

    void answer(HeldJob job) {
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
        } else if (job.kind == app::PanelJobKind::SignOut) {
            app::apply_panel_result(app, app::PanelResult{app::PanelResult::SignedOut{}});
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
            // A request resent under its key gets what was saved, whatever
            // the panel would answer a new one.
            if (const auto it = m_panel.answered.find(mutation->key.hyphenated()); it != m_panel.answered.end())
                return it->second;
            if (m_final != Final::Saved) {
                api::ApiError refused;
                refused.status = m_final == Final::Busy ? 503 : 422;
                refused.message =
                    m_final == Final::Busy ? "The panel is busy. Try again." : "The panel refused the report.";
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
        std::size_t uploaded = 0;
        for (const auto& id : body.value("companionClipIds", core::Json::array()))
            if (id.is_string() && id.get<std::string>().starts_with("staged-")) ++uploaded;
        if (const auto id = report_named(body.value("summary", ""))) {
            for (Report& r : m_reports) {
                if (r.id != *id) continue;
                if (r.state == Report::State::Typed && uploaded < r.recordings)
                    m_faults.push_back("R" + std::to_string(r.id) + " saved with " + std::to_string(uploaded) +
                                       " of its " + std::to_string(r.recordings) + " recordings");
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

    // One clip of this PC or both; now and then none.
    std::vector<evidence::Selection> evidence_of(int choice) const {
        if (choice % 8 == 7) return {};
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
        choose_recordings(r, step.a);
        r.homed = true;
        note("new report R" + std::to_string(r.id));
        m_reports.push_back(r);
    }

    // The recordings chosen for the report on its form. The picker opens
    // once a scan of the clips folder has answered through the shell's loop,
    // which this test does not run: the selection is set as its
    // UseSelection sets it.
    void choose_recordings(Report& r, int choice) {
        editor().local_evidence = evidence_of(choice);
        r.recordings = editor().local_evidence.size();
        m_app->account.draft_dirty = true;
    }

    // A record's "Save training changes", typed and with a clip.
    void start_record_change(const Step& step) {
        const std::uint64_t record = kRecords[static_cast<std::size_t>(step.b) % std::size(kRecords)].first;
        message(wm::ShowOpenRecord{true});
        message(wm::OpenRecordNumber{true, record});
        message(wm::ChooseOperation{ReportOperation::Update});
        // Its form open for the change: a request waiting for its retry, or
        // another report that holds the screen, keeps it from opening.
        if (editor().record_operation != ReportOperation::Update || editor().record_number != record ||
            !editor().sheet.is<workflow::WorkflowSheet::Form>()) {
            note("record " + std::to_string(record) + " did not open for a change");
            return;
        }
        Report r;
        r.id = m_next_report++;
        r.record = record;
        // The record's notes are replaced by this change's (erased first, as
        // a member would), so that each change names only itself.
        editor().focus = "summary";
        while (!workflow::field_text(editor(), "summary").empty()) (void)workflow::backspace_focused_field(editor());
        r.notes = "R" + std::to_string(r.id) + ".";
        type("summary", r.notes);
        choose_recordings(r, step.a);
        note("record " + std::to_string(record) + " change R" + std::to_string(r.id));
        m_reports.push_back(r);
    }

    // Into the notes; first a check ticked, or another step of the form
    // gone to and back.
    void type_more(const Step& step) {
        Report* r = open_report();
        if (!r || r->state != Report::State::Typed) return;
        if (!editor().sheet.is<workflow::WorkflowSheet::Form>()) return;
        if (step.a % 4 == 1 && !r->record) message(wm::ToggleCheck{"check.uniform"});
        if (step.a % 4 == 2) {
            message(wm::GoToStep{2});
            message(wm::GoToStep{1});
        }
        if (step.a % 4 == 3) message(wm::ClearFocus{});
        const std::string letter(1, static_cast<char>('a' + r->notes.size() % 26));
        type("summary", letter);
        r->notes += letter;
        note("typed into R" + std::to_string(r->id));
    }

    // The review sheet of the open report, ready for its confirm.
    Report* review() {
        Report* r = open_report();
        if (!r) return nullptr;
        if (editor().sheet.is<workflow::WorkflowSheet::Operation>()) return r;
        if (!editor().sheet.is<workflow::WorkflowSheet::Form>()) return nullptr;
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
            return nullptr;
        }
        return r;
    }

    void open_review() {
        if (Report* r = review()) note("review R" + std::to_string(r->id) + ", not confirmed");
    }

    // The panel's answers to what the step sends: the upload's, the final
    // request's.
    void answers(const Step& step) {
        m_upload = static_cast<Upload>(step.a % 3);
        m_final = static_cast<Final>(step.b % 3);
    }
    std::string answers_text() const {
        return "upload " + std::to_string(static_cast<int>(m_upload)) + ", final " +
               (m_final == Final::Saved  ? "saved"
                : m_final == Final::Busy ? "busy"
                                         : "refused");
    }

    void confirm(const Step& step) {
        Report* r = review();
        if (!r) return;
        answers(step);
        note("confirm R" + std::to_string(r->id) + " (" + answers_text() + ")");
        message(wm::ConfirmOperation{});
        if (m_app->report_editor.report_key || r->state != Report::State::Typed) r->homed = true;
    }

    // The retry sheet's Retry: the same request, under its key.
    void retry(const Step& step) {
        if (!editor().sheet.is<workflow::WorkflowSheet::RetryRequest>()) return;
        answers(step);
        note("retry the request (" + answers_text() + ")");
        message(wm::RetryLastRequest{});
    }

    // The failed upload card's Retry.
    void retry_upload(const Step& step) {
        if (!m_app->account.recovery_location || m_app->traffic.panel_job) return;
        answers(step);
        note("retry the upload (" + answers_text() + ")");
        app::handle_evidence_action(*m_app, ea::RetryUpload{});
        answer_jobs();
    }

    void resume(const Step& step) {
        if (!m_app->account.recovery_location) return;
        answers(step);
        note("resume the upload (" + answers_text() + ")");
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

    // Closing the window, or signing out, writes the member's work first;
    // while a write fails the program waits, saying so, and the member
    // chooses "Retry" once the locks are let go.
    void leave(app::Leaving leaving) {
        if (app::saved_before_leaving(*m_app, leaving, [](app::App&, platform::ActiveEventLoop&) {})) return;
        if (!m_locks) {
            m_faults.push_back("leaving waits for a write no lock keeps from happening");
            return;
        }
        note("waited: " + app::unsaved_work_text(*m_app, leaving) + "; the locks let go, Retry");
        m_locks.reset();
        tick();
        if (app::work_unsaved(*m_app, leaving)) m_faults.push_back("still unsaved once the locks were let go");
        m_app->shutdown.leaving.reset();
    }

    void restart() {
        note("restart");
        tick();
        leave(app::Leaving::Quit);
        m_app.reset();
        start_app();
    }

    void sign_out_and_in() {
        note("sign out and in");
        leave(app::Leaving::SignOut);
        app::sign_out_locally(*m_app);
        answer_jobs();
        sign_in();
    }

    // The account's recovery locks, held by another holder (as the hourly
    // sweep holds them) through the two steps that follow.
    void hold_locks() {
        if (m_locks || !m_app->account.recovery_location) return;
        auto held = evidence_upload::open_recovery_locks(m_app->account.recovery_location->path);
        if (!held.ok()) return;
        note("the recovery locks held elsewhere");
        m_locks.emplace(std::move(held).value());
        m_locks_for = 3;  // this step and the two that follow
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
        m_locks.reset();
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
            {Act::NewReport, 11},   {Act::RecordChange, 4},  {Act::Type, 15},     {Act::Close, 7},
            {Act::OtherKind, 4},    {Act::CadetCard, 7},     {Act::Review, 4},    {Act::Confirm, 10},
            {Act::Retry, 3},        {Act::RetryUpload, 2},   {Act::Resume, 5},    {Act::Cancel, 5},
            {Act::BackToReview, 3}, {Act::GivenBackCard, 6}, {Act::SignOutIn, 3}, {Act::Restart, 4},
            {Act::Kill, 5},         {Act::LockHeld, 2},
        };
        static_assert(std::size(weights) == std::size(kActs), "every step is drawn");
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
        if (act == Act::Confirm || act == Act::Resume || act == Act::Retry || act == Act::RetryUpload)
            step.b = chance(20) ? 1 : chance(12) ? 2 : 0;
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
                type_more(step);
                break;
            case Act::Close:
                if (step.a % 2 == 0) {
                    message(wm::CloseSheet{});
                } else {
                    message(wm::ShowStart{});
                }
                break;
            case Act::OtherKind:
                message(wm::ChooseActionType{ActionType::Promotion});
                break;
            case Act::CadetCard:
                message(wm::ChooseActionType{ActionType::CadetTraining});
                break;
            case Act::Review:
                open_review();
                break;
            case Act::Confirm:
                confirm(step);
                break;
            case Act::Retry:
                retry(step);
                break;
            case Act::RetryUpload:
                retry_upload(step);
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
            case Act::LockHeld:
                hold_locks();
                break;
        }
        if (m_app) tick();
        platform::set_file_change_observer({});
    }

    // Let go after the step that followed their taking; the tick that
    // follows writes what waited for them.
    void let_go_of_locks() {
        if (!m_locks || --m_locks_for > 0) return;
        m_locks.reset();
        note("the recovery locks let go");
        if (m_app) tick();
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
            // While the locks keep its file from being written, the program
            // holds it and says so; once they are let go, it is written.
            if (!kept && m_locks && !m_app->evidence.unsaved_reports.empty() &&
                m_app->status_line.text == app::kReportNotSavedText)
                kept = true;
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

// A, two clips, confirmed and stopped at its first clip, parked by a
// restart; then B, a new cadet training, typed and reviewed, not confirmed.
std::vector<Step> a_waiting_b_on_review(std::vector<Step> then) {
    std::vector<Step> steps = {{Act::NewReport, 2}, {Act::Confirm, 1, 0}, {Act::BackToReview}, {Act::Close},
                               {Act::Restart},      {Act::NewReport, 0},  {Act::Review}};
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
        // A report is known by its key. A (two clips), confirmed and
        // stopped at its first clip, resumed after a restart while B, a new
        // cadet training, is on its review sheet unconfirmed: B is parked
        // as its kind's draft before A takes the form; A saved, refused, or
        // busy and then retried, each under A's own key.
        Found{"ResumeBesideAReportOnItsReviewSaved", a_waiting_b_on_review({{Act::Resume, 0, 0}, {Act::Restart}}), 1,
              1},
        Found{"ResumeBesideAReportOnItsReviewBusyThenRetried",
              a_waiting_b_on_review({{Act::Resume, 0, 2}, {Act::Retry, 0, 0}, {Act::Restart}}), 1, 1},
        Found{"ResumeBesideAReportOnItsReviewRefused", a_waiting_b_on_review({{Act::Resume, 0, 1}, {Act::Restart}}), 0,
              2},
        // The same with two changes of record 501: B, never confirmed, has
        // no home but its form, and stays there while A waits; B confirmed
        // and saved, A resumed and saved, each on record 501.
        Found{"ResumeBesideAChangeOfTheSameRecord",
              {{Act::RecordChange, 2},
               {Act::Confirm, 1, 0},
               {Act::BackToReview},
               {Act::Close},
               {Act::Restart},
               {Act::RecordChange, 7},
               {Act::Review},
               {Act::Resume, 0, 0},
               {Act::BackToReview},
               {Act::Confirm, 0, 0},
               {Act::Resume, 0, 0}},
              2,
              0},
        // A record's change given back to its own file, opened from its card
        // and typed into while the recovery locks are held elsewhere; the
        // member closes the window, or signs out: the edit reaches the file,
        // and confirmed later the change is saved once.
        Found{"GivenBackChangeEditedThenClosedWhileLocked",
              {{Act::RecordChange, 1},
               {Act::Confirm, 1, 0},
               {Act::BackToReview},
               {Act::Cancel, 0},
               {Act::Restart},
               {Act::GivenBackCard, 0, 0},
               {Act::LockHeld},
               {Act::Type},
               {Act::Restart},
               {Act::GivenBackCard, 0, 0},
               {Act::Confirm, 0, 0}},
              1,
              0},
        Found{"GivenBackChangeEditedThenSignedOutWhileLocked",
              {{Act::RecordChange, 1},
               {Act::Confirm, 1, 0},
               {Act::BackToReview},
               {Act::Cancel, 0},
               {Act::Restart},
               {Act::GivenBackCard, 0, 0},
               {Act::LockHeld},
               {Act::Type},
               {Act::SignOutIn},
               {Act::GivenBackCard, 0, 0},
               {Act::Confirm, 0, 0}},
              1,
              0},
        // A change of a record holding five (or four) clips of its own, with
        // two recordings of this PC, killed after its first clip was staged,
        // cancelled after the restart and confirmed again from its card:
        // both recordings reach the panel with it, and its file goes.
        Found{"GivenBackChangeOfARecordWithFiveClips",
              {{Act::RecordChange, 2, 2},
               {Act::Confirm, 2, 0},
               {Act::Kill, 99},
               {Act::Cancel, 0},
               {Act::GivenBackCard, 0, 0},
               {Act::Confirm, 0, 0}},
              1,
              0},
        Found{"GivenBackChangeOfARecordWithFourClips",
              {{Act::RecordChange, 2, 1},
               {Act::Confirm, 2, 0},
               {Act::Kill, 99},
               {Act::Cancel, 0},
               {Act::GivenBackCard, 0, 0},
               {Act::Confirm, 0, 0}},
              1,
              0},
        // Sequences of seeds 8, 14, 17, 18 and 21 that once broke a rule, as
        // they ran then (a report's clips as they were chosen then). Four
        // were the program's: a resume during a failed upload took over the
        // report on the form, which then had no home (8, 21) or lost what
        // was typed after it (17, 18). One was this test's: its panel
        // refused a request resent under a key it had saved (14), where a
        // panel keeping its contract answers with the record it saved.
        Found{
            "Seed8TypedReportResumedOver",
            {{Act::Confirm, 0, 0},        {Act::Close, 0, 2},         {Act::Close, 0, 3},     {Act::Confirm, 4, 1},
             {Act::Resume, 1, 0},         {Act::NewReport, 4, 0},     {Act::Type, 0, 3},      {Act::Kill, 10, 0},
             {Act::CadetCard, 13, 1},     {Act::GivenBackCard, 7, 1}, {Act::Confirm, 13, 0},  {Act::RecordChange, 0, 0},
             {Act::Restart, 11, 1},       {Act::Type, 0, 0},          {Act::Close, 0, 2},     {Act::Type, 0, 1},
             {Act::OtherKind, 13, 2},     {Act::Restart, 2, 2},       {Act::Type, 0, 3},      {Act::NewReport, 0, 2},
             {Act::BackToReview, 6, 2},   {Act::NewReport, 2, 1},     {Act::Close, 0, 2},     {Act::Type, 0, 0},
             {Act::GivenBackCard, 11, 0}, {Act::NewReport, 14, 3},    {Act::CadetCard, 7, 2}, {Act::Confirm, 1, 0},
             {Act::Type, 0, 2},           {Act::Resume, 14, 0}},
            1,
            2},
        Found{"Seed14SavedChangeResentAfterAKill",
              {{Act::NewReport, 3, 0},
               {Act::Confirm, 14, 0},
               {Act::Type, 0, 2},
               {Act::Type, 0, 0},
               {Act::Close, 0, 1},
               {Act::NewReport, 0, 0},
               {Act::Type, 0, 3},
               {Act::Type, 0, 2},
               {Act::CadetCard, 6, 2},
               {Act::Cancel, 10, 0},
               {Act::RecordChange, 13, 0},
               {Act::Confirm, 12, 0},
               {Act::Kill, 12, 1},
               {Act::Type, 0, 3},
               {Act::Resume, 8, 1},
               {Act::RecordChange, 11, 0}},
              2,
              2},
        Found{"Seed17TypedAfterARefusedResume",
              {{Act::NewReport, 10, 1},    {Act::Confirm, 9, 0},       {Act::Confirm, 6, 0},
               {Act::Restart, 12, 3},      {Act::OtherKind, 7, 1},     {Act::CadetCard, 9, 2},
               {Act::CadetCard, 6, 2},     {Act::CadetCard, 12, 2},    {Act::BackToReview, 4, 2},
               {Act::Kill, 3, 1},          {Act::OtherKind, 14, 2},    {Act::NewReport, 6, 0},
               {Act::Type, 0, 1},          {Act::GivenBackCard, 7, 1}, {Act::NewReport, 0, 1},
               {Act::Confirm, 6, 1},       {Act::Close, 0, 1},         {Act::Type, 0, 1},
               {Act::Close, 0, 1},         {Act::RecordChange, 3, 0},  {Act::CadetCard, 10, 2},
               {Act::Cancel, 5, 0},        {Act::GivenBackCard, 6, 2}, {Act::BackToReview, 7, 2},
               {Act::Confirm, 13, 0},      {Act::Type, 0, 1},          {Act::NewReport, 13, 1},
               {Act::GivenBackCard, 3, 3}, {Act::Resume, 15, 1},       {Act::Type, 0, 2}},
              1,
              2},
        Found{
            "Seed18TypedAfterARefusedResume",
            {{Act::BackToReview, 13, 2}, {Act::Cancel, 14, 2},    {Act::OtherKind, 1, 3},    {Act::SignOutIn, 3, 3},
             {Act::OtherKind, 12, 1},    {Act::Type, 0, 0},       {Act::RecordChange, 2, 0}, {Act::RecordChange, 10, 0},
             {Act::Close, 0, 2},         {Act::Resume, 15, 0},    {Act::Cancel, 4, 2},       {Act::NewReport, 10, 2},
             {Act::RecordChange, 4, 0},  {Act::Close, 0, 1},      {Act::Type, 0, 0},         {Act::CadetCard, 14, 3},
             {Act::BackToReview, 7, 3},  {Act::CadetCard, 11, 1}, {Act::Resume, 9, 1},       {Act::Confirm, 7, 0},
             {Act::NewReport, 4, 3},     {Act::Confirm, 0, 0},    {Act::Close, 0, 1},        {Act::Resume, 2, 1},
             {Act::Type, 0, 2}},
            0,
            4},
        Found{"Seed21ResumedDuringAFailedUpload",
              {{Act::CadetCard, 10, 2},   {Act::Type, 0, 0},           {Act::NewReport, 10, 3},
               {Act::Kill, 1, 1},         {Act::Kill, 1, 0},           {Act::Cancel, 6, 3},
               {Act::Confirm, 10, 0},     {Act::GivenBackCard, 12, 1}, {Act::Resume, 9, 0},
               {Act::BackToReview, 0, 0}, {Act::Confirm, 13, 0},       {Act::Kill, 2, 1},
               {Act::CadetCard, 12, 0},   {Act::Type, 0, 1},           {Act::GivenBackCard, 1, 0},
               {Act::Confirm, 1, 0},      {Act::Confirm, 8, 0},        {Act::Type, 0, 3},
               {Act::Kill, 12, 1},        {Act::Type, 0, 1},           {Act::Close, 0, 0},
               {Act::Type, 0, 2},         {Act::NewReport, 4, 3},      {Act::Type, 0, 3},
               {Act::Confirm, 10, 1},     {Act::Resume, 12, 0}},
              1,
              1},
        // A new report without recordings, confirmed straight to the panel:
        // its draft stays its home until the panel's answer says it is
        // saved; answered 503 it waits for the retry there, and killed
        // before the answer it is offered as its draft at the next start.
        Found{"ConfirmedAndAnswered503", {{Act::NewReport, 7, 0}, {Act::Confirm, 0, 2}}, 0, 1},
        Found{"ConfirmedAnswered503ThenRetried",
              {{Act::NewReport, 7, 0}, {Act::Confirm, 0, 2}, {Act::Retry, 0, 0}},
              1,
              0},
        Found{"ConfirmedAndKilledBeforeTheAnswer",
              {{Act::NewReport, 15, 2}, {Act::Confirm, 0, 0}, {Act::Kill, 0, 1}},
              0,
              1},
        // A record's change confirmed while the account's recovery locks
        // are held elsewhere: its upload cannot begin its file, so the
        // confirm is withdrawn and the change stays on its review sheet;
        // confirmed again, once the locks are let go, it is saved once.
        Found{"ChangeConfirmedWhileTheLocksAreHeld",
              {{Act::RecordChange, 0, 0}, {Act::LockHeld}, {Act::Confirm, 1, 0}},
              0,
              1},
        Found{"ChangeConfirmedWhileLockedThenAgain",
              {{Act::RecordChange, 0, 0},
               {Act::LockHeld},
               {Act::Confirm, 1, 0},
               {Act::Confirm, 1, 0},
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

std::string seed_name(const ::testing::TestParamInfo<SeedRun>& info) {
    return "Seed" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, ReportHomes,
                         ::testing::Values(SeedRun{1, 80, 30}, SeedRun{2, 80, 30}, SeedRun{3, 80, 30}), seed_name);

// Seeds 4 to 33, and 24 drawn once at random.
std::vector<SeedRun> more_seeds() {
    std::vector<SeedRun> runs;
    for (std::uint32_t seed = 4; seed <= 33; ++seed) runs.push_back({seed, 80, 30});
    for (const std::uint32_t seed : {9032u,    271040u,  452486u,  484225u,  682452u,  1054702u, 1061989u, 1218395u,
                                     1247803u, 1433039u, 1570823u, 1675739u, 1772045u, 1838960u, 2033035u, 2280509u,
                                     2973172u, 3117292u, 3342540u, 3359616u, 3410519u, 3416217u, 4144318u, 4175578u})
        runs.push_back({seed, 80, 30});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(MoreSeeds, ReportHomes, ::testing::ValuesIn(more_seeds()), seed_name);

// Every member action of the program's lists has its step or the reason it
// has none, and every member step of the alphabet takes one.
TEST(StepAlphabet, EveryMemberActionHasAStep) {
    std::set<Act> walked;
    std::size_t untouched = 0;
    const std::vector<StepFor> actions = member_actions();
    for (const StepFor& step : actions) {
        if (const auto* w = std::get_if<Walked>(&step)) {
            walked.insert({w->act, w->also});
        } else {
            EXPECT_NE(std::string(std::get<Untouched>(step).why), "");
            ++untouched;
        }
    }
    for (const Act act : kActs) {
        if (act == Act::Kill || act == Act::LockHeld) continue;  // the world's
        EXPECT_TRUE(walked.contains(act)) << act_name(act) << " takes no member action";
    }
    std::printf("%zu member actions: %zu walked by %zu member steps, %zu touch no report; %zu steps in all\n",
                actions.size(), actions.size() - untouched, walked.size(), untouched, std::size(kActs));
}

}  // namespace
