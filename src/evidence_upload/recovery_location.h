#pragma once
// Where an account's report recovery lives: `Report recovery/{digest}.json`
// in the application-data folder, two lock files beside it, and the
// prepared upload copies of its clips. The digest names every one of them,
// is the `account` inside the file and is bound into its protection, so the
// text it is made from must never change between versions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "core/uuid.h"
#include "evidence_upload/snapshot.h"
#include "platform/file_lock.h"
#include "platform/fs.h"

namespace evidence_upload {

struct RecoveryLocation {
    std::filesystem::path path;  // `{digest}.json` in the `Report recovery` folder
    std::string digest;          // 64 lower-case hex digits
    // The per-user key that protects the file, in the application-data
    // folder; it is the same for every account of this user.
    std::filesystem::path key_file;
};

inline constexpr std::string_view no_stable_account_text = "This panel session has no stable account ID.";
inline constexpr std::string_view settings_folder_unavailable_text = "The local settings folder is unavailable.";
inline constexpr std::string_view missing_recovery_folder_text = "Missing recovery folder.";
inline constexpr std::string_view recovery_in_use_text = "The report recovery file is in use. Retry in a moment.";

inline constexpr std::string_view recovery_folder_name = "Report recovery";
inline constexpr std::string_view protection_key_name = "protection.key";
// Prefixes the account id text in the digest's input. Part of every
// existing file's name: never change it.
inline constexpr std::string_view scope_prefix = "ostrel-companion/report-recovery/v1:";
static_assert(scope_prefix.size() == 36);

// The account id as the digest hashes it: a number's JSON text (integers as
// their decimal digits; other numbers in a fixed form written here, not by
// the JSON library), or a string of at most 256 bytes, trimmed of white
// space at both ends and not empty. Nothing for anything else.
std::optional<std::string> account_id_text(const core::Json& account_id);

// Lower-case hex SHA-256 of the scope prefix followed by the id text.
std::string scope_digest(std::string_view account_id_text);

// The location of the account's recovery file; creates nothing.
// `app_data_dir` is the application-data folder, none when unavailable.
core::Result<RecoveryLocation> locate_report_recovery(const core::Json& account_id,
                                                      const std::optional<std::filesystem::path>& app_data_dir);

// Takes `{digest}.lock` or `{digest}.transfer.lock` (extension "lock" or
// "transfer.lock") beside the recovery file, creating the folder first. It
// never waits: a lock held by anyone, in this process or another, fails at
// once with `recovery_in_use_text`, an error of the kind `Busy`. The lock lasts as long as the returned
// object. Lock files are never written and never deleted. When both are
// held, `transfer.lock` is taken first and released last.
core::Result<platform::FileLock> open_recovery_lock(const std::filesystem::path& recovery_path,
                                                    std::string_view extension);

// Both locks of one recovery file, for the operations that hold both.
// Members are released in reverse order: `lock` first, `transfer` last.
struct RecoveryLocks {
    platform::FileLock transfer;
    platform::FileLock lock;
};

// `transfer.lock`, then `lock`; nothing is held when either fails.
core::Result<RecoveryLocks> open_recovery_locks(const std::filesystem::path& recovery_path);

// `{digest}-{batch}-{clip}.mp4` beside the recovery file.
std::filesystem::path prepared_recording_path(const RecoveryLocation& location, const core::Uuid& batch_key,
                                              const core::Uuid& clip_key);

// A file that does not exist is no error.
core::Result<void> remove_file_if_present(const std::filesystem::path& path);

// Deletes X.part.partial.mp4, X.part.mp4 and X (the pinned copy X), in that
// order; the first failure stops it.
core::Result<void> remove_prepared_files(const std::filesystem::path& prepared_path);

// `remove_prepared_files` for every slot, in slot order, under the stored
// request's key as batch key.
core::Result<void> remove_prepared_recordings(const RecoveryLocation& location, const Snapshot& snapshot);

// The prepared copies, then the recovery file; a failure keeps the file.
core::Result<void> discard_recovery_files(const RecoveryLocation& location, const Snapshot& snapshot);

// Keeps a file open for the rest of an upload run; a handle that cannot be
// stored is closed.
void keep_open_handle(std::vector<platform::File>& handles, platform::File handle);

}  // namespace evidence_upload
