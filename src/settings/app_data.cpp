#include "settings/app_data.h"

#include <span>

#include "core/json_file.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace settings {

std::optional<std::filesystem::path> app_data_dir() {
    auto base = platform::user_data_dir();
    if (!base) return std::nullopt;
    return *base / "Ostrel Companion";
}

namespace {

constexpr core::LeftoverName kTemporary{".", ".tmp"};

}  // namespace

std::size_t sweep_leftover_files() {
    const auto dir = app_data_dir();
    if (!dir) return 0;
    std::size_t removed = core::remove_leftover_files(*dir, std::span(&kTemporary, 1));
    for (const char* folder : {kDraftsFolder, kRecoveryFolder}) {
        removed += core::remove_leftover_files(*dir / folder, std::span(&kTemporary, 1));
    }
    // A panel download's temporary file: a private recording must not
    // outlive a crash.
    constexpr core::LeftoverName previews[] = {kTemporary, {".", ".download"}};
    removed += core::remove_leftover_files(*dir / kPrivatePreviewsFolder, previews);
    return removed;
}

std::size_t sweep_leftover_clip_files() {
    const auto dir = app_data_dir();
    if (!dir) return 0;
    // The panel downloads' temporary files (a copy for the library, and the
    // download of a copy that then waits for the probe), and
    // "{uuid}.partial.mp4": where a recording, an export, a replay save or a
    // panel copy waits for the probe gate. Only our own writers make these
    // names, and none runs before this sweep has ended, so any such file is
    // a crash's.
    constexpr core::LeftoverName clips[] = {
        kTemporary, {".", ".download"}, {".", ".partial.download"}, {"", ".partial.mp4"}};
    return core::remove_leftover_files(*dir / kClipsFolder, clips);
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
