#include "evidence_upload/cancel.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "api/report_upload.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/resume.h"
#include "evidence_upload/saved_request.h"
#include "workflow/drafts.h"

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
        if (snapshot.final_refused)
            return CancellableUpload{snapshot.write.key, CancelKind::RefusedReport, report_comes_back(snapshot)};
        return std::nullopt;
    }
    if (receipt_attached(snapshot)) return CancellableUpload{snapshot.write.key, CancelKind::Unusable};
    return CancellableUpload{snapshot.write.key, CancelKind::Batch, report_comes_back(snapshot)};
}

constexpr std::string_view given_back_infix = ".given-back.";
// The member of a report's copy that names the report it replaces.
constexpr std::string_view replaces_member = "replaces";
constexpr std::string_view given_back_extension = ".json";

// The location of a file set aside: the account's own, at another path.
RecoveryLocation aside(const RecoveryLocation& location, const core::Uuid& key) {
    return {given_back_path(location, key), location.digest, location.key_file};
}

// The key a set-aside file is named for, when `name` is such a file's name.
std::optional<core::Uuid> given_back_key(const RecoveryLocation& location, std::string_view name) {
    const std::string prefix = location.digest + std::string(given_back_infix);
    if (!name.starts_with(prefix) || !name.ends_with(given_back_extension)) return std::nullopt;
    name.remove_prefix(prefix.size());
    name.remove_suffix(given_back_extension.size());
    const auto key = core::Uuid::parse(name);
    // Only the name we write: the key hyphenated in lower case.
    if (!key || key->hyphenated() != name) return std::nullopt;
    return key;
}

// The upload's place is left to the next report: a rename within the
// folder, so the file is whole at one name or the other.
core::Result<void> set_aside(const RecoveryLocation& location, const core::Uuid& key) {
    return platform::rename_replacing(location.path, given_back_path(location, key));
}

// Prepared copies whose names begin with `prefix` ("{digest}-", then the
// batch key for one batch's), whatever slots named them.
core::Result<void> remove_copies_named(const RecoveryLocation& location, const std::string& prefix) {
    std::error_code error;
    std::filesystem::directory_iterator it(location.path.parent_path(), error);
    if (error) return platform::system_error("Could not list " + location.path.parent_path().string(), error.value());
    std::vector<std::filesystem::path> copies;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = platform::path_to_utf8(it->path().filename());
        if (name.starts_with(prefix) && name.ends_with(".mp4")) copies.push_back(it->path());
    }
    for (const auto& copy : copies) TRY(remove_file_if_present(copy));
    return core::success();
}

// Every prepared copy of the account, whatever batch named it: a file that
// does not load names none.
core::Result<void> remove_account_copies(const RecoveryLocation& location) {
    return remove_copies_named(location, location.digest + "-");
}

// The report goes back to the editor: the file is marked first, so that
// from then on nothing resumes, cancels or sweeps it, then its copies go (a
// copy left now goes with the file) and the file is set aside. It stays
// there until the drafts hold the report. A file that keeps no copy the
// editor can read has nothing to give back and goes at once.
core::Result<void> give_back(const RecoveryLocation& location, Snapshot snapshot, const std::function<void()>& marked) {
    if (!report_comes_back(snapshot)) return discard_recovery_files(location, snapshot);
    snapshot.given_back = true;
    TRY(save_recovery_envelope(location, snapshot));
    if (marked) marked();
    (void)remove_prepared_recordings(location, snapshot);
    // Left marked at the upload's place, it is set aside by the next look
    // for given-back reports.
    (void)set_aside(location, snapshot.write.key);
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

bool report_comes_back(const Snapshot& snapshot) { return workflow::restore_editor_copy(snapshot.editor).has_value(); }

std::filesystem::path given_back_path(const RecoveryLocation& location, const core::Uuid& key) {
    return location.path.parent_path() / platform::path_from_utf8(location.digest + std::string(given_back_infix) +
                                                                  key.hyphenated() + std::string(given_back_extension));
}

api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const PanelAccess& access,
                                                   const CancellableUpload& expected,
                                                   const std::function<void()>& marked) {
    return cancel_staged_report(
        location,
        [&access](const core::Uuid& batch) {
            return api::cancel_report_batch(access.endpoint, access.access_token, batch);
        },
        expected, marked);
}

api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const BatchCancel& cancel_batch,
                                                   const CancellableUpload& expected,
                                                   const std::function<void()>& marked) {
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
            if (!give_back(location, **loaded, marked).ok()) return refusal(refused_report_removal_incomplete_text);
            return CancelOutcome::RefusedReportDiscarded;
        case CancelKind::Batch:
            break;
    }
    if (auto cancelled = cancel_batch(found->batch); !cancelled.ok() && !batch_unknown_to_panel(cancelled.error())) {
        return cancelled.take_error();
    }
    // The file system's own text would say less than this: the batch is
    // already gone on the panel.
    if (!give_back(location, **loaded, marked).ok()) return refusal(local_removal_incomplete_text);
    return CancelOutcome::BatchCancelled;
}

core::Result<std::optional<GivenBackReport>> find_given_back_report(const RecoveryLocation& location) {
    const auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded || !loaded->given_back) return std::optional<GivenBackReport>();
    return std::optional<GivenBackReport>(GivenBackReport{loaded->write.key, report_copy(*loaded), false,
                                                          workflow::action_type_from_wire(loaded->write.kind)});
}

core::Result<std::vector<GivenBackReport>> find_given_back_reports(const RecoveryLocation& location) {
    // No folder yet: nothing was ever given back, and taking the locks
    // would make the folder for nothing.
    std::error_code missing;
    if (!std::filesystem::exists(location.path.parent_path(), missing) && !missing)
        return std::vector<GivenBackReport>();
    // A file at the upload's place that does not load is the cancel's
    // business (it can be discarded there), not a report given back. A
    // marked one is what a cancel that died left: it is finished here, under
    // the locks that keep an upload, a cancel or the sweep off it.
    if (const auto marked = find_given_back_report(location); marked.ok() && *marked) {
        const auto locks = TRY(open_recovery_locks(location.path));
        if (const auto again = find_given_back_report(location); again.ok() && *again) {
            if (const auto loaded = load_recovery_envelope(location); loaded.ok() && *loaded)
                (void)remove_prepared_recordings(location, **loaded);
            TRY(set_aside(location, (*again)->key));
        }
    }
    // A report confirmed again from its given-back file has the upload's
    // place as its home from that place's first write: the old file goes.
    std::optional<core::Uuid> replaced;
    if (const auto waiting = load_recovery_envelope(location); waiting.ok() && *waiting && !(*waiting)->given_back)
        replaced = replaced_report((*waiting)->editor);
    std::vector<std::pair<std::filesystem::file_time_type, GivenBackReport>> found;
    std::error_code error;
    std::filesystem::directory_iterator it(location.path.parent_path(), error);
    if (error == std::errc::no_such_file_or_directory) return std::vector<GivenBackReport>();
    if (error)
        return platform::system_error("Could not list " + platform::path_to_utf8(location.path.parent_path()),
                                      error.value());
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const auto key = given_back_key(location, platform::path_to_utf8(it->path().filename()));
        if (!key) continue;
        auto loaded = load_recovery_envelope(aside(location, *key));
        if (loaded.ok() && !*loaded) continue;  // removed meanwhile
        const bool readable = loaded.ok() && (*loaded)->given_back && (*loaded)->write.key == *key;
        if (readable && replaced == *key) {
            // Offered no more; removed now when the locks can be had, else at
            // a later look.
            if (const auto locks = open_recovery_locks(location.path); locks.ok())
                (void)discard_recovery_files(aside(location, *key), **loaded);
            continue;
        }
        GivenBackReport report{*key, nullptr, false, std::nullopt};
        if (readable) {
            report.editor = report_copy(**loaded);
            report.kind = workflow::action_type_from_wire((*loaded)->write.kind);
        } else {
            // Damaged, sealed under a key that is gone, or not the report
            // its name says: it stays until the member discards it, since
            // nothing else ever removes it.
            report.unreadable = true;
        }
        std::error_code time_error;
        const auto written = std::filesystem::last_write_time(it->path(), time_error);
        found.emplace_back(written, std::move(report));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GivenBackReport> reports;
    for (auto& [written, report] : found) reports.push_back(std::move(report));
    return reports;
}

core::Result<bool> discard_unreadable_given_back(const RecoveryLocation& location, const core::Uuid& key) {
    const auto locks = TRY(open_recovery_locks(location.path));
    const RecoveryLocation set_aside_place = aside(location, key);
    if (const auto loaded = load_recovery_envelope(set_aside_place);
        loaded.ok() && *loaded && (*loaded)->given_back && (*loaded)->write.key == key) {
        return false;
    }
    // Its copies were removed when it was given back, unless that failed.
    // Those of an upload at the account's place under the same key (never
    // made so: keys are fresh) would stay.
    const auto at_place = load_recovery_envelope(location);
    if (!at_place.ok() || !*at_place || (*at_place)->write.key != key)
        TRY(remove_copies_named(location, location.digest + "-" + key.hyphenated() + "-"));
    TRY(remove_file_if_present(set_aside_place.path));
    return true;
}

namespace {

// Under both locks: the files of the report with this key, set aside and at
// the upload's place (there only when `at_place` says it may go); whatever
// else is there (another report's upload, a file that does not load) stays.
core::Result<void> remove_report_files(const RecoveryLocation& location, const core::Uuid& key,
                                       const std::function<bool(const Snapshot&)>& at_place) {
    const auto locks = TRY(open_recovery_locks(location.path));
    const RecoveryLocation set_aside_place = aside(location, key);
    if (const auto loaded = TRY(load_recovery_envelope(set_aside_place));
        loaded && loaded->given_back && loaded->write.key == key) {
        TRY(discard_recovery_files(set_aside_place, *loaded));
    }
    if (const auto loaded = load_recovery_envelope(location);
        loaded.ok() && *loaded && (*loaded)->write.key == key && at_place(**loaded)) {
        TRY(discard_recovery_files(location, **loaded));
    }
    return core::success();
}

}  // namespace

core::Result<void> remove_given_back_report(const RecoveryLocation& location, const core::Uuid& key) {
    // Still marked at the upload's place, it goes too.
    return remove_report_files(location, key, [](const Snapshot& snapshot) { return snapshot.given_back; });
}

core::Result<void> remove_replaced_report(const RecoveryLocation& location, const core::Uuid& key) {
    return remove_report_files(location, key, [](const Snapshot&) { return true; });
}

void name_replaced_report(core::Json& copy, const core::Uuid& replaced) {
    if (copy.is_object()) copy[std::string(replaces_member)] = replaced.hyphenated();
}

std::optional<core::Uuid> replaced_report(const core::Json& copy) {
    if (!copy.is_object()) return std::nullopt;
    const auto member = copy.find(replaces_member);
    if (member == copy.end() || !member->is_string()) return std::nullopt;
    return core::Uuid::parse(member->get_ref<const std::string&>());
}

core::Result<bool> store_report_copy(const RecoveryLocation& location, const core::Uuid& key, const core::Json& copy,
                                     Leaving leaving) {
    // A file set aside is the given-back report's alone: neither an upload
    // nor the sweep nor a cancel ever writes it, and only this program's UI
    // thread reads, rewrites or removes it. So the locks those take are not
    // needed for it, and a sweep holding them never keeps the member's
    // changes from their file.
    const RecoveryLocation set_aside_place = aside(location, key);
    if (auto loaded = TRY(load_recovery_envelope(set_aside_place));
        loaded && loaded->given_back && loaded->write.key == key) {
        if (loaded->editor != copy) {
            loaded->editor = copy;
            TRY(save_recovery_envelope(set_aside_place, *loaded));
        }
        return true;
    }
    const auto locks = TRY(open_recovery_locks(location.path));
    auto loaded = load_recovery_envelope(location);
    if (!loaded.ok() || !*loaded || (*loaded)->write.key != key) return false;
    Snapshot snapshot = std::move(**loaded);
    snapshot.editor = copy;
    if (leaving == Leaving::Yes && snapshot.final_refused && !snapshot.given_back) {
        // Refused for good, it can never be sent: leaving its form while
        // another report holds its kind's draft place, it waits beside
        // that report as a given-back one (written whole at the upload's
        // place first, then set aside), and the upload's place is free.
        snapshot.given_back = true;
        TRY(save_recovery_envelope(location, snapshot));
        (void)remove_prepared_recordings(location, snapshot);
        TRY(set_aside(location, key));
        return true;
    }
    if ((*loaded)->editor != snapshot.editor) TRY(save_recovery_envelope(location, snapshot));
    return true;
}

bool report_has_file(const RecoveryLocation& location, const core::Uuid& key) {
    if (const auto set_aside_file = load_recovery_envelope(aside(location, key));
        !set_aside_file.ok() || (*set_aside_file && (*set_aside_file)->write.key == key))
        return true;
    const auto loaded = load_recovery_envelope(location);
    return loaded.ok() && *loaded && (*loaded)->write.key == key;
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
