#include "settings/app_data.h"

#include "core/json_file.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace settings {

std::optional<std::filesystem::path> app_data_dir() {
    auto base = platform::user_data_dir();
    if (!base) return std::nullopt;
    return *base / "Ostrel Companion";
}

std::size_t sweep_leftover_files() {
    const auto dir = app_data_dir();
    if (!dir) return 0;
    std::size_t removed = core::remove_leftover_temporary_files(*dir);
    for (const char* folder : {kDraftsFolder, kClipsFolder, kPrivatePreviewsFolder, kRecoveryFolder}) {
        removed += core::remove_leftover_temporary_files(*dir / folder);
    }
    // The panel downloads' temporary files: a copy for the library, and a
    // private preview (a private recording must not outlive a crash).
    removed += core::remove_leftover_temporary_files(*dir / kClipsFolder, ".download");
    removed += core::remove_leftover_temporary_files(*dir / kClipsFolder, ".partial.download");
    removed += core::remove_leftover_temporary_files(*dir / kPrivatePreviewsFolder, ".download");
    // "{uuid}.partial.mp4": where a recording, an export, a replay save or a
    // panel copy waits for the probe gate. At start-up no job of ours writes
    // one, so any such file is a crash's unfinished clip.
    removed += core::remove_leftover_temporary_files(*dir / kClipsFolder, ".partial.mp4", "");
    return removed;
}

core::Result<platform::FileLock> acquire_instance_lock() {
    auto dir = app_data_dir();
    if (!dir) return core::Error{kAppDataUnavailable};
    TRY(platform::create_directories(*dir));
    platform::LockFailure failure = platform::LockFailure::None;
    auto lock = platform::FileLock::try_acquire(*dir / "runtime.lock", failure);
    if (lock) return lock;
    // The lock file itself could not be opened: the system's own text.
    if (failure == platform::LockFailure::OpenFailed) return lock.take_error();
    const char* reason = failure == platform::LockFailure::WouldBlock
                             ? "lock acquisition failed because the operation would block"
                             : "lock acquisition failed due to I/O error";
    return core::Error{std::string(core::kSystemWords.app_lock_refused) + reason};
}

}  // namespace settings
