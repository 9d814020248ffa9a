#include "media/replay_commands.h"

#include <string>

namespace media {

core::Result<ToolCommand> replay_segment_command(std::uint32_t width, std::uint32_t height,
                                                 const std::filesystem::path& session_folder) {
    ToolCommand command = TRY(ffmpeg_command());
    command.args_of("-f", "rawvideo", "-pix_fmt", "bgra", "-s", std::to_string(width) + "x" + std::to_string(height),
                    "-framerate", "30", "-i", "pipe:0", "-vf", std::string(kClipScaleFilter));
    push_encoder_args(command);
    // A key frame on every 60th frame and nowhere else, so every segment is
    // exactly two seconds and a save can tell from a frame count which
    // segment holds a frame.
    command.args_of("-g", "60", "-keyint_min", "60", "-sc_threshold", "0", "-bf", "0", "-f", "segment", "-segment_time",
                    "2", "-reset_timestamps", "1", "-segment_format", "mp4", std::string(kReplaySegmentPattern));
    command.std_in = platform::StreamMode::Pipe;
    command.std_out = platform::StreamMode::Null;
    command.std_err = platform::StreamMode::Null;
    command.working_dir = session_folder;
    return command;
}

core::Result<ToolCommand> replay_join_command(const std::filesystem::path& save_folder,
                                              const std::filesystem::path& output) {
    ToolCommand command = TRY(ffmpeg_command());
    // "-safe 1" refuses any list entry that is not a plain relative name,
    // and the file protocol alone is allowed for the list and its entries.
    command.args_of("-nostdin", "-protocol_whitelist", "file", "-f", "concat", "-safe", "1", "-i",
                    std::string(kReplayListName), "-map", "0:v:0", "-c", "copy", "-an", "-movflags", "+faststart", "-f",
                    "mp4", output);
    command.std_in = platform::StreamMode::Null;
    command.std_out = platform::StreamMode::Null;
    command.std_err = platform::StreamMode::Null;
    command.working_dir = save_folder;
    return command;
}

}  // namespace media
