/*
 * Carries a confirmed report through staging and sending, with the recovery file as the only state
 * the steps share. A report begins by storing its request and source hashes; each clip's prepared
 * copy is then cleared, made and pinned by hash, and its receipt stored. Once every slot has a
 * receipt the final request is stored, and finishing removes the files. Steps that change anything
 * on disk hold the short lock from loading the snapshot to their last write or removal, so no
 * other holder can slip in between. Repeating a step with the same data succeeds where a retry
 * needs it.
 */
#include "evidence_upload/recovery_steps.h"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "core/sha256.h"
#include "evidence_upload/final_request.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/saved_request.h"
#include "platform/read_only_file.h"

namespace evidence_upload {
namespace {

// Recordings are hashed in pieces of this size, so memory use does not grow with the file.
constexpr std::size_t hash_block = 65'536;

core::Error step_error(std::string_view text) { return core::Error{std::string(text)}; }

// Callers bind the result to a named variable they never read: the lock lasts as long as that
// object, and an unnamed one would be released at once.
core::Result<platform::FileLock> take_short_lock(const RecoveryLocation& location) {
    return open_recovery_lock(location.path, "lock");
}

bool is_nil(const core::Uuid& id) { return id == core::Uuid(); }

// Two absent numbers count as equal, but an absent one does not equal 0.
bool same_record(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) { return a == b; }

bool valid_trim(const std::optional<evidence::Trim>& trim) {
    if (!trim) return true;
    // The subtraction is unsigned. A trim from 2,000 to 1,000 ms would wrap round to a huge length
    // and pass the minimum, so a reversed trim counts as length 0.
    const std::uint64_t length = trim->end_ms < trim->start_ms ? 0 : trim->end_ms - trim->start_ms;
    return trim->end_ms <= evidence::trim_end_limit_ms && length >= evidence::trim_min_length_ms;
}

// Loading treats a missing file as success with no snapshot; here it becomes an error with the
// caller's text, for steps that cannot go on without one.
core::Result<Snapshot> load_existing(const RecoveryLocation& location, std::string_view missing_text) {
    auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded) return step_error(missing_text);
    return std::move(*loaded);
}

}  // namespace

std::string source_changed_text(std::string_view title) {
    return fmt::format("{} changed after confirmation. Review the recording before submitting a new report.", title);
}

// The handle that was hashed is returned with the hash, so the caller goes on with the same open
// file and need not open the path again. Every failure to open gives the same text, whatever the
// system's reason.
core::Result<HashedRecording> hash_recording_file(const std::filesystem::path& path) {
    auto opened = platform::open_read_only(path);
    if (!opened) return step_error(source_missing_text);
    platform::ReadOnlyFile file = std::move(opened.value());
    if (file.kind != platform::FileKind::Regular || file.size == 0 || file.size > max_recording_bytes) {
        return step_error(source_invalid_size_text);
    }
    core::Sha256 digest;
    std::array<std::uint8_t, hash_block> block{};
    for (std::uint64_t offset = 0; offset < file.size; offset += hash_block) {
        // The last piece is usually shorter: 150,000 bytes are read as 65,536, 65,536 and 18,928.
        // The span is cut to that length so that bytes left from the previous piece are not
        // hashed.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(hash_block, file.size - offset));
        const std::span piece(block.data(), length);
        TRY(platform::read_exact_at(file.file, offset, piece));
        digest.update(std::span<const std::uint8_t>(piece));
    }
    return HashedRecording{std::move(file.file), digest.finish_hex()};
}

// Compares position by position, so the same clips in another order do not match. Titles and
// source paths are not compared.
bool clip_lists_match(const std::vector<SavedClip>& slots, const std::vector<StagedClip>& clips) {
    if (slots.size() != clips.size()) return false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].selection.id != clips[i].selection_id || slots[i].selection.trim != clips[i].trim ||
            slot_key(slots[i]) != clips[i].clip_key) {
            return false;
        }
    }
    return true;
}

// One slot without a receipt, or with a receipt already attached, fails the whole list. The ids
// keep slot order, which becomes their order in the final request.
core::Result<std::vector<std::string>> collect_accepted_clip_ids(const std::vector<SavedClip>& slots) {
    std::vector<std::string> ids;
    for (const SavedClip& slot : slots) {
        if (!slot.accepted || slot.accepted->attached) return step_error(awaiting_receipt_text);
        ids.push_back(slot.accepted->id);
    }
    return ids;
}

// May be called again for the same report: when the saved request, record and clips all match, it
// succeeds without hashing or writing. Any other saved report blocks the new one and is never
// overwritten.
core::Result<void> begin_report_recovery(const EvidenceUploadJob& job) {
    const auto lock = TRY(take_short_lock(job.location));
    Write write = TRY(write_from_confirmed_report(job.request));
    // Loading puts the stored request through this same parser, so a request that fails here would
    // give a file that cannot be read back.
    TRY(parse_saved_request(write, job.record_number));
    const auto existing = TRY(load_recovery_envelope(job.location));
    if (existing) {
        if (writes_equal(existing->write, write) && same_record(existing->record, job.record_number) &&
            clip_lists_match(existing->clips, job.clips)) {
            return core::success();
        }
        return step_error(report_already_waiting_text);
    }
    // A snapshot with no clips or too many is refused on loading, so it must not be saved either.
    if (job.clips.empty() || job.clips.size() > max_saved_clips) return step_error(invalid_evidence_selection_text);

    Snapshot snapshot{snapshot_version, job.location.digest, job.record_number, std::move(write), {}, std::nullopt};
    snapshot.editor = job.editor;
    for (std::size_t i = 0; i < job.clips.size(); ++i) {
        const StagedClip& clip = job.clips[i];
        // Each clip is compared only with those before it, which covers every pair once. A
        // repeated clip key would leave the later slot out of reach, since `find_recovery_slot`
        // stops at the first match.
        const auto earlier = job.clips.begin() + static_cast<std::ptrdiff_t>(i);
        const bool repeated = std::any_of(job.clips.begin(), earlier, [&clip](const StagedClip& other) {
            return other.clip_key == clip.clip_key || other.selection_id == clip.selection_id;
        });
        if (is_nil(clip.selection_id) || is_nil(clip.clip_key) || repeated || !valid_trim(clip.trim)) {
            return step_error(invalid_evidence_selection_text);
        }
        // The hash records the recording as it was confirmed; a retry compares the source with it.
        // The open handle is not kept beyond this round of the loop.
        const HashedRecording source = TRY(hash_recording_file(clip.source_path));
        snapshot.clips.push_back(SavedClip{
            {clip.selection_id, clip.trim}, clip.title, source.sha256, std::nullopt, clip.clip_key, std::nullopt});
    }
    // The file is written once, after all clips were accepted and hashed, so a failure at any clip
    // leaves no half-filled report behind.
    return save_recovery_envelope(job.location, snapshot);
}

// Checks that the job is still the saved report and returns open handles only for sources that
// must still be read. With three slots, the first accepted, the second pinned and the third
// neither, the result has one entry, with slot index 2.
core::Result<std::vector<KeptSource>> check_recovery_before_retry(const EvidenceUploadJob& job) {
    const Snapshot snapshot = TRY(load_existing(job.location, report_removed_text));
    const Write write = TRY(write_from_confirmed_report(job.request));
    if (!writes_equal(snapshot.write, write) || !same_record(snapshot.record, job.record_number)) {
        return step_error(confirmed_report_changed_text);
    }
    // Once a final request is stored, staging is over and this retry path is refused.
    if (job.clips.empty() || job.clips.size() != snapshot.clips.size() || snapshot.final_write) {
        return step_error(confirmed_report_changed_text);
    }
    // Handles kept so far close on every failure below, as the vector goes.
    std::vector<KeptSource> handles;
    for (std::size_t i = 0; i < snapshot.clips.size(); ++i) {
        const SavedClip& slot = snapshot.clips[i];
        const StagedClip& clip = job.clips[i];
        if (slot.selection.id != clip.selection_id || slot.selection.trim != clip.trim ||
            slot_key(slot) != clip.clip_key) {
            return step_error(evidence_selection_changed_text);
        }
        // Receipts must agree in both directions: a saved one has to be in the job with the same
        // id, and the job may not hold one that the file lacks.
        if (slot.accepted) {
            if (slot.accepted->attached) return step_error(receipt_already_attached_text);
            if (!clip.receipt || clip.receipt->id != slot.accepted->id) return step_error(receipts_changed_text);
            continue;
        }
        if (clip.receipt) return step_error(receipts_changed_text);
        if (slot.prepared_sha256) continue;  // its source is no longer needed
        HashedRecording source = TRY(hash_recording_file(clip.source_path));
        if (source.sha256 != slot.source_sha256) return core::Error{source_changed_text(slot.title)};
        // What FFmpeg will read by name is later compared with this.
        auto identity = platform::identity_of(source.file);
        if (!identity) return core::Error{std::string(source_missing_text)};
        handles.push_back(KeptSource{i, std::move(source.file), *identity});
    }
    return handles;
}

// Both views must still give the recorded identity. If another file takes over the path, the
// handle goes on reporting the old one, and only the lookup by path shows the change. An identity
// that cannot be read counts as changed.
bool source_unchanged(const KeptSource& source, const std::filesystem::path& path) {
    const auto now_open = platform::identity_of(source.file);
    const auto named = platform::identity_at(path);
    return now_open && named && *now_open == source.identity && *named == source.identity;
}

// Takes no lock itself; the callers here already hold it. A missing file and a file for another
// batch give the same error. The slot comes back as an index because the snapshot is moved into
// the result.
core::Result<std::pair<Snapshot, std::size_t>> find_recovery_slot(const RecoveryLocation& location,
                                                                  const core::Uuid& batch_key,
                                                                  const core::Uuid& clip_key) {
    auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded || loaded->write.key != batch_key) return step_error(upload_changed_text);
    const auto found = std::find_if(loaded->clips.begin(), loaded->clips.end(),
                                    [&clip_key](const SavedClip& slot) { return slot_key(slot) == clip_key; });
    if (found == loaded->clips.end()) return step_error(evidence_selection_changed_text);
    const auto index = static_cast<std::size_t>(found - loaded->clips.begin());
    return std::pair{std::move(*loaded), index};
}

// An empty result means that no copy was pinned yet, which is no error. Once a hash is saved, the
// copy must exist and still have that hash, so the whole file is read again before its handle is
// handed out.
core::Result<std::optional<PinnedCopy>> reopen_pinned_recording(const RecoveryLocation& location,
                                                                const core::Uuid& batch_key,
                                                                const core::Uuid& clip_key) {
    const auto lock = TRY(take_short_lock(location));
    const auto [snapshot, index] = TRY(find_recovery_slot(location, batch_key, clip_key));
    const SavedClip& slot = snapshot.clips[index];
    if (!slot.prepared_sha256) return std::optional<PinnedCopy>();
    const std::filesystem::path path = prepared_recording_path(location, batch_key, clip_key);
    auto hashed = hash_recording_file(path);
    if (!hashed) return step_error(prepared_missing_text);
    if (hashed->sha256 != *slot.prepared_sha256) return step_error(prepared_changed_text);
    return std::optional<PinnedCopy>(PinnedCopy{path, std::move(hashed->file), hashed->sha256});
}

// Empties the place for a new prepared copy and returns its path. A copy that is pinned, accepted
// or part of a stored final request is never deleted here.
core::Result<std::filesystem::path> clear_prepared_recording(const RecoveryLocation& location,
                                                             const core::Uuid& batch_key, const core::Uuid& clip_key) {
    const auto lock = TRY(take_short_lock(location));
    const auto [snapshot, index] = TRY(find_recovery_slot(location, batch_key, clip_key));
    const SavedClip& slot = snapshot.clips[index];
    if (snapshot.final_write || slot.prepared_sha256 || slot.accepted) return step_error(prepared_fixed_text);
    std::filesystem::path path = prepared_recording_path(location, batch_key, slot_key(slot));
    TRY(remove_prepared_files(path));
    return path;
}

// The first call saves the copy's hash in its slot. A later call with the same bytes returns the
// copy without writing, and one with different bytes fails, so the hash never changes once set.
core::Result<HashedRecording> pin_prepared_recording(const RecoveryLocation& location, const core::Uuid& batch_key,
                                                     const core::Uuid& clip_key) {
    const auto lock = TRY(take_short_lock(location));
    auto [snapshot, index] = TRY(find_recovery_slot(location, batch_key, clip_key));
    // A reference into `snapshot`, so setting the hash below changes what is saved.
    SavedClip& slot = snapshot.clips[index];
    HashedRecording copy = TRY(hash_recording_file(prepared_recording_path(location, batch_key, slot_key(slot))));
    if (snapshot.final_write || slot.accepted) return step_error(prepared_fixed_text);
    if (!slot.prepared_sha256) {
        slot.prepared_sha256 = copy.sha256;
        TRY(save_recovery_envelope(location, snapshot));
        return copy;
    }
    if (*slot.prepared_sha256 == copy.sha256) return copy;
    return step_error(prepared_fixed_text);
}

// Index and clip key must both point to the same slot. Storing a receipt with the same id again is
// allowed and replaces the saved one; a different id for an accepted slot is refused.
core::Result<void> store_staging_receipt(const RecoveryLocation& location, const core::Uuid& batch_key,
                                         std::size_t slot_index, const core::Uuid& clip_key, const api::Clip& receipt) {
    const auto lock = TRY(take_short_lock(location));
    Snapshot snapshot = TRY(load_existing(location, report_removed_text));
    if (snapshot.write.key != batch_key || snapshot.final_write) return step_error(approved_report_changed_text);
    if (slot_index >= snapshot.clips.size()) return step_error(selection_changed_text);
    SavedClip& slot = snapshot.clips[slot_index];
    if (slot_key(slot) != clip_key || receipt.attached) return step_error(invalid_receipt_text);
    if (slot.accepted && slot.accepted->id != receipt.id) return step_error(different_recording_text);
    slot.accepted = clone_clip_receipt(receipt);
    return save_recovery_envelope(location, snapshot);
}

// Does not take the caller's request on its word: it rebuilds the final request from the saved
// confirmed one and the saved receipts, and stores the given one only if both are equal. With
// receipts a1 and b2 in slot order, a request that lists b2 before a1 is refused.
core::Result<void> store_final_request(const RecoveryLocation& location,
                                       const workflow::WorkflowRequest& final_request) {
    const auto lock = TRY(take_short_lock(location));
    Snapshot snapshot = TRY(load_existing(location, report_removed_text));
    const std::vector<std::string> ids = TRY(collect_accepted_clip_ids(snapshot.clips));
    const ConfirmedRequest confirmed = TRY(parse_saved_request(snapshot.write, snapshot.record));
    const workflow::WorkflowRequest rebuilt = TRY(set_companion_clip_ids(confirmed.request, ids));
    Write given = TRY(write_from_confirmed_report(final_request));
    const Write expected = TRY(write_from_confirmed_report(rebuilt));
    if (!writes_equal(given, expected)) return step_error(final_mismatch_text);
    snapshot.final_write = std::move(given);
    snapshot.final_refused = false;
    // The save has to succeed before the copies go; if it fails, they are still there for another
    // try.
    TRY(save_recovery_envelope(location, snapshot));
    // The report is complete without them; a copy left behind is swept with
    // the file later.
    (void)remove_prepared_recordings(location, snapshot);
    return core::success();
}

// Succeeds without removing anything when there is no file, or when the stored final request is
// absent or differs from the one sent, since the file then belongs to a report that may still be
// waiting.
core::Result<void> finish_report_recovery(const RecoveryLocation& location, const workflow::WorkflowRequest& request) {
    const auto lock = TRY(take_short_lock(location));
    const auto loaded = TRY(load_recovery_envelope(location));
    if (!loaded) return core::success();
    const Write sent = TRY(write_from_confirmed_report(request));
    if (!loaded->final_write || !writes_equal(*loaded->final_write, sent)) return core::success();
    // The names of the copies come from the snapshot, so the recovery file goes last: if a removal
    // fails, the file is still there to find them by.
    TRY(remove_prepared_recordings(location, *loaded));
    return remove_file_if_present(location.path);
}

}  // namespace evidence_upload
