#pragma once
// Exclusive, fail-at-once locks on a file held open for as long as the lock
// lives (flock: excludes other processes and other descriptors of our own).

#include <filesystem>

#include "core/result.h"
#include "platform/fs.h"

namespace platform {

enum class LockFailure { None, OpenFailed, WouldBlock, Other };

class FileLock {
  public:
    // Opens (creating, never truncating) and locks `path`. On failure
    // `failure` says whether another holder has it.
    static core::Result<FileLock> try_acquire(const std::filesystem::path& path, LockFailure& failure);

    FileLock(FileLock&&) = default;
    FileLock& operator=(FileLock&&) = default;
    // Closing the descriptor releases the lock.
    ~FileLock() = default;

  private:
    explicit FileLock(File file) : m_file(std::move(file)) {}
    File m_file;
};

}  // namespace platform
