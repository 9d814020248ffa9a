#pragma once
// The per-account drafts file: at most one unsubmitted draft per record
// kind, restored after sign-in and rewritten only when its document
// changed. The shell owns the timing; the calls at the end of this header
// are the moments it acts on (after sign-in, once a second, before a
// confirmed change is sent, at sign-out and when quitting).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "core/uuid.h"
#include "workflow/workflow_state.h"

namespace workflow {

struct DraftStore {
    std::filesystem::path path;
    // The document last written, or loaded at sign-in; none before either.
    std::optional<core::Json> last_written;
};

struct DraftEntry {
    bool readiness_known = false;
    std::size_t checks_left = 0;  // 0 unless readiness_known
    std::string subject_text;     // in the display form, on one line
    unsigned step_number = 1;     // 1 to 6
    std::size_t evidence_count = 0;
    ActionType action_type = ActionType::Promotion;
    bool operator==(const DraftEntry&) const = default;
};

// The largest drafts file read back.
inline constexpr std::uintmax_t drafts_file_limit = 1'048'576;

// The account id as the drafts file is named for it: a string's trimmed
// text (at most 255 bytes untrimmed, not blank) or a number's JSON text.
std::optional<std::string> draft_account_text(const core::Json& account_id);

// "<app data>/Drafts/<sha-256 of the account text>.json", with the
// document the file holds now when it is a readable JSON file of at most
// 1 MiB. `app_data_dir` is the application-data folder, none when it is
// unavailable; no store then, and none without a usable account id.
std::optional<DraftStore> draft_file_path(const core::Json& account_id,
                                          const std::optional<std::filesystem::path>& app_data_dir);

// The document that saving now would write: the kept drafts and the
// current state, whichever qualify. A report handed on under its key
// (`WorkflowState::report_key`: to the evidence upload, or straight to the
// panel) stays its kind's draft, confirmed or not, also while its request
// waits for a retry, marked with its key ("reportKey"), until
// `forget_saved_report`: until the recovery file holds it or the panel saved
// it, the drafts file is its one place on disk.
core::Json write_drafts_json(const WorkflowState& state);

// The key of the confirmed report the editor holds (its last request in
// mutation form), none otherwise.
std::optional<core::Uuid> confirmed_report_key(const WorkflowState& state);

// Whether the drafts, as saving now writes them, hold the report with this
// key: parked, or open in its kind's draft place. A record's form, or a
// report open while another holds its kind's place, is no draft.
bool holds_report(const WorkflowState& editor, const core::Uuid& report_key);

// Whether the editor shows the report with this key (in memory only: see
// `holds_report` for a home on disk).
bool shows_report(const WorkflowState& editor, const core::Uuid& report_key);

// Whether the report on screen must stay there while the report with the
// key `coming` would take the form: it is not that report, and leaving the
// form would lose it (a record's change, which is no draft, or a report
// whose kind's draft place another report holds) or a request of it waits
// on the retry sheet. The sentence that says what to do first; none when the
// form holds nothing typed, shows `coming` already, or its report goes to a
// home of its own (its kind's free draft place, or its own file).
std::optional<std::string> open_form_holds_screen(const WorkflowState& editor, const core::Uuid& coming);

inline constexpr std::string_view resolve_request_first_text = "Resolve the previous request before starting another.";

// The panel saved the report with this key: no draft of it may remain.
void forget_saved_report(WorkflowState& editor, const core::Uuid& report_key);

// The report as the member left it in the editor, for the recovery file:
// {"kind", "draft" (the drafts file's form), "signature", "signatureLabel",
// "seal", "sealLabel"}, and for a report on an existing record
// "recordNumber", "operation" and "record" (the panel's record).
// The signature is kept here only because that file is sealed for the user.
core::Json editor_copy(const WorkflowState& state);

// A report given back while the editor still holds it (a draft restored
// after a restart, which never keeps a signature): the copy's signature goes
// back to it when it has none. Everything else stays the member's.
void return_signature(WorkflowState& editor, const core::Uuid& report_key, const core::Json& copy);

// A copy written before it named its record: the record and operation the
// recovery file stored for it.
void name_record_in_copy(core::Json& copy, std::optional<std::uint64_t> record_number,
                         std::optional<ReportOperation> operation);

// The editor state an `editor_copy` stands for (on its form, at its step,
// with its signature, on its record when it names one, no longer marked as
// handed); none when it does not read.
std::optional<WorkflowState> restore_editor_copy(const core::Json& copy);

// A report back from its `editor_copy` keeps no panel options: those of its
// family that the editor holds (the training access's answer) serve its
// choices and its checks, as when its kind is chosen.
void give_cached_options(const WorkflowState& editor, WorkflowState& report);

// Writes the document unless it equals the one last written.
core::Result<void> save_json_if_changed(DraftStore& store, const core::Json& document);

// Whether the account's recovery file holds the report with this key and
// may still send it.
using ReportWaits = std::function<bool(const core::Uuid& report_key)>;

// Restores the document's drafts into the state's drafts map; a malformed
// part is dropped, a draft already held in the map is kept. A draft of a
// report that `waits` says its recovery file holds is dropped: that file is
// the report's way forward, and offering both could send it twice.
void read_drafts_json(WorkflowState& state, const core::Json& document, const ReportWaits& waits = {});

std::optional<DraftEntry> read_draft_entry(const core::Json& document, const WorkflowState& state, ActionType type);

// The drafts the account may resume, the current kind first.
std::vector<DraftEntry> list_draft_entries(const WorkflowState& state);

// ---- Reports given back by a discarded upload ----
//
// Such a report keeps its own file (the recovery file, set aside) as its way
// forward until it can take its kind's one draft place without pushing out
// another report; taking a held place is the member's choice.

// A given-back report as its card and palette entry show it.
struct GivenBackEntry {
    core::Uuid key;    // the report's key: its file's name
    DraftEntry draft;  // what it holds, read as a draft
    bool operator==(const GivenBackEntry&) const = default;
};

// What an `editor_copy` holds, as a draft; none when it does not read.
std::optional<DraftEntry> editor_copy_entry(const core::Json& copy);

// Who has the draft place of a kind, one of three answers.
struct DraftPlaceFree {
    bool operator==(const DraftPlaceFree&) const = default;
};
// A report holds it, as the drafts file would hold it now (parked, or open on
// its form): the one `holder` names.
struct DraftPlaceHeld {
    DraftEntry holder;
    bool operator==(const DraftPlaceHeld&) const = default;
};
// No report holds it, but the open record of that kind has a confirmed
// request waiting (to be sent again, or answered): the place is not free
// until that request is resolved, although the record is no draft.
struct DraftPlaceRequestWaits {
    bool operator==(const DraftPlaceRequestWaits&) const = default;
};
using DraftPlace = std::variant<DraftPlaceFree, DraftPlaceHeld, DraftPlaceRequestWaits>;

// The draft place of `kind`: held when a report holds it, whether or not a
// request waits too; otherwise a waiting request keeps it; otherwise free.
DraftPlace draft_place(const WorkflowState& editor, ActionType kind);

// Into its kind's draft place, over what held it when the member chose this
// report instead: the open record, when it is of the report's kind (an
// empty form, or the draft that held the place), is replaced; otherwise the
// report is kept as its kind's draft, which choosing its kind opens.
void take_draft_place(WorkflowState& editor, WorkflowState report);

// ---- The shell's moments ----

inline constexpr std::string_view draft_save_failed_text =
    "The companion couldn't save your local draft. Your changes are still available here.";

// After sign-in: the account's store (replacing the previous one), with
// its drafts restored into the editor as `read_drafts_json` says. None without a usable account id
// or application-data folder: drafts then live in memory for the run.
std::optional<DraftStore> open_account_drafts(WorkflowState& editor, const core::Json& account_id,
                                              const std::optional<std::filesystem::path>& app_data_dir,
                                              const ReportWaits& waits = {});

// Whether a handled message changed what the drafts may hold: every
// outcome but an error.
bool marks_drafts_changed(const WorkflowOutcome& outcome);

// Once a second, before a confirmed change is sent or handed to the
// evidence upload, and when quitting. Does nothing unless `draft_dirty`;
// without a store it clears the mark. A failed write keeps the mark (the
// next tick retries) and gives `draft_save_failed_text`.
core::Result<void> save_local_draft(std::optional<DraftStore>& store, bool& draft_dirty, const WorkflowState& editor);

// At sign-out: saves once more, then drops the store and the mark. The
// save's result is returned for the status line.
core::Result<void> close_account_drafts(std::optional<DraftStore>& store, bool& draft_dirty,
                                        const WorkflowState& editor);

}  // namespace workflow
