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
    removed += core::remove_leftover_temporary_files(*dir / kClipsFolder, ".download");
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
    return core::Error{std::string("Ostrel Companion is already open or the system could not take the app lock. ") +
                       reason};
}

}  // namespace settings
