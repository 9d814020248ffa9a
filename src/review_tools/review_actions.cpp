/*
 * Carries out one user action on the review: it changes the workspace and answers with nothing, a
 * sentence to show, or a job for the caller to run. dispatch_review_action first looks up what
 * state the action needs and lets refusal answer when that is lacking, so the action branches and
 * their helpers dereference the snapshot without testing it again. Selections, position and frame
 * gather in the workspace; preparing a change copies them into a draft, and confirming turns the
 * draft into a job that is also kept as the pending change. While a pending change is held, only
 * opening, closing and retrying get past the refusal.
 */
#include "review_tools/review_actions.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "core/overloaded.h"
#include "review_tools/change_body.h"
#include "review_tools/preview_playback.h"
#include "review_tools/review_rules.h"

namespace review_tools {

namespace {

using core::Overloaded;
namespace ra = review_action;

ReviewDispatch message(std::string_view text) { return ReviewDispatch{std::string(text)}; }
ReviewDispatch nothing() { return ReviewDispatch{std::monostate{}}; }

// A request that new_review_request does not grant is answered with silence, not with a sentence;
// workspace edits made before the call stay in place.
ReviewDispatch job_or_nothing(std::optional<ReviewJob> job) {
    if (!job) return nothing();
    return ReviewDispatch{std::move(*job)};
}

// Both fields go together: with the flag left set, text entry would count as active with no draft
// to type into.
void drop_draft(ReviewWorkspace& workspace) {
    edit(workspace).draft.reset();
    edit(workspace).draft_text_active = false;
}

// Moves a position by a signed step and stops at 0 and at the largest value instead of wrapping.
// The clip's end is not known here; open_review_clip applies it.
std::uint64_t saturating_add(std::uint64_t position, std::int64_t delta) {
    if (delta < 0) {
        // Negating the lowest int64 value directly would overflow, so one is added before the
        // negation and again afterwards as unsigned. For -5000 this gives 4999 + 1 = 5000; from
        // position 3000 the result is then 0.
        const auto down = static_cast<std::uint64_t>(-(delta + 1)) + 1;
        return down > position ? 0 : position - down;
    }
    const auto up = static_cast<std::uint64_t>(delta);
    // Compares the step with the room left above the position, because the sum itself could
    // already have wrapped.
    return up > std::numeric_limits<std::uint64_t>::max() - position ? std::numeric_limits<std::uint64_t>::max()
                                                                     : position + up;
}

// The editor must hold a training record on its refresh sheet with a number other than 0. That is
// checked before close_review, so a refused opening leaves the review already on screen as it is.
// No state of the workspace holds this action back: a request in flight or a pending change does
// not stop it.
ReviewDispatch open_review(ReviewWorkspace& workspace, const workflow::WorkflowState& editor) {
    const bool saved_training = editor.sheet.is<workflow::WorkflowSheet::RefreshRecord>() &&
                                workflow::is_training(editor.action_type) && editor.record_number &&
                                *editor.record_number != 0;
    if (!saved_training) return message(open_saved_training_text);
    close_review(workspace);
    edit(workspace).record_number = *editor.record_number;
    edit(workspace).action_type = editor.action_type;
    return job_or_nothing(new_review_request(workspace, LoadJob{}));
}

// Each refusal returns before the first edit, so a change that cannot be prepared leaves an
// earlier draft and a running preview untouched. Once the checks pass, a new draft replaces the
// earlier one without asking.
ReviewDispatch prepare_change(ReviewWorkspace& workspace, const ra::PrepareChange& action) {
    const Snapshot& snapshot = *workspace.view().snapshot;
    const ReviewChangeType type = action.type();
    if (!review_change_allowed(snapshot, type, action.target_id())) return message(action_unavailable_text);
    if ((type == ReviewChangeType::AssignTask || type == ReviewChangeType::Handoff) &&
        !workspace.view().selected_trainer) {
        return message(select_trainer_text);
    }
    // These two kinds need a picture on display. open_review_clip clears the frame, so they are
    // refused until another one has arrived.
    if ((type == ReviewChangeType::Comment || type == ReviewChangeType::LinkCriterion) && !workspace.view().frame) {
        return message(choose_frame_text);
    }
    if (type == ReviewChangeType::LinkCriterion && !workspace.view().selected_criterion)
        return message(select_criterion_text);
    // pump_review_playback moves the position and replaces the frame while a preview runs.
    // Stopping it here keeps the picture on screen at the moment the draft records.
    stop_review_playback(workspace);
    edit(workspace).draft_text_active = change_takes_plain_text(type);
    ReviewDraft draft;
    draft.trainer = workspace.view().selected_trainer;
    draft.change_type = type;
    draft.target_id = action.target_id();
    draft.clip_id = workspace.view().selected_clip;
    draft.criterion_id = workspace.view().selected_criterion;
    // A copy, not a link to the current position: opening a clip or stepping does not touch the
    // draft. One prepared at 12,000 ms still names 12,000 after a step to 17,000.
    draft.at_ms = workspace.view().position_ms;
    draft.revision = snapshot.revision;
    edit(workspace).draft = std::move(draft);
    edit(workspace).draft_scroll = 0;
    edit(workspace).draft_scroll_max = 0;
    edit(workspace).draft_scroll_follows_caret = true;
    edit(workspace).message.clear();
    return nothing();
}

// The body is built from the draft and the snapshot, then written to bytes, and only then made
// into a request. A failure at any of these steps leaves the draft in place and stores no pending
// change.
ReviewDispatch confirm_change(ReviewWorkspace& workspace) {
    if (!workspace.view().draft) return message(prepare_change_text);
    auto body = build_review_change(*workspace.view().draft, *workspace.view().snapshot);
    if (!body.ok()) return ReviewDispatch{body.error().message};
    auto bytes = write_review_change(*body);
    if (!bytes.ok()) return ReviewDispatch{bytes.error().message};
    // The random id is drawn once per confirmation. retry_pending clones the stored job instead of
    // coming through here, so a retry draws no new id and does not rebuild the body.
    auto job = new_review_request(workspace, MutateJob{std::move(bytes).value(), core::Uuid::random_v4()});
    if (!job) return nothing();
    // The clone is taken before the job is moved out to the caller, since retry_pending needs a
    // copy of its own. From here on refusal blocks further changes until the pending one is gone.
    edit(workspace).pending_change = clone_review_job(*job);
    edit(workspace).draft_text_active = false;
    return ReviewDispatch{std::move(*job)};
}

// Unlike opening a clip, starting a preview yields no job: the player is started right here, and
// its frames come in later through pump_review_playback.
ReviewDispatch toggle_playback(ReviewWorkspace& workspace) {
    if (workspace.view().playback) {
        stop_review_playback(workspace);
        return nothing();
    }
    if (!workspace.view().clip_media) return message(open_recording_text);
    const std::uint64_t duration = selected_clip_duration(workspace);
    // A position within the last 120 ms starts over from 0, as it would leave two frames at most
    // at 12 a second. In a clip of 60,000 ms, 59,800 goes on from there, while 59,900 gives 60,020
    // and restarts. A duration of 0 also starts at 0.
    const std::uint64_t start = workspace.view().position_ms + 120 < duration ? workspace.view().position_ms : 0;
    auto playback = start_review_playback(workspace.view().clip_media, start, duration, workspace.view().media_threads);
    if (!playback.ok()) return ReviewDispatch{playback.error()};
    edit(workspace).playback = std::move(playback).value();
    return nothing();
}

// Sets the in-flight flag and the request id by hand, because the stored job is sent again rather
// than a new request made. The pending change stays stored, so a retry that fails can be repeated.
ReviewDispatch retry_pending(ReviewWorkspace& workspace) {
    if (!workspace.view().pending_change) return message(no_pending_change_text);
    ReviewJob retry = clone_review_job(*workspace.view().pending_change);
    edit(workspace).request_in_flight = true;
    edit(workspace).request_id = retry.request_id;
    edit(workspace).message.clear();
    return ReviewDispatch{std::move(retry)};
}

// What an action needs of the workspace before its own rule runs; each need
// holds the ones above it.
enum class Need : std::uint8_t {
    Nothing,          // closing and opening act in every state
    OpenIdle,         // an open review with no request in flight
    NoPendingChange,  // and no change waiting for its retry
    Snapshot,         // and a loaded snapshot
};

// Two needs are lower on purpose. Retrying acts on the pending change, so it cannot demand that
// there is none; refreshing loads a snapshot, so demanding one would leave no way to get it back.
Need need_of(const ReviewAction& action) {
    return std::visit(Overloaded{
                          [](const ra::Open&) { return Need::Nothing; },
                          [](const ra::Close&) { return Need::Nothing; },
                          [](const ra::RetryPending&) { return Need::OpenIdle; },
                          [](const ra::Refresh&) { return Need::NoPendingChange; },
                          [](const ra::SelectSection&) { return Need::Snapshot; },
                          [](const ra::OpenClip&) { return Need::Snapshot; },
                          [](const ra::SeekMoment&) { return Need::Snapshot; },
                          [](const ra::Step&) { return Need::Snapshot; },
                          [](const ra::TogglePlayback&) { return Need::Snapshot; },
                          [](const ra::SelectCriterion&) { return Need::Snapshot; },
                          [](const ra::SelectTrainer&) { return Need::Snapshot; },
                          [](const ra::PrepareChange&) { return Need::Snapshot; },
                          [](const ra::EditDraftText&) { return Need::Snapshot; },
                          [](const ra::CancelChange&) { return Need::Snapshot; },
                          [](const ra::ConfirmChange&) { return Need::Snapshot; },
                          [](const ra::Scroll&) { return Need::Snapshot; },
                      },
                      action);
}

// What an action answers instead of acting when the workspace lacks what it
// needs; nothing when it has it.
std::optional<ReviewDispatch> refusal(const ReviewWorkspace& workspace, Need need) {
    if (need == Need::Nothing) return std::nullopt;
    // A closed review or a running request swallows the action without a sentence. This test comes
    // before the pending change, so a step made while a confirmed change is being sent is ignored,
    // and one made after that request ends gets the retry sentence.
    if (!review_is_open(workspace) || workspace.view().request_in_flight) return nothing();
    if (need == Need::OpenIdle) return std::nullopt;
    if (workspace.view().pending_change) return message(retry_pending_text);
    if (need == Need::NoPendingChange) return std::nullopt;
    // pump_review_playback drops the snapshot when the panel's error shows that access is lost,
    // for example status 403. The review stays open then, and this sentence answers until a
    // refresh brings a snapshot.
    if (!workspace.view().snapshot) return message(refresh_access_text);
    return std::nullopt;
}

}  // namespace

// Gives 0 without a snapshot, without a selected clip, or when the snapshot does not list that
// clip, so a caller cannot tell these from a clip whose duration is 0.
std::uint64_t selected_clip_duration(const ReviewWorkspace& workspace) {
    if (!workspace.view().snapshot || !workspace.view().selected_clip) return 0;
    for (const Clip& clip : workspace.view().snapshot->clips) {
        if (clip.id == *workspace.view().selected_clip) return clip.duration_ms;
    }
    return 0;
}

// Tests the snapshot itself, since callers outside this file do not pass through refusal. The id
// is taken by value because a step hands in the workspace's own selected clip, which is assigned
// below.
ReviewDispatch open_review_clip(ReviewWorkspace& workspace, std::string clip_id, std::uint64_t at_ms) {
    if (!workspace.view().snapshot) return message(recording_unavailable_text);
    const auto& clips = workspace.view().snapshot->clips;
    const auto clip = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == clip_id; });
    if (clip == clips.end()) return message(recording_unavailable_text);
    const std::uint64_t duration = clip->duration_ms;
    // The last valid position is one before the duration: 70,000 in a clip of 60,000 ms becomes
    // 59,999. A duration of 0 is handled apart, as 0 - 1 would wrap to the largest value.
    const std::uint64_t position = std::min(at_ms, duration == 0 ? 0 : duration - 1);
    stop_review_playback(workspace);
    // Moving within the same clip keeps its media and session flag for reuse. For another clip
    // both must change before the job below copies them, or it would carry the former clip's
    // media.
    if (workspace.view().selected_clip != clip_id) {
        renew_session_flag(workspace);
        edit(workspace).clip_media.reset();
    }
    edit(workspace).frame.reset();
    edit(workspace).position_ms = position;
    // Has to come before the job is built, which moves clip_id away.
    edit(workspace).selected_clip = clip_id;
    StillOptions still;
    still.relay_end = workspace.view().media_threads;
    return job_or_nothing(
        new_review_request(workspace, FrameJob{std::move(clip_id), workspace.view().session_open, position, duration,
                                               workspace.view().clip_media, std::move(still)}));
}

ReviewDispatch dispatch_review_action(ReviewWorkspace& workspace, ReviewAction action,
                                      const workflow::WorkflowState& editor) {
    // Must run before the visit: the branches rely on the state it has checked.
    if (auto refused = refusal(workspace, need_of(action))) return std::move(*refused);
    return std::visit(
        Overloaded{
            [&](ra::Open&) { return open_review(workspace, editor); },
            [&](ra::Close&) {
                close_review(workspace);
                return nothing();
            },
            [&](ra::RetryPending&) { return retry_pending(workspace); },
            [&](ra::Refresh&) {
                // The draft records the revision of the snapshot it was prepared on, so it is
                // dropped before another snapshot is asked for. Preview and draft are gone even if
                // no request is granted.
                stop_review_playback(workspace);
                drop_draft(workspace);
                return job_or_nothing(new_review_request(workspace, LoadJob{}));
            },
            [&](ra::SelectSection& select) {
                // A section that is not visible leaves scroll, preview and draft alone. A visible
                // one resets all three, even when it is the section already shown.
                if (!review_section_visible(*workspace.view().snapshot, select.section))
                    return message(action_unavailable_text);
                edit(workspace).section = select.section;
                edit(workspace).scroll_offset = 0;
                stop_review_playback(workspace);
                drop_draft(workspace);
                return nothing();
            },
            [&](ra::OpenClip& open) { return open_review_clip(workspace, std::move(open.clip_id), 0); },
            [&](ra::SeekMoment& seek) { return open_review_clip(workspace, std::move(seek.clip_id), seek.at_ms); },
            [&](ra::Step& step) {
                if (!workspace.view().selected_clip) return message(select_clip_text);
                // The two limits work in turn: from 3,000 a step of -5,000 is stopped at 0 by
                // saturating_add, while from 58,000 a step of 5,000 gives 63,000, which
                // open_review_clip cuts to 59,999 in a clip of 60,000 ms.
                return open_review_clip(workspace, *workspace.view().selected_clip,
                                        saturating_add(workspace.view().position_ms, step.delta_ms));
            },
            [&](ra::TogglePlayback&) { return toggle_playback(workspace); },
            [&](ra::SelectCriterion& select) {
                const auto& criteria = workspace.view().snapshot->criteria;
                const bool listed = std::any_of(criteria.begin(), criteria.end(),
                                                [&](const Criterion& c) { return c.id == select.id; });
                if (!listed) return message(action_unavailable_text);
                // A draft already prepared keeps the criterion it copied; the new choice counts
                // from the next one.
                edit(workspace).selected_criterion = std::move(select.id);
                return nothing();
            },
            [&](ra::SelectTrainer& select) {
                const auto& trainers = workspace.view().snapshot->trainers;
                const bool listed = std::any_of(trainers.begin(), trainers.end(),
                                                [&](const Trainer& t) { return t.id == select.trainer_id; });
                if (!listed) return message(action_unavailable_text);
                edit(workspace).selected_trainer = select.trainer_id;
                return nothing();
            },
            [&](ra::PrepareChange& prepare) { return prepare_change(workspace, prepare); },
            [&](ra::EditDraftText&) {
                // Without a draft the flag becomes false, and the short circuit keeps the empty
                // draft from being dereferenced.
                edit(workspace).draft_text_active =
                    workspace.view().draft &&
                    review_draft_takes_text(*workspace.view().snapshot, *workspace.view().draft);
                // Typing goes on at the end of the text: it comes into view.
                edit(workspace).draft_scroll_follows_caret = true;
                return nothing();
            },
            [&](ra::CancelChange&) {
                drop_draft(workspace);
                return nothing();
            },
            [&](ra::ConfirmChange&) { return confirm_change(workspace); },
            [&](ra::Scroll& scroll) {
                scroll_review(workspace, static_cast<float>(scroll.delta_pixels));
                return nothing();
            },
        },
        action);
}

// Judges by the kind of action and, for playback, by whether a preview runs; it does not ask
// whether the action would be refused. True therefore means possible, not certain: a step with no
// clip selected still counts. The kinds answered with false create no job and start no preview.
bool review_action_may_reach_panel(const ReviewWorkspace& workspace, const ReviewAction& action) {
    return std::visit(Overloaded{
                          [](const ra::Open&) { return true; },
                          [](const ra::Refresh&) { return true; },
                          [](const ra::OpenClip&) { return true; },
                          [](const ra::SeekMoment&) { return true; },
                          [](const ra::Step&) { return true; },
                          [](const ra::ConfirmChange&) { return true; },
                          [](const ra::RetryPending&) { return true; },
                          // Starting a preview reads the recording from the panel;
                          // stopping one does not.
                          [&](const ra::TogglePlayback&) { return !workspace.view().playback; },
                          [](const ra::Close&) { return false; },
                          [](const ra::SelectSection&) { return false; },
                          [](const ra::SelectCriterion&) { return false; },
                          [](const ra::SelectTrainer&) { return false; },
                          [](const ra::PrepareChange&) { return false; },
                          [](const ra::EditDraftText&) { return false; },
                          [](const ra::CancelChange&) { return false; },
                          [](const ra::Scroll&) { return false; },
                      },
                      action);
}

}  // namespace review_tools
