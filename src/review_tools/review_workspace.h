// The review_tools module: the review workspace of a saved training record.
// The panel's review document is read strictly (snapshot.h) and checked
// before it is shown; changes are built from a draft and the current
// document (change_body.h); panel and frame requests run on workers
// (review_jobs.h) and their answers are dropped unless their session and
// request are still awaited. Private recordings reach FFmpeg through a
// loopback relay (media_relay.h) that serves only our own user.

#pragma once
// The one review of a saved training record that can be open, and the
// values that describe what happens to it: the actions of the review
// screens, the change being prepared, the panel and frame requests run on
// workers and what they bring back, and a running preview.
//
// Only the UI thread touches the workspace. The session flag and the
// private media are the parts shared with workers, by reference counting.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_error.h"
#include "core/uuid.h"
#include "media/player.h"
#include "platform/thread.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/review_action.h"
#include "review_tools/review_media.h"
#include "review_tools/snapshot.h"
#include "workflow/record_kinds.h"

namespace review_tools {

// "Evidence", "Team", "Changes", "Trainee history", "Evidence log".
std::string_view review_section_label(ReviewSection section);

// "COMMENT" ... "RESPOND_AMENDMENT".
std::string_view review_change_type_name(ReviewChangeType type);

// The change being prepared, with what was selected when it was prepared.
struct ReviewDraft {
    std::optional<std::uint64_t> trainer;
    ReviewChangeType change_type = ReviewChangeType::Comment;
    std::uint64_t target_id = 0;  // comment, task or amendment; see change_has_target
    std::string text;             // for a criterion link: the typed score
    std::optional<std::string> clip_id;
    std::optional<std::string> criterion_id;
    std::uint64_t at_ms = 0;
    std::uint64_t revision = 0;  // the snapshot revision it was prepared on

    bool operator==(const ReviewDraft&) const = default;
};

// --- requests run on workers -------------------------------------------------

// Reads the record's review.
struct LoadJob {
    bool operator==(const LoadJob&) const = default;
};
// Sends one change: the compact JSON text and its idempotency key, both
// kept unchanged for a retry.
struct MutateJob {
    std::string body;
    core::Uuid idempotency_key;

    bool operator==(const MutateJob&) const = default;
};
// Decodes one frame of a recording.
struct FrameJob {
    std::string clip_id;
    SessionFlag session_open;
    std::uint64_t at_ms = 0;  // already inside the clip
    std::uint64_t duration_ms = 0;
    std::shared_ptr<ReviewMedia> clip_media;  // when the recording is already open
    // Its bounds, and the workspace's threads, where its relay ends.
    StillOptions still;
};

using ReviewJobKind = std::variant<LoadJob, MutateJob, FrameJob>;

struct ReviewJob {
    ReviewJobKind kind;
    std::uint64_t record_number = 0;
    workflow::ActionType action_type = workflow::ActionType::CadetTraining;
    core::Uuid session_id;
    core::Uuid request_id;
};

// A copy with the same body bytes and key (or the same clip, flag, media
// and moment) and the same identity, request id included.
ReviewJob clone_review_job(const ReviewJob& job);

struct FrameOutcome {
    std::string clip_id;
    std::vector<std::uint8_t> png;
    std::shared_ptr<ReviewMedia> clip_media;
    std::uint64_t at_ms = 0;
};

// What a review job brings back: a checked and pruned snapshot, a decoded
// frame, a finished sentence, or the panel client's error.
struct ReviewJobOutcome {
    std::variant<std::unique_ptr<Snapshot>, FrameOutcome, std::string, api::ApiError> value;
};

// What an action asks of the shell: nothing, a sentence for the status
// line, or a request to run on a worker.
struct ReviewDispatch {
    std::variant<std::monostate, std::string, ReviewJob> value;
};

// --- preview playback ----------------------------------------------------------

// The preview's player reports a finished sentence, or a panel error met
// while reading the private media.
using PreviewPlayer = media::Player<ReviewFailure>;
inline constexpr std::string_view media_thread_name = "review-media";

// A preview that has shown no frame for this long has stopped, whatever
// stopped it (the relay, FFmpeg, the player's thread), and ends with a
// message. A frame waits at most for one chunk the relay fetches from the
// panel, which the panel client gives up on within about a minute (its
// error then ends the preview); the limit is longer than that and than
// FFmpeg's read timeout, so those end a stall first where they can.
inline constexpr std::chrono::milliseconds preview_stall_limit = std::chrono::seconds(90);

struct Playback {
    PreviewPlayer player;
    std::chrono::steady_clock::time_point last_frame_at;
    // Where the preview started: frame n shows start_ms + n / 12 s.
    std::uint64_t start_ms = 0;
    // With no new frame by then the preview has stopped; each frame moves
    // it `stall_limit` on. None (the latest time) until one is set.
    std::chrono::steady_clock::time_point stall_deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds stall_limit = preview_stall_limit;
};

// --- the workspace -------------------------------------------------------------

// What the open review shows and works on, read by the painters and the
// shell.
struct ReviewView {
    std::optional<std::uint64_t> selected_trainer;
    std::optional<ReviewDraft> draft;
    // The preview's player runs on these (its handle shares them), and a
    // still's relay ends on them: a stopped run ends on its own, its relay
    // with it, and each is joined when the workspace goes; a closed
    // review's successor keeps them.
    std::shared_ptr<platform::Workers> media_threads = std::make_shared<platform::Workers>(media_thread_name, 2);
    std::optional<Playback> playback;
    std::string message;  // the workspace's own notice line
    std::optional<std::string> selected_clip;
    std::optional<std::string> selected_criterion;
    std::optional<std::vector<std::uint8_t>> frame;  // PNG of selected_clip at position_ms
    // A panel error of the preview, waiting for the shell's idle turn.
    std::optional<api::ApiError> media_error;
    // The exact change request kept for a retry.
    std::optional<ReviewJob> pending_change;
    std::uint64_t record_number = 0;
    // None: no review is open.
    std::optional<workflow::ActionType> action_type;
    SessionFlag session_open;
    core::Uuid session_id;
    // Checked and pruned; shared with a painter laying it out aside, never
    // changed once installed.
    std::shared_ptr<Snapshot> snapshot;
    // Set anew, unique in the process, whenever a snapshot is installed;
    // the painter keeps what it laid out of one snapshot by it. 0: a
    // snapshot put in place by other means, laid out afresh every paint.
    std::uint64_t snapshot_serial = 0;
    std::uint64_t position_ms = 0;
    std::shared_ptr<ReviewMedia> clip_media;
    float scroll_offset = 0;
    float scroll_max = 0;  // set by the screen each paint (fit_review_scroll)
    // The change's text box scrolls on its own: how far down its text it
    // shows and the furthest that goes (set by the screen each paint,
    // fit_draft_scroll), in logical pixels. While typing it follows the
    // caret until the wheel moves it; typing again brings the caret back.
    float draft_scroll = 0;
    float draft_scroll_max = 0;
    bool draft_scroll_follows_caret = true;
    bool request_in_flight = false;
    core::Uuid request_id;
    bool draft_text_active = false;
    bool reload_requested = false;  // the shell reloads after a revision conflict
    bool reload_notice = false;     // the next snapshot is announced as updated
    // The draft whose change met a revision conflict, set aside while the
    // report reloads: what the member typed comes back in the editor on the
    // reloaded report, so that confirming again needs no retyping.
    std::optional<ReviewDraft> draft_awaiting_reload;
    ReviewSection section = ReviewSection::Evidence;
};

class ReviewWorkspace {
  public:
    const ReviewView& view() const noexcept { return state_; }

  private:
    ReviewView state_;

    // The review's rules, in review_tools' own sources (review_rules.h).
    friend struct ReviewRules;
    // Tests and the snapshot scenes put reviews in place that would take a
    // panel and many requests to reach; defined outside the program
    // (tests/testing/review_setup.h).
    friend struct ReviewSetup;
};

// No review open, the Evidence section, a fresh session id and a new
// session flag set, everything else empty.
ReviewWorkspace new_review_workspace();

inline bool review_is_open(const ReviewWorkspace& workspace) { return workspace.view().action_type.has_value(); }

// Ends a running preview: its player stops (FFmpeg killed, the relay
// dropped with the player's run, which ends on its own).
void stop_review_playback(ReviewWorkspace& workspace);

// Clears the session flag (every reader of the session's media stops),
// stops playback and starts over with a new workspace.
void close_review(ReviewWorkspace& workspace);

// Replaces the session flag by a new one after clearing it, so readers of
// the old recording stop and later media gets a live flag.
void renew_session_flag(ReviewWorkspace& workspace);

// Typed text into the active draft: line feeds and characters from U+0020
// outside U+007F..U+009F, up to 2,000 characters in all.
void type_review_draft_text(ReviewWorkspace& workspace, std::string_view typed);
inline constexpr std::size_t review_draft_text_limit = 2000;
// Backspace: the draft text's last character.
void erase_review_draft_char(ReviewWorkspace& workspace);
// Escape or Tab: the keyboard leaves the draft, which keeps its text.
void end_review_typing(ReviewWorkspace& workspace);

// The preview's panel error, handed over once for the shell to show.
std::optional<api::ApiError> take_review_media_error(ReviewWorkspace& workspace);
// Whether a reload was asked for (after a revision conflict), once.
bool take_review_reload_request(ReviewWorkspace& workspace);

// Moves the scroll by `delta` within 0..scroll_max (while a change is
// prepared, its text box's within 0..draft_scroll_max); true when it moved.
bool scroll_review(ReviewWorkspace& workspace, float delta);
// The furthest the change's text box scrolls on this paint, which its
// scroll is held within, and kept at while it follows the caret.
void fit_draft_scroll(ReviewWorkspace& workspace, float furthest);
// Whether the text box shows the caret's lines whatever its scroll.
inline bool review_draft_follows_caret(const ReviewWorkspace& workspace) {
    return workspace.view().draft_text_active && workspace.view().draft_scroll_follows_caret;
}
// The room the screen found for the sections on this paint: the furthest
// the scroll goes, which the scroll is held within.
void fit_review_scroll(ReviewWorkspace& workspace, float scroll_max);

bool review_section_visible(const Snapshot& snapshot, ReviewSection section);
std::optional<ReviewSection> first_visible_section(const Snapshot& snapshot, std::span<const ReviewSection> candidates);

// A serial for a snapshot being installed: never 0, never repeated.
std::uint64_t new_snapshot_serial();

// A request for the open review with a new request id, which the workspace
// now waits for (its message emptied); none when no review is open.
std::optional<ReviewJob> new_review_request(ReviewWorkspace& workspace, ReviewJobKind kind);

}  // namespace review_tools
