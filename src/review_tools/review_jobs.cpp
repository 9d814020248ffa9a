/*
 * Carries out review jobs against the panel and folds their outcomes back into the workspace.
 * run_review_job picks the call by the job's kind: a load or a change passes through the answer
 * parser and then checked_outcome, so a snapshot is checked and pruned before it is returned,
 * while a frame job opens or reuses the recording and decodes one picture. apply_review_result
 * later drops outcomes the workspace no longer waits for and branches on what the outcome holds.
 * Panel errors are sorted by HTTP status into a revision conflict, a block on editing, a loss of
 * access, or no change beyond the message.
 */
#include "review_tools/review_jobs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "api/http.h"
#include "api/json_calls.h"
#include "core/overloaded.h"
#include "core/text.h"
#include "review_tools/change_body.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/review_rules.h"

namespace review_tools {

namespace {

// Ten minutes, inclusive: a clip of 600,000 ms passes, and one of 600,001 ms gets the whole
// snapshot refused.
constexpr std::uint64_t longest_clip_ms = 600'000;
constexpr std::size_t longest_clip_id = 160;

// Consulted only for a 409 answer to a change. One of these codes, or no code at all, leads to a
// reload that keeps the typed draft; any other code goes to apply_editing_rule.
constexpr std::array<std::string_view, 5> revision_conflict_codes{"stale_revision", "revision_conflict",
                                                                  "stale_review_revision", "review_revision_conflict",
                                                                  "review_revision_mismatch"};

ReviewJobOutcome message_outcome(std::string_view text) { return ReviewJobOutcome{std::string(text)}; }

// The alternative held decides what happens later: a sentence only becomes the status message,
// while an ApiError goes through the status rules of apply_panel_error.
ReviewJobOutcome failure_outcome(ReviewFailure failure) {
    return std::visit([](auto&& value) { return ReviewJobOutcome{std::forward<decltype(value)>(value)}; },
                      std::move(failure));
}

ReviewJobOutcome run_frame_job(const FrameJob& frame, const ReviewJob& job, const api::PanelEndpoint& endpoint,
                               std::string_view access_token) {
    // A job that already carries media skips the opening request. The media travels back in the
    // outcome either way, so the workspace can hand it to the next frame job.
    std::shared_ptr<ReviewMedia> media = frame.clip_media;
    if (!media) {
        auto opened = open_review_media(endpoint, access_token, workflow::wire_name(job.action_type), job.record_number,
                                        frame.clip_id, frame.session_open);
        if (!opened.ok()) return failure_outcome(opened.take_error());
        media = std::move(opened).value();
    }
    auto png = decode_review_frame_near(media, frame.at_ms, frame.duration_ms, frame.still);
    if (!png.ok()) return failure_outcome(png.take_error());
    std::vector<std::uint8_t> bytes(png->begin(), png->end());
    // The position reported is the moment asked for, not one read back from the decoder.
    return ReviewJobOutcome{FrameOutcome{frame.clip_id, std::move(bytes), std::move(media), frame.at_ms}};
}

bool belongs_to_workspace(const ReviewWorkspace& workspace, const ReviewJob& job) {
    // The request id and the session id must both match, so an answer to a superseded request or
    // an earlier session is ignored. The optional action type is tested before it is dereferenced.
    return job.session_id == workspace.view().session_id && workspace.view().request_in_flight &&
           job.request_id == workspace.view().request_id && workspace.view().action_type &&
           job.record_number == workspace.view().record_number && job.action_type == *workspace.view().action_type;
}

void drop_draft(ReviewWorkspace& workspace) {
    edit(workspace).draft.reset();
    edit(workspace).draft_text_active = false;
}

// The draft set aside by a revision conflict comes back on the reloaded
// report, prepared on its revision, when it holds typed text and the change
// is still allowed there; the member reviews the changes and confirms again.
void restore_draft_after_reload(ReviewWorkspace& workspace) {
    // Taken out before any test, so a draft that can't be restored is forgotten and does not
    // reappear on a later reload. The snapshot must already be in the workspace, because the next
    // line dereferences it.
    std::optional<ReviewDraft> kept = std::exchange(edit(workspace).draft_awaiting_reload, std::nullopt);
    const Snapshot& snapshot = *workspace.view().snapshot;
    if (!kept || kept->text.empty() || !review_change_allowed(snapshot, kept->change_type, kept->target_id)) return;
    // A draft written on revision 7 and restored on a report at revision 8 now names 8, so
    // confirming it no longer refers to the stale revision.
    kept->revision = snapshot.revision;
    edit(workspace).draft = std::move(kept);
    edit(workspace).draft_scroll = 0;
    edit(workspace).draft_scroll_max = 0;
    edit(workspace).draft_scroll_follows_caret = true;
}

// Selections are compared with the incoming snapshot first, while it is still owned here; the move
// into the workspace leaves this pointer null.
void apply_snapshot(ReviewWorkspace& workspace, const ReviewJob& job, std::unique_ptr<Snapshot> snapshot) {
    if (!snapshot) return;
    // A section the new permissions hide is swapped for the first visible one, or Evidence when
    // none is visible.
    if (!review_section_visible(*snapshot, workspace.view().section)) {
        edit(workspace).section =
            first_visible_section(*snapshot, review_section_order).value_or(ReviewSection::Evidence);
    }
    // Also false when no clip is selected, so the reset below runs then too.
    const bool clip_listed = workspace.view().selected_clip &&
                             std::any_of(snapshot->clips.begin(), snapshot->clips.end(),
                                         [&](const Clip& c) { return c.id == *workspace.view().selected_clip; });
    // The clip, its media, the picture and the position go together; keeping any of them would
    // show a recording the new report does not list.
    if (!clip_listed) {
        renew_session_flag(workspace);
        edit(workspace).selected_clip.reset();
        edit(workspace).clip_media.reset();
        edit(workspace).frame.reset();
        edit(workspace).position_ms = 0;
        stop_review_playback(workspace);
    }
    if (workspace.view().selected_criterion &&
        std::none_of(snapshot->criteria.begin(), snapshot->criteria.end(),
                     [&](const Criterion& c) { return c.id == *workspace.view().selected_criterion; })) {
        edit(workspace).selected_criterion.reset();
    }
    if (workspace.view().selected_trainer &&
        std::none_of(snapshot->trainers.begin(), snapshot->trainers.end(),
                     [&](const Trainer& t) { return t.id == *workspace.view().selected_trainer; })) {
        edit(workspace).selected_trainer.reset();
    }
    edit(workspace).snapshot = std::move(snapshot);
    edit(workspace).snapshot_serial = new_snapshot_serial();
    // Drop first, restore second: the restore writes the same draft field and would be undone in
    // the other order. After an ordinary load or a saved change nothing is set aside, so the draft
    // simply ends here.
    drop_draft(workspace);
    edit(workspace).pending_change.reset();
    restore_draft_after_reload(workspace);
    // The notice set by a revision conflict wins over the other messages and is cleared below, so
    // it is shown for one snapshot only.
    if (workspace.view().reload_notice) {
        edit(workspace).message = updated_report_text;
    } else if (std::holds_alternative<MutateJob>(job.kind)) {
        edit(workspace).message = change_saved_text;
    } else {
        edit(workspace).message.clear();
    }
    edit(workspace).reload_notice = false;
}

// Replaces the panel's error text with our own sentence and asks for a reload. The reloaded
// snapshot then arrives in apply_snapshot, which brings the draft back and shows the update
// notice.
void apply_revision_conflict(ReviewWorkspace& workspace) {
    edit(workspace).reload_requested = true;
    edit(workspace).reload_notice = true;
    edit(workspace).snapshot.reset();
    // The request is given up; what was typed is not.
    edit(workspace).draft_awaiting_reload = workspace.view().draft;
    // Must follow the copy above, since this resets the draft being copied.
    drop_draft(workspace);
    edit(workspace).pending_change.reset();
    stop_review_playback(workspace);
    edit(workspace).message = revision_changed_text;
}

// Takes away the snapshot, so editing needs a fresh load, but keeps the clip, trainer and
// criterion selections. The refresh sentence is added to the message apply_panel_error has just
// set, so the panel's reason stays readable.
void apply_editing_rule(ReviewWorkspace& workspace, const std::optional<std::string>& code) {
    // The panel still works on that very request: the same bytes and key
    // may be sent again.
    if (code == "idempotency_request_pending") return;
    edit(workspace).pending_change.reset();
    drop_draft(workspace);
    edit(workspace).draft_awaiting_reload.reset();
    edit(workspace).snapshot.reset();
    edit(workspace).clip_media.reset();
    edit(workspace).frame.reset();
    stop_review_playback(workspace);
    core::append_sentence(edit(workspace).message, refresh_before_editing_text);
}

// Clears the report, the recording, the selections and both drafts, so nothing loaded under the
// earlier access stays in view. The message is left as apply_panel_error set it.
void apply_access_rule(ReviewWorkspace& workspace) {
    renew_session_flag(workspace);
    edit(workspace).snapshot.reset();
    drop_draft(workspace);
    edit(workspace).draft_awaiting_reload.reset();
    edit(workspace).frame.reset();
    edit(workspace).clip_media.reset();
    edit(workspace).selected_clip.reset();
    edit(workspace).selected_trainer.reset();
    edit(workspace).selected_criterion.reset();
    edit(workspace).pending_change.reset();
    stop_review_playback(workspace);
}

void apply_panel_error(ReviewWorkspace& workspace, const ReviewJob& job, const api::ApiError& error) {
    const std::uint32_t status = error.status;
    // For these three statuses the panel's own text is replaced by our sentence; every other
    // status shows the panel's message.
    const bool unavailable = status == 404 || status == 405 || status == 501;
    edit(workspace).message = unavailable ? std::string(review_unavailable_text) : error.message;

    // Handled before the switch because a 409 means more for a change: with "stale_revision" or no
    // code it is a conflict and the draft survives. A 409 to a load or a frame job falls through
    // to the editing rule below.
    if (status == 409 && std::holds_alternative<MutateJob>(job.kind)) {
        const bool conflict = !error.code || std::find(revision_conflict_codes.begin(), revision_conflict_codes.end(),
                                                       *error.code) != revision_conflict_codes.end();
        if (conflict) {
            apply_revision_conflict(workspace);
        } else {
            apply_editing_rule(workspace, error.code);
        }
        return;
    }
    switch (status) {
        case 401:
        case 403:
        case 404:
        case 405:
        case 410:
        case 428:
        case 501:
            apply_access_rule(workspace);
            return;
        case 400:
        case 409:
        case 422:
            apply_editing_rule(workspace, error.code);
            return;
        default:
            // No answer, a timeout, a busy panel: the change may or may not
            // have been stored, so the exact request stays for a retry.
            return;
    }
}

}  // namespace

// Record 42 of kind CADET_TRAINING gives "/training-reviews/CADET_TRAINING/42"; a change is posted
// to the same path with "/entries" added.
std::string review_path(workflow::ActionType type, std::uint64_t record_number) {
    return "/training-reviews/" + std::string(workflow::wire_name(type)) + "/" + std::to_string(record_number);
}

bool valid_review_clip_id(std::string_view id) {
    if (id.empty() || id.size() > longest_clip_id) return false;
    // Plain ASCII ranges keep the result independent of the locale. Slashes, dots, spaces and
    // percent signs are refused.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::optional<std::string_view> check_review_snapshot(const Snapshot& snapshot, const ReviewJob& job) {
    // Revision 0 counts as missing, so an accepted snapshot has a revision of at least 1.
    if (snapshot.kind != workflow::wire_name(job.action_type) || snapshot.record_id != job.record_number ||
        snapshot.revision == 0) {
        return different_record_text;
    }
    // Every clip, also those the permissions then remove.
    for (const Clip& clip : snapshot.clips) {
        if (!valid_review_clip_id(clip.id) || clip.duration_ms < 1 || clip.duration_ms > longest_clip_ms) {
            return invalid_evidence_text;
        }
    }
    return std::nullopt;
}

// Withheld lists are emptied rather than marked, so afterwards they look the same as lists that
// were empty; only the permissions, left untouched, tell the two apart. Criteria and comments
// follow the evidence permission along with the clips.
void prune_review_snapshot(Snapshot& snapshot) {
    const Permissions& p = snapshot.permissions;
    if (!p.view_evidence) {
        snapshot.clips.clear();
        snapshot.criteria.clear();
        snapshot.comments.clear();
    }
    if (!p.view_team) {
        snapshot.trainers.clear();
        snapshot.tasks.clear();
        snapshot.lead_trainer.clear();
    }
    if (!p.view_amendments) {
        snapshot.amendments.clear();
        snapshot.differences.clear();
        snapshot.comparison_label.clear();
    }
    if (!p.view_history) snapshot.history.clear();
    if (!p.view_audit) snapshot.audit.clear();
}

namespace {

ReviewJobOutcome checked_outcome(const ReviewJob& job, core::Result<Snapshot> read) {
    if (!read.ok()) return message_outcome(incomplete_review_text);
    auto snapshot = std::make_unique<Snapshot>(std::move(read).value());
    // Checking comes before pruning, since pruning may remove the very clips that have to be
    // checked.
    if (const auto refusal = check_review_snapshot(*snapshot, job)) return message_outcome(*refusal);
    prune_review_snapshot(*snapshot);
    return ReviewJobOutcome{std::move(snapshot)};
}

}  // namespace

// Does not look at "ok", unlike the text version, which demands it for a change. A missing or null
// "review" gives the incomplete sentence.
ReviewJobOutcome review_outcome_from_answer(const ReviewJob& job, core::Json answer) {
    if (!answer.is_object()) return message_outcome(incomplete_review_text);
    const auto member = answer.find("review");
    if (member == answer.end() || member->is_null()) return message_outcome(incomplete_review_text);
    return checked_outcome(job, deserialize_review_snapshot(std::move(*member)));
}

ReviewJobOutcome review_outcome_from_answer_text(const ReviewJob& job, std::string_view text) {
    ReviewAnswer answer = read_review_answer(text);
    if (!answer.json) return ReviewJobOutcome{api::api_error_from_message(std::string(api::unexpected_response_text))};
    // Tested before the review is used, so a change the panel did not confirm is never announced
    // as saved, even if a readable review came with it. A load is not held to this.
    if (std::holds_alternative<MutateJob>(job.kind) && !answer.confirmed) {
        return ReviewJobOutcome{api::api_error_from_message(std::string(api::unconfirmed_change_text))};
    }
    if (!answer.review) return message_outcome(incomplete_review_text);
    return checked_outcome(job, std::move(*answer.review));
}

ReviewJobOutcome run_review_job(const ReviewJob& job, const api::Session& session) {
    return run_review_job(job, api::PanelEndpoint::built_in(), session.access_token);
}

ReviewJobOutcome run_review_job(const ReviewJob& job, const api::PanelEndpoint& endpoint,
                                std::string_view access_token) {
    const std::string path = review_path(job.action_type, job.record_number);
    return std::visit(core::Overloaded{
                          [&](const LoadJob&) {
                              auto answer = api::get_json_text(endpoint, access_token, path);
                              if (!answer.ok()) return ReviewJobOutcome{answer.take_error()};
                              return review_outcome_from_answer_text(job, answer.value());
                          },
                          [&](const MutateJob& mutate) {
                              // Body and key come unchanged from the job, so running the same job
                              // again sends the same request under the same idempotency key.
                              auto answer =
                                  api::post_json_idempotent_text(endpoint, access_token, path + "/entries", mutate.body,
                                                                 mutate.idempotency_key.hyphenated());
                              if (!answer.ok()) return ReviewJobOutcome{answer.take_error()};
                              return review_outcome_from_answer_text(job, answer.value());
                          },
                          [&](const FrameJob& frame) { return run_frame_job(frame, job, endpoint, access_token); },
                      },
                      job.kind);
}

void apply_review_result(ReviewWorkspace& workspace, const ReviewJob& job, ReviewJobOutcome outcome) {
    // Returns before touching the in-flight flag, which may by now belong to a newer request.
    if (!belongs_to_workspace(workspace, job)) return;
    // Cleared ahead of the branches, so every kind of outcome, errors included, frees the
    // workspace for the next request.
    edit(workspace).request_in_flight = false;
    std::visit(core::Overloaded{
                   [&](std::string& text) { edit(workspace).message = std::move(text); },
                   [&](FrameOutcome& frame) {
                       // Clip, media, picture and position change together and only on success; an
                       // outcome that is just a sentence leaves the previous ones standing.
                       edit(workspace).selected_clip = std::move(frame.clip_id);
                       edit(workspace).clip_media = std::move(frame.clip_media);
                       edit(workspace).frame = std::move(frame.png);
                       edit(workspace).position_ms = frame.at_ms;
                       edit(workspace).message.clear();
                   },
                   [&](std::unique_ptr<Snapshot>& snapshot) { apply_snapshot(workspace, job, std::move(snapshot)); },
                   [&](api::ApiError& error) { apply_panel_error(workspace, job, error); },
               },
               outcome.value);
}

}  // namespace review_tools
