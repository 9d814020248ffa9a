#pragma once
// The report recovery file: one JSON string (and a line feed) whose text is
// the base64 of the snapshot's compact JSON, sealed for this user with the
// account's scope digest bound in (platform/data_protection.h). Saving and
// loading take no lock: every caller holds the location's locks.
//
// The readers are pure functions of bytes, so that they can be fuzzed and
// table-tested without files or keys.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/snapshot.h"

namespace evidence_upload {

// The longest base64 text saved (the file is then at most 12,582,907 bytes
// with its quotes and line feed), and the largest file read back.
inline constexpr std::size_t max_saved_text_chars = 12'582'904;
inline constexpr std::uint64_t max_recovery_file_bytes = 12'582'912;

inline constexpr std::string_view report_too_large_text = "This report exceeds the recovery size limit.";
inline constexpr std::string_view saved_report_too_large_text = "The saved report exceeds the recovery size limit.";
inline constexpr std::string_view invalid_envelope_text = "The recovery envelope is invalid.";
inline constexpr std::string_view unreadable_snapshot_text = "Could not read the saved report request.";
inline constexpr std::string_view invalid_scope_text = "Invalid report recovery scope.";
inline constexpr std::string_view invalid_evidence_proof_text =
    "The saved evidence proof is invalid. Check this report on the panel before submitting it again.";

// "Could not unlock or protect the saved report for this user ({cause})."
std::string protection_failed_text(std::string_view cause);
// The cause when the sealed data does not open with this user's key and
// the location's digest.
inline constexpr std::string_view protection_mismatch_cause =
    "the file was changed, or was protected with another user key or for another account";

// Seals (`Protect`) or opens (`Unprotect`) `data` with the user key in
// `key_file`, the 64 digest characters bound as associated data. Every
// failure is `protection_failed_text` with its cause.
enum class Protection { Protect, Unprotect };
core::Result<std::vector<std::uint8_t>> protect_or_unprotect(const std::filesystem::path& key_file,
                                                             std::span<const std::uint8_t> data,
                                                             std::string_view digest, Protection direction);

// Replaces the file with the snapshot; the previous file stays whole until
// the final rename.
core::Result<void> save_recovery_envelope(const RecoveryLocation& location, const Snapshot& snapshot);

// The saved snapshot, none when there is no file, or a message. The
// snapshot has passed every check below; `final_write` is not checked.
core::Result<std::optional<Snapshot>> load_recovery_envelope(const RecoveryLocation& location);

// ---- The pure steps of loading ----

// The file's text: one JSON string with white space around it allowed,
// holding canonical base64 (standard alphabet, padded). Returns the decoded
// sealed bytes, or `invalid_envelope_text`.
core::Result<std::vector<std::uint8_t>> read_envelope_text(std::string_view file_text);

// The opened bytes as a snapshot that belongs to `digest`: a snapshot that
// does not read gives `unreadable_snapshot_text`; then the version, the
// account and the number of slots (`invalid_scope_text`), the stored request
// (`parse_saved_request`'s texts) and the slot keys
// (`invalid_evidence_proof_text`) are checked in that order.
core::Result<Snapshot> decode_recovery_snapshot(std::string_view json, std::string_view digest);

// The checks of `decode_recovery_snapshot` after reading.
core::Result<void> check_recovery_snapshot(const Snapshot& snapshot, std::string_view digest);

}  // namespace evidence_upload
