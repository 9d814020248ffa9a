#pragma once
// The steps an evidence upload takes through the account's recovery file.
// Each reads the file, checks that it still describes the same report and
// clips, changes at most one thing and writes it back, under the short
// `lock` while the run holds `transfer.lock`. Together they make sure a
// source recording did not change since the report was confirmed, that each
// clip is uploaded from exactly the bytes pinned for it, that each slot
// keeps the receipt of what the panel accepted for it, and that the request
// finally sent is the confirmed one plus the staged clip ids.
//
// A slot is fresh (nothing yet), pinned (`prepared_sha256` stored) or
// staged (`accepted` stored); `final_write` ends the changes to slots.
//
// Linux has no "open for reading, deny writers": the handles below deny
// nothing; another program may still write, rename or replace the file.
// Every check is therefore made again where the bytes are used: a source's
// identity (device, inode, size and change time of the descriptor kept
// since it was hashed) is compared with what its name holds before and
// after FFmpeg reads it by name (see upload_run.cpp), and every prepared
// copy is hashed again by the upload itself as it is sent and compared with
// the pinned digest.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/clip.h"
#include "core/result.h"
#include "core/uuid.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/snapshot.h"
#include "evidence_upload/upload_job.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

inline constexpr std::uint64_t max_recording_bytes = 104'857'600;

inline constexpr std::string_view source_missing_text = "The confirmed source recording is missing or busy.";
inline constexpr std::string_view source_invalid_size_text = "The confirmed source recording has an invalid size.";
inline constexpr std::string_view report_already_waiting_text =
    "A confirmed report is already waiting. Resume or discard it before confirming another report.";
inline constexpr std::string_view invalid_evidence_selection_text = "The report has an invalid evidence selection.";
inline constexpr std::string_view report_removed_text = "The approved report was removed from recovery.";
inline constexpr std::string_view confirmed_report_changed_text = "The confirmed report changed.";
inline constexpr std::string_view evidence_selection_changed_text = "The confirmed evidence selection changed.";
inline constexpr std::string_view receipt_already_attached_text =
    "A saved staging receipt is already marked attached. Check the report on the panel.";
inline constexpr std::string_view receipts_changed_text =
    "Saved staging receipts changed. Reopen recovery before retrying.";
inline constexpr std::string_view upload_changed_text = "The confirmed report upload changed.";
inline constexpr std::string_view prepared_missing_text =
    "The prepared recording is missing or busy. Its exact bytes are required to resume this report.";
inline constexpr std::string_view prepared_changed_text =
    "The prepared recording changed. Its exact bytes are required to resume this report.";
inline constexpr std::string_view prepared_fixed_text =
    "The prepared recording is already fixed for this report attempt.";
inline constexpr std::string_view approved_report_changed_text = "The approved report changed.";
inline constexpr std::string_view selection_changed_text = "The evidence selection changed.";
inline constexpr std::string_view invalid_receipt_text =
    "The panel returned an invalid staging receipt for this evidence slot.";
inline constexpr std::string_view different_recording_text =
    "The panel returned a different recording for this evidence slot.";
inline constexpr std::string_view awaiting_receipt_text = "A selected recording is still awaiting a panel receipt.";
inline constexpr std::string_view final_mismatch_text =
    "The final report does not match the confirmed request and its staged clips.";

// "{title} changed after confirmation. Review the recording before
// submitting a new report."
std::string source_changed_text(std::string_view title);

// A file held open for reading and the SHA-256 of what was read.
struct HashedRecording {
    platform::File file;
    std::string sha256;  // 64 lower-case hex digits
};

// A regular file of 1 to 100 MiB (a link or a folder is refused), read in
// 64 KiB blocks. The handle stays open.
core::Result<HashedRecording> hash_recording_file(const std::filesystem::path& path);

// Same length and, pair by pair, the same selection id, trim and slot key.
bool clip_lists_match(const std::vector<SavedClip>& slots, const std::vector<StagedClip>& clips);

// The receipt id of every slot, in slot order; a slot without a usable
// receipt fails it.
core::Result<std::vector<std::string>> collect_accepted_clip_ids(const std::vector<SavedClip>& slots);

// Writes the recovery file of a newly confirmed report (hashing every
// source), or accepts the file of the same report already written.
core::Result<void> begin_report_recovery(const EvidenceUploadJob& job);

// A source recording checked before a run, kept open until the run ends.
struct KeptSource {
    std::size_t index = 0;  // the clip's place in the job
    platform::File file;
    platform::FileIdentity identity;  // of the descriptor the digest was read through
};

// Before a run: the file still holds this report, its slots match the
// job's clips and receipts, and every source still to be prepared has the
// bytes it had at confirmation. Returns those sources, in clip order.
// Takes no lock: the run holds `transfer.lock`.
core::Result<std::vector<KeptSource>> check_recovery_before_retry(const EvidenceUploadJob& job);

// Whether the name of a kept source still holds exactly the bytes that were
// checked: the same file, not written since.
bool source_unchanged(const KeptSource& source, const std::filesystem::path& path);

// The loaded snapshot and the index of the slot keyed `clip_key`. The
// caller holds `lock`.
core::Result<std::pair<Snapshot, std::size_t>> find_recovery_slot(const RecoveryLocation& location,
                                                                  const core::Uuid& batch_key,
                                                                  const core::Uuid& clip_key);

struct PinnedCopy {
    std::filesystem::path path;
    platform::File file;
    std::string sha256;  // the pinned digest, which the bytes were checked against
};

// The copy pinned by an earlier attempt, verified against its digest, or
// nothing when none is pinned.
core::Result<std::optional<PinnedCopy>> reopen_pinned_recording(const RecoveryLocation& location,
                                                                const core::Uuid& batch_key,
                                                                const core::Uuid& clip_key);

// Removes a fresh slot's stale copies and returns where its copy is made.
core::Result<std::filesystem::path> clear_prepared_recording(const RecoveryLocation& location,
                                                             const core::Uuid& batch_key, const core::Uuid& clip_key);

// Stores the finished copy's digest in its slot (or accepts the same digest
// stored before); the handle stays open during the upload.
core::Result<HashedRecording> pin_prepared_recording(const RecoveryLocation& location, const core::Uuid& batch_key,
                                                     const core::Uuid& clip_key);

core::Result<void> store_staging_receipt(const RecoveryLocation& location, const core::Uuid& batch_key,
                                         std::size_t slot_index, const core::Uuid& clip_key, const api::Clip& receipt);

// Stores the run's final request after proving it is the confirmed request
// plus the stored receipts' ids, then removes the prepared copies.
core::Result<void> store_final_request(const RecoveryLocation& location,
                                       const workflow::WorkflowRequest& final_request);

// After the panel accepted `request`: removes the prepared copies and the
// file when its final request is that one; anything else is kept.
core::Result<void> finish_report_recovery(const RecoveryLocation& location, const workflow::WorkflowRequest& request);

}  // namespace evidence_upload
