#pragma once
// The application-data folder that holds every local file of the program,
// and the single-instance lock inside it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "core/system_words.h"
#include "platform/file_lock.h"

namespace settings {

// "<user data folder>/Ostrel Companion"; none when the user data folder is
// unavailable. Read anew on every call; creates nothing.
std::optional<std::filesystem::path> app_data_dir();

// A copy that has closed its window but not yet ended holds its
// runtime.lock for a few seconds more (closing.lock says so). A new start
// then waits for it rather than refusing to start, for a little longer than
// such an end may take (app::kEndBound).
inline constexpr std::chrono::seconds kClosingWait{15};
inline constexpr std::string_view kStillClosing = "Ostrel Companion is still closing. Try again in a moment.";

// Takes runtime.lock, held until the returned lock is dropped (in practice
// at process exit). Fails at once when another copy holds it and is not
// closing; while the other copy is closing, tries again until `closing_wait`
// has passed, then fails with `kStillClosing`.
core::Result<platform::FileLock> acquire_instance_lock(std::chrono::milliseconds closing_wait = kClosingWait);

// Takes closing.lock beside runtime.lock, for a copy whose window has
// closed and that is ending: held until the process ends.
core::Result<platform::FileLock> mark_instance_closing();

// Folders of the application-data folder that the program writes into.
inline constexpr const char* kDraftsFolder = "Drafts";  // named again by workflow/drafts.cpp
inline constexpr const char* kClipsFolder = "Clips";
inline constexpr const char* kPrivatePreviewsFolder = "Private previews";
inline constexpr const char* kRecoveryFolder = "Report recovery";  // named again by evidence_upload

// Run once at start-up, after the instance lock is held (so no other copy
// is writing), before anything of ours writes: deletes what a crash left
// half-written in the folders the program writes, apart from the clip
// library's. These are the atomic writer's ".<uuid>.tmp" files in the
// application-data folder, Drafts, Private previews and Report recovery,
// and the panel downloads' ".<uuid>.download" files in Private previews.
// Each folder is listed once; only files of exactly that naming go; a
// folder that is a link is not entered. Returns how many files went.
std::size_t sweep_leftover_files();

// The same for the Clips folder, which grows with the library and so is
// swept off the start-up path: ".<uuid>.tmp", the panel downloads'
// ".<uuid>.download" and ".<uuid>.partial.download", and unfinished clips
// "<uuid>.partial.mp4", in one listing. The caller keeps every writer of
// those names waiting until it has returned: the sweep cannot tell a
// crash's file from one being written.
std::size_t sweep_leftover_clip_files();

inline constexpr const char* kAppDataUnavailable = core::kSystemWords.app_data_unavailable;

}  // namespace settings
