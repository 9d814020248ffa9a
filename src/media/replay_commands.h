#pragma once
// The two FFmpeg command lines of the instant-replay buffer: the segment
// encode that runs for as long as the buffer is on, and the join that turns
// copied segments into one clip without re-encoding.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "media/runner.h"

namespace media {

// What the segment encode writes into its working folder: "segment-" and
// eight decimal digits, numbered from 0.
inline constexpr std::string_view kReplaySegmentPattern = "segment-%08d.mp4";
// The concat list a replay save writes beside its copied segments.
inline constexpr std::string_view kReplayListName = "segments.txt";

// Raw BGRA frames of `width` x `height` from standard input (a pipe), at
// most 1280 x 720, H.264 at 1200k with a key frame every 60 frames, cut
// into two-second MP4 segments inside `session_folder` (the working
// folder, so the output pattern stays relative). Output streams go to the
// null device.
core::Result<ToolCommand> replay_segment_command(std::uint32_t width, std::uint32_t height,
                                                 const std::filesystem::path& session_folder);

// Joins the segments that "segments.txt" of `save_folder` names (the
// working folder) into a faststart MP4 at `output`, an absolute path,
// copying the video stream as it is. Every stream on the null device.
core::Result<ToolCommand> replay_join_command(const std::filesystem::path& save_folder,
                                              const std::filesystem::path& output);

}  // namespace media
