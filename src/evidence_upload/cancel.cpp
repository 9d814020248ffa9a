#include "evidence_upload/cancel.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "api/report_upload.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/saved_request.h"

namespace evidence_upload {
namespace {

api::ApiError refusal(std::string_view text) { return api::api_error_from_message(std::string(text)); }

bool receipt_attached(const Snapshot& snapshot) {
    return std::any_of(snapshot.clips.begin(), snapshot.clips.end(),
                       [](const SavedClip& slot) { return slot.accepted && slot.accepted->attached; });
}

// What the file is, for a cancel. `loaded` receives the snapshot when it loads.
std::optional<CancellableUpload> classify(const core::Result<std::optional<Snapshot>>& loaded) {
    if (!loaded.ok()) return CancellableUpload{core::Uuid(), CancelKind::Unusable};
    if (!*loaded) return std::nullopt;
    const Snapshot& snapshot = **loaded;
    if (snapshot.given_back) return std::nullopt;
    if (snapshot.final_write) {
        if (snapshot.final_refused) return CancellableUpload{snapshot.write.key, CancelKind::RefusedReport};
        return std::nullopt;
    }
    if (receipt_attached(snapshot)) return CancellableUpload{snapshot.write.key, CancelKind::Unusable};
    return CancellableUpload{snapshot.write.key, CancelKind::Batch};
}

// Every prepared copy of the account, whatever batch named it: a file that
// does not load names none.
core::Result<void> remove_account_copies(const RecoveryLocation& location) {
    const std::string prefix = location.digest + "-";
    std::error_code error;
    std::filesystem::directory_iterator it(location.path.parent_path(), error);
    if (error) return platform::system_error("Could not list " + location.path.parent_path().string(), error.value());
    std::vector<std::filesystem::path> copies;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".mp4")) copies.push_back(it->path());
    }
    for (const auto& copy : copies) TRY(remove_file_if_present(copy));
    return core::success();
}

// The report goes back to the editor: the file is marked first, so that
// from then on nothing resumes or cancels it, then its copies go (a copy
// left now goes with the file). The file itself stays until the drafts
// hold the report.
core::Result<void> give_back(const RecoveryLocation& location, Snapshot snapshot) {
    snapshot.given_back = true;
    TRY(save_recovery_envelope(location, snapshot));
    (void)remove_prepared_recordings(location, snapshot);
    return core::success();
}

// DELETE answered 404: the panel holds nothing of this batch (it never
// staged it, or it expired), so there is nothing left to cancel there.
bool batch_unknown_to_panel(const api::ApiError& error) { return error.status == 404; }

}  // namespace

core::Result<std::optional<CancellableUpload>> find_cancellable_upload(const RecoveryLocation& location) {
    const auto lock = TRY(open_recovery_lock(location.path, "lock"));
    return classify(load_recovery_envelope(location));
}

api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const PanelAccess& access,
                                                   const CancellableUpload& expected) {
    auto locks = open_recovery_locks(location.path);
    if (!locks.ok()) return api::api_error_from_message(locks.error().message);
    const auto loaded = load_recovery_envelope(location);
    if (loaded.ok() && !*loaded) return refusal(staged_report_changed_text);
    const std::optional<CancellableUpload> found = classify(loaded);
    if (!found) return refusal(may_already_be_saved_text);
    if (*found != expected) return refusal(staged_report_changed_text);
    switch (found->kind) {
        case CancelKind::Unusable: {
            // Neither the panel nor the file's contents are needed: the file
            // is removed last, so a failure leaves it to be discarded again.
            const bool removed =
                loaded.ok() ? discard_recovery_files(location, **loaded).ok()
                            : remove_account_copies(location).ok() && remove_file_if_present(location.path).ok();
            if (!removed) return refusal(unusable_upload_removal_incomplete_text);
            return CancelOutcome::UnusableDiscarded;
        }
        case CancelKind::RefusedReport:
            // The panel turned this very request away for good: it holds no
            // report for it, and its unused staged clips expire on its side.
            if (!give_back(location, **loaded).ok()) return refusal(refused_report_removal_incomplete_text);
            return CancelOutcome::RefusedReportDiscarded;
        case CancelKind::Batch:
            break;
    }
    if (auto cancelled = api::cancel_report_batch(access.endpoint, access.access_token, found->batch);
        !cancelled.ok() && !batch_unknown_to_panel(cancelled.error())) {
        return cancelled.take_error();
    }
    // The file system's own text would say less than this: the batch is
    // already gone on the panel.
    if (!give_back(location, **loaded).ok()) return refusal(local_removal_incomplete_text);
    return CancelOutcome::BatchCancelled;
}

core::Result<std::optional<GivenBackReport>> find_given_back_report(const RecoveryLocation& location) {
    const auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded || !loaded->given_back) return std::optional<GivenBackReport>();
    return std::optional<GivenBackReport>(GivenBackReport{loaded->write.key, loaded->editor});
}

core::Result<void> remove_given_back_report(const RecoveryLocation& location, const core::Uuid& key) {
    const auto locks = TRY(open_recovery_locks(location.path));
    const auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded || !loaded->given_back || loaded->write.key != key) return core::success();
    return discard_recovery_files(location, *loaded);
}

std::optional<core::Uuid> waiting_report_key(const RecoveryLocation& location) {
    const auto loaded = load_recovery_envelope(location);
    if (!loaded.ok() || !*loaded || (*loaded)->given_back || (*loaded)->final_refused) return std::nullopt;
    return (*loaded)->write.key;
}

core::Result<void> note_final_request_refused(const RecoveryLocation& location,
                                              const workflow::WorkflowRequest& request) {
    const auto lock = TRY(open_recovery_lock(location.path, "lock"));
    auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded || !loaded->final_write || loaded->final_refused) return core::success();
    const Write refused = TRY(write_from_confirmed_report(request));
    if (!writes_equal(*loaded->final_write, refused)) return core::success();
    loaded->final_refused = true;
    return save_recovery_envelope(location, *loaded);
}

}  // namespace evidence_upload
