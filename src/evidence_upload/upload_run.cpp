/*
 * Takes a confirmed report's clips to the panel one at a time and leaves the final request in the
 * recovery file. `run_evidence_upload` holds the transfer lock, begins the file unless the job
 * came from it, and has `prepare_and_upload_clips` copy, pin, send and record one clip before it
 * starts the next. A clip's receipt is the state that links runs: it is set in the job only once
 * the file holds it, and a clip that has one is skipped. The first failure ends the run and comes
 * back with the job. The status row functions work only on the rows they are given.
 */
#include "evidence_upload/upload_run.h"

#include <algorithm>

#include <fmt/format.h>

#include "api/report_upload.h"
#include "evidence_upload/final_request.h"
#include "evidence_upload/recovery_steps.h"
#include "media/clip_jobs.h"
#include "media/clip_library.h"
#include "platform/fs.h"
#include "workflow/record_kinds.h"

namespace evidence_upload {

// `index` is ignored for the first and last step, which concern the whole report and not one clip.
std::string run_step_name(RunStep step, std::size_t index) {
    switch (step) {
        case RunStep::RecoveryBegun:
            return "begun";
        case RunStep::Preparing:
            return "preparing:" + std::to_string(index);
        case RunStep::Renamed:
            return "renamed:" + std::to_string(index);
        case RunStep::Pinned:
            return "pinned:" + std::to_string(index);
        case RunStep::Accepted:
            return "accepted:" + std::to_string(index);
        case RunStep::ReceiptStored:
            return "receipt:" + std::to_string(index);
        case RunStep::FinalStored:
            return "final-stored";
    }
    // Each enumerator returns above, so only a value from outside the enum gets here, and its name
    // is empty.
    return {};
}
namespace {

api::ApiError plain(std::string message) { return api::api_error_from_message(std::move(message)); }
api::ApiError plain(std::string_view message) { return plain(std::string(message)); }
// Only the message is carried over; a system code in the error is dropped.
api::ApiError plain(core::Error error) { return plain(std::move(error.message)); }

void post(const UploadRunCallbacks& callbacks, std::size_t index, std::string_view status, std::uint8_t percent) {
    if (callbacks.progress) callbacks.progress(EvidenceProgress{index, std::string(status), percent});
}

// Runs the observer on the run's own thread, so the next step waits until it returns.
void mark(const UploadRunCallbacks& callbacks, RunStep step, std::size_t index = 0) {
    if (callbacks.step) callbacks.step(step, index);
}

// A null flag means the run cannot be stopped. Relaxed order is enough because no other data is
// published through the flag.
bool stopped(const UploadRunCallbacks& callbacks) {
    return callbacks.cancel != nullptr && callbacks.cancel->load(std::memory_order_relaxed);
}

// Swaps only the last extension: `a.mp4` becomes `a.part.mp4`, in the same folder, so the later
// rename stays within one file system.
std::filesystem::path part_path(const std::filesystem::path& prepared) {
    std::filesystem::path part = prepared;
    part.replace_extension("part.mp4");
    return part;
}

// The copy for one clip, pinned: one an earlier attempt pinned, verified,
// or a new one made from the source, moved into place and pinned. FFmpeg
// reads the source by name, so the name must hold the very file that was
// checked, unwritten, before and after it ran.
core::Result<PinnedCopy> prepare_copy(const EvidenceUploadJob& job, const core::Uuid& batch_key, std::size_t index,
                                      const std::vector<KeptSource>& sources, const UploadRunCallbacks& callbacks) {
    const StagedClip& clip = job.clips[index];
    // An error ends the attempt, while an empty result means there is no pinned copy to reuse.
    // When there is one, the source is not looked at again.
    auto reopened = TRY(reopen_pinned_recording(job.location, batch_key, clip.clip_key));
    if (reopened) return std::move(*reopened);

    const std::filesystem::path prepared = TRY(clear_prepared_recording(job.location, batch_key, clip.clip_key));
    const std::filesystem::path part = part_path(prepared);
    // FFmpeg's own leftovers go on every path; a pinned copy is only ever
    // the finished file.
    struct PartCleanup {
        // Refers to `part`, which is declared before the guard and so outlives it.
        const std::filesystem::path& path;
        ~PartCleanup() { media::remove_clip_with_sidecar(path); }
    } cleanup{part};
    // Matched by the stored clip index, because a source's place in this list need not be its
    // clip's place in the job.
    const auto source =
        std::find_if(sources.begin(), sources.end(), [index](const KeptSource& kept) { return kept.index == index; });
    // The caller compares the error with this same text to avoid naming the clip twice, so both
    // places must build it with `source_changed_text`.
    const auto source_changed = [&] { return core::Error{source_changed_text(clip.title)}; };
    if (source == sources.end() || !source_unchanged(*source, clip.source_path)) return source_changed();
    mark(callbacks, RunStep::Preparing, index);
    if (clip.trim) {
        TRY(media::trim_clip(clip.source_path, part, clip.trim->start_ms, clip.trim->end_ms));
    } else {
        TRY(media::remux_for_report(clip.source_path, part));
    }
    // The final name is taken only after FFmpeg has succeeded, so a half-written copy never stands
    // under it.
    TRY(platform::rename_replacing(part, prepared));
    mark(callbacks, RunStep::Renamed, index);
    // By now the copy has its final name, which the cleanup guard does not cover, so it has to be
    // removed here.
    if (!source_unchanged(*source, clip.source_path)) {
        // Made from other bytes than the confirmed ones: never pinned.
        (void)remove_file_if_present(prepared);
        return source_changed();
    }
    HashedRecording pinned = TRY(pin_prepared_recording(job.location, batch_key, clip.clip_key));
    // The file stays open along with its digest until the caller has sent the copy.
    return PinnedCopy{prepared, std::move(pinned.file), std::move(pinned.sha256)};
}

}  // namespace

// Appends without clearing, so a caller that wants only these rows must pass an empty vector.
void collect_clip_status_rows(const std::vector<StagedClip>& clips, std::vector<ClipStatusRow>& rows) {
    for (const StagedClip& clip : clips) {
        if (clip.receipt) {
            rows.push_back(ClipStatusRow{clip.title, std::string(status_ready), 100});
        } else {
            rows.push_back(ClipStatusRow{clip.title, std::string(status_waiting), 0});
        }
    }
}

std::vector<ClipStatusRow> build_upload_status_rows(const std::vector<StagedClip>& clips) {
    std::vector<ClipStatusRow> rows;
    collect_clip_status_rows(clips, rows);
    return rows;
}

void apply_evidence_progress(std::vector<ClipStatusRow>& rows, const EvidenceProgress& progress) {
    if (progress.index >= rows.size()) return;
    rows[progress.index].status = progress.status;
    // Keeps the row within 0 to 100 whatever was posted: 130 is shown as 100.
    rows[progress.index].percent = std::min<std::uint8_t>(progress.percent, 100);
}

std::string clip_failure_text(std::string_view title, std::string_view message) {
    return fmt::format("{} \u2014 {}", title, message);
}

void report_upload_progress(UploadProgressContext& context, std::uint64_t done, std::uint64_t total) {
    // An unknown or empty total gives no percentage and would divide by zero below.
    if (total == 0) return;
    // `done` is held to `total` first, so overshoot cannot pass 100. 1500 of 4000 gives 37,
    // rounded down.
    const std::uint64_t whole = std::min<std::uint64_t>(done, total) * 100 / total;
    // 100 is left for the ready status, which is posted only after the receipt is stored; 4000 of
    // 4000 shows 99 here.
    const auto percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(whole, 99));
    if (percent == context.last_percent) return;
    // Recorded even when nobody listens, since the upload's failure status reuses it.
    context.last_percent = percent;
    if (context.post != nullptr && *context.post) {
        (*context.post)(EvidenceProgress{context.index, std::string(status_uploading), percent});
    }
}

api::ApiResult<std::vector<std::string>> prepare_and_upload_clips(EvidenceUploadJob& job, const PanelAccess& access,
                                                                  const UploadRunCallbacks& callbacks) {
    const auto* mutation = job.request.get<workflow::WorkflowRequest::Mutation>();
    if (mutation == nullptr) return plain(confirm_first_text);
    // The sources still to be prepared stay open until the run returns.
    auto sources = check_recovery_before_retry(job);
    if (!sources) return plain(sources.take_error());
    if (!workflow::is_training(mutation->action_type)) return plain(training_only_text);
    // The confirmation's key serves as the batch key on each attempt, so a retry finds the copies
    // pinned by an earlier one.
    const core::Uuid batch_key = mutation->key;

    for (std::size_t i = 0; i < job.clips.size(); ++i) {
        StagedClip& clip = job.clips[i];
        if (clip.receipt) continue;
        if (stopped(callbacks)) return plain(upload_stopped_text);
        post(callbacks, i, status_preparing, 0);
        auto copy = prepare_copy(job, batch_key, i, *sources, callbacks);
        if (!copy) {
            post(callbacks, i, status_preparation_failed, 0);
            // A source changed since confirmation names its clip itself.
            if (copy.error().message == source_changed_text(clip.title)) return plain(copy.take_error());
            return plain(clip_failure_text(clip.title, copy.error().message));
        }
        mark(callbacks, RunStep::Pinned, i);
        // A stop here keeps the pin, so a retry reopens the copy instead of running FFmpeg again.
        if (stopped(callbacks)) return plain(upload_stopped_text);

        const api::ReportUploadTarget target{job.record_number, std::string(workflow::wire_name(mutation->action_type)),
                                             std::string(workflow::wire_name(mutation->operation)), batch_key,
                                             clip.clip_key};
        post(callbacks, i, status_uploading, 0);
        // Starts at 0 to match the status just posted, so callbacks below one percent post nothing
        // more.
        UploadProgressContext context{0, i, &callbacks.progress};
        auto receipt = api::upload_report_clip(
            access.endpoint, access.access_token, copy->path, target,
            [&context](std::uint64_t done, std::uint64_t total) { report_upload_progress(context, done, total); },
            copy->sha256);
        copy->file = platform::File();  // the pinned copy may go once the panel has it
        if (!receipt) {
            // Repeats the last percent shown, so the row does not jump back to 0 on failure.
            post(callbacks, i, status_upload_failed, context.last_percent);
            return receipt.take_error();
        }
        mark(callbacks, RunStep::Accepted, i);
        // Until this succeeds only the panel knows the clip was accepted. A run that ends before
        // then sends the pinned copy again under the same batch and clip keys.
        auto stored = store_staging_receipt(job.location, batch_key, i, clip.clip_key, *receipt);
        if (!stored) return plain(stored.take_error());
        // Set after the file has the receipt, so the job never claims more than the file can
        // restore.
        clip.receipt = std::move(*receipt);
        post(callbacks, i, status_ready, 100);
        mark(callbacks, RunStep::ReceiptStored, i);
    }

    // Collected from all clips and not just those sent now, so receipts from earlier runs are
    // included. Past the loop above each clip has one.
    std::vector<std::string> ids;
    for (const StagedClip& clip : job.clips) {
        if (clip.receipt) ids.push_back(clip.receipt->id);
    }
    return ids;
}

UploadFinished run_evidence_upload(EvidenceUploadJob job, const PanelAccess& access,
                                   const UploadRunCallbacks& callbacks) {
    // The lambda bounds the lock's life: it is released on each way out, before `job` is moved
    // into the result.
    auto outcome = [&]() -> api::ApiResult<workflow::WorkflowRequest> {
        auto transfer = open_recovery_lock(job.location.path, "transfer.lock");
        if (!transfer) return plain(transfer.take_error());
        if (!job.recovery_written) {
            if (auto begun = begin_report_recovery(job); !begun) return plain(begun.take_error());
            // From here on a retry must not begin the file again.
            job.recovery_written = true;
            mark(callbacks, RunStep::RecoveryBegun);
        }
        const std::vector<std::string> ids = TRY(prepare_and_upload_clips(job, access, callbacks));
        auto final_request = build_final_report_request(job, ids);
        if (!final_request) return plain(final_request.take_error());
        // Stored before it is returned, so the caller never receives a final request that the
        // recovery file lacks.
        if (auto stored = store_final_request(job.location, *final_request); !stored) {
            return plain(stored.take_error());
        }
        mark(callbacks, RunStep::FinalStored);
        return std::move(*final_request);
    }();
    // The job goes back on failure too, with the receipts gained so far and `recovery_written` set
    // if the file was begun, ready for a retry.
    if (outcome) return UploadFinished{std::move(job), std::move(*outcome)};
    return UploadFinished{std::move(job), outcome.take_error()};
}

}  // namespace evidence_upload
