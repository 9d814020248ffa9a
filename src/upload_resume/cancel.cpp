/*
 * Finds out whether a stored report can be cancelled and carries the cancel out.
 * `find_cancellable_upload` only looks, and lets its lock go on return, so its answer may be out
 * of date by the time the member confirms. `cancel_staged_report` therefore takes the locks, loads
 * the file again and repeats the checks against the batch it was given. The local files go last,
 * after the panel has agreed or when it need not be asked.
 */
#include "upload_resume/cancel.h"

#include <string>

#include "api/report_upload.h"
#include "upload_resume/recovery_file.h"

namespace upload_resume {
namespace {

api::ApiError refusal(std::string_view text) { return api::api_error_from_message(std::string(text)); }

// The whole stored request must equal the refused one. With no final request stored, or no refusal
// known, the answer is false, and a stored request then counts as possibly saved.
bool is_refused(const Snapshot& snapshot, const std::optional<Write>& refused_final) {
    return snapshot.final_write && refused_final && writes_equal(*snapshot.final_write, *refused_final);
}

}  // namespace

core::Result<std::optional<CancellableUpload>> find_cancellable_upload(const RecoveryLocation& location,
                                                                       const std::optional<Write>& refused_final) {
    const auto lock = TRY(open_recovery_lock(location.path, "lock"));
    const auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded) return std::optional<CancellableUpload>();
    if (!loaded->final_write) return std::optional<CancellableUpload>(CancellableUpload{loaded->write.key, false});
    if (is_refused(*loaded, refused_final))
        return std::optional<CancellableUpload>(CancellableUpload{loaded->write.key, true});
    return std::optional<CancellableUpload>();
}

api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const PanelAccess& access,
                                                   const core::Uuid& batch, const std::optional<Write>& refused_final) {
    // Held until return, so the snapshot checked below is still the one on disk when its files are
    // removed.
    auto locks = open_recovery_locks(location.path);
    if (!locks.ok()) return api::api_error_from_message(locks.error().message);
    auto loaded = load_recovery_envelope(location);
    if (!loaded.ok()) return api::api_error_from_message(loaded.error().message);
    // Also refuses when the file has gone. The key ties the cancel to the batch the member saw, so
    // a report staged since then is left alone.
    if (!*loaded || (*loaded)->write.key != batch) return refusal(staged_report_changed_text);
    const Snapshot& snapshot = **loaded;
    if (snapshot.final_write) {
        if (!is_refused(snapshot, refused_final)) return refusal(may_already_be_saved_text);
        // The panel turned this very request away for good: it holds no
        // report for it, and its unused staged clips expire on its side.
        if (!discard_recovery_files(location, snapshot).ok()) return refusal(refused_report_removal_incomplete_text);
        return CancelOutcome::RefusedReportDiscarded;
    }
    // An error from the panel returns here with the recovery files untouched, so the cancel can be
    // tried again. Removing them first would lose the batch's key while the panel still held its
    // clips.
    TRY(api::cancel_report_batch(access.endpoint, access.access_token, batch));
    // The file system's own text would say less than this: the batch is
    // already gone on the panel.
    if (!discard_recovery_files(location, snapshot).ok()) return refusal(local_removal_incomplete_text);
    return CancelOutcome::BatchCancelled;
}

}  // namespace upload_resume
