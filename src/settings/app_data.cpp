#include "settings/app_data.h"

#include <span>
#include <thread>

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

namespace {

constexpr const char* kInstanceLockName = "runtime.lock";
constexpr const char* kClosingLockName = "closing.lock";
constexpr auto kClosingPoll = std::chrono::milliseconds(100);

// Whether the copy that holds runtime.lock is closing: it holds closing.lock
// too. Taken for a moment to see; a lock that cannot be opened says nothing.
bool other_copy_closing(const std::filesystem::path& dir) {
    platform::LockFailure failure = platform::LockFailure::None;
    auto probe = platform::FileLock::try_acquire(dir / kClosingLockName, failure);
    return !probe && failure == platform::LockFailure::WouldBlock;
}

}  // namespace

core::Result<platform::FileLock> acquire_instance_lock(std::chrono::milliseconds closing_wait) {
    auto dir = app_data_dir();
    if (!dir) return core::Error{kAppDataUnavailable};
    TRY(platform::create_directories(*dir));
    const auto give_up = std::chrono::steady_clock::now() + closing_wait;
    for (;;) {
        platform::LockFailure failure = platform::LockFailure::None;
        auto lock = platform::FileLock::try_acquire(*dir / kInstanceLockName, failure);
        if (lock) return lock;
        // The lock file itself could not be opened: the system's own text.
        if (failure == platform::LockFailure::OpenFailed) return lock.take_error();
        if (failure == platform::LockFailure::WouldBlock && other_copy_closing(*dir)) {
            if (std::chrono::steady_clock::now() >= give_up) return core::Error{std::string(kStillClosing)};
            std::this_thread::sleep_for(kClosingPoll);
            continue;
        }
        const char* reason = failure == platform::LockFailure::WouldBlock
                                 ? "lock acquisition failed because the operation would block"
                                 : "lock acquisition failed due to I/O error";
        return core::Error{std::string(core::kSystemWords.app_lock_refused) + reason};
    }
}

core::Result<platform::FileLock> mark_instance_closing() {
    auto dir = app_data_dir();
    if (!dir) return core::Error{kAppDataUnavailable};
    platform::LockFailure failure = platform::LockFailure::None;
    return platform::FileLock::try_acquire(*dir / kClosingLockName, failure);
}

}  // namespace settings
