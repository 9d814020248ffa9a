#pragma once
// The clip probe gate. The program keeps, shows, edits and uploads only one
// narrow kind of clip: a local MP4 file of 1 byte to 100 MiB holding exactly
// one H.264 video stream (nothing else, so no sound) of 2 x 2 to 1920 x 1080
// pixels, lasting at most ten minutes. Every job that makes a clip probes
// its output before publishing it; every job that reads one probes it first.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "core/time.h"

namespace media {

inline constexpr std::uint64_t kMaxClipBytes = 104'857'600;
inline constexpr std::uint64_t kMaxClipMs = 600'000;

inline constexpr const char* kClipFileRefused = "The clip must be a local file between 1 byte and 100 MiB.";
inline constexpr const char* kClipKindRefused =
    "The clip must be a silent H.264 MP4 up to 10 minutes at 1080p or lower.";
inline constexpr const char* kFfprobeMissing = "FFprobe was not found on PATH.";
inline constexpr const char* kFfprobeFailed = "FFprobe could not read the completed MP4.";

// A clip file's size and last-write time. Two of them taken from one path
// at different moments tell whether the file changed in between.
struct ClipFileInfo {
    std::uint64_t size = 0;
    core::SystemTime modified{};
    bool operator==(const ClipFileInfo&) const = default;
};

struct ClipProbe {
    ClipFileInfo file_info;     // read just before FFprobe ran
    std::uint64_t duration_ms;  // 1 to 600,000
};

// The file itself, read without following a link: a link, a folder, an empty
// file or one above 100 MiB is refused.
core::Result<ClipFileInfo> check_clip_file(const std::filesystem::path& path);

// `check_clip_file`, then FFprobe, then the rules above.
core::Result<ClipProbe> probe_clip(const std::filesystem::path& path);

// The judgement of FFprobe's JSON answer alone: the clip's duration in
// milliseconds, the JSON reader's error, or the refusal sentence.
core::Result<std::uint64_t> judge_probe_output(std::string_view ffprobe_json);

}  // namespace media
