/*
 * Builds tool commands and runs them as child processes. A job usually starts from
 * `ffmpeg_command`, appends input options, the input and then output options, and passes the
 * result to a run function, which turns it into a process spec through `to_spec`. Order matters
 * throughout, since FFmpeg applies options to the next file named after them. The one piece of
 * shared state is a per-thread pointer to a stop flag, set by `ToolStopScope` and read when a run
 * begins.
 */
#include "media/runner.h"

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/fs.h"

namespace media {

// Only the part before the first slash can look like a protocol: "pipe:1" becomes "./pipe:1",
// while "clips/a:b.mp4" stays as it is. An absolute path is passed unchanged.
ToolCommand& ToolCommand::arg(const std::filesystem::path& path) {
    std::string text = platform::path_to_utf8(path);
    if (path.is_relative()) {
        std::string_view first = std::string_view(text).substr(0, text.find('/'));
        if (text.starts_with('-') || first.find(':') != std::string_view::npos) text.insert(0, "./");
    }
    args.push_back(std::move(text));
    return *this;
}

platform::ProcessSpec ToolCommand::to_spec() const {
    platform::ProcessSpec process;
    process.program = program;
    process.args = args;
    process.std_in = std_in;
    process.std_out = std_out;
    process.std_err = std_err;
    process.working_dir = working_dir;
    process.env_remove = env_remove;
    process.env_set = env_set;
    // Every tool runs for a job that waits for it; one left running after a
    // crash would go on writing a partial file nobody owns.
    process.end_with_parent = true;
    return process;
}

std::optional<std::filesystem::path> find_on_path(std::string_view file_name) {
    auto path = platform::env_var("PATH");
    if (!path) return std::nullopt;
    const auto name = platform::path_from_utf8(platform::executable_file_name(file_name));
    for (const auto& folder : platform::absolute_search_folders(*path)) {
        std::filesystem::path candidate = folder / name;
        if (platform::is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

bool media_tools_available() { return find_on_path(kFfmpegName).has_value() && find_on_path(kFfprobeName).has_value(); }

core::Result<ToolCommand> ffmpeg_command() {
    auto program = find_on_path(kFfmpegName);
    if (!program) return core::Error{"FFmpeg was not found on PATH."};
    ToolCommand command;
    command.program = *program;
    command.args_of("-hide_banner", "-loglevel", "error", "-n");
    return command;
}

void push_encoder_args(ToolCommand& command) {
    command.args_of("-an", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-b:v", "1200k", "-maxrate",
                    "1200k", "-bufsize", "1200k", "-r", "30");
}

void push_clip_encode_args(ToolCommand& command, const std::filesystem::path& output) {
    command.args_of("-map", "0:v:0", "-map_metadata", "-1", "-map_metadata:s:v", "-1", "-map_chapters", "-1", "-vf",
                    std::string(kClipScaleFilter), "-r", "30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                    "yuv420p", "-b:v", "1200k", "-maxrate", "1200k", "-bufsize", "1200k", "-an", "-movflags",
                    "+faststart", "-f", "mp4", output);
}

void push_clip_input(ToolCommand& command, const std::filesystem::path& path) {
    // These options must stand before `-i` to govern the input; an input seek has to be pushed
    // before this call.
    command.args_of("-protocol_whitelist", "file", "-f", "mov", "-i", path);
}

void push_png_to_stdout(ToolCommand& command) {
    command.args_of("-c:v", "png", "-threads", "1", "-f", "image2pipe", "pipe:1");
}

// The padding carries the value: 1005 ms splits into 1 and 5, and without the zeros "1.5" would
// mean 1500 ms.
std::string time_text(std::uint64_t ms) { return fmt::format("{}.{:03}", ms / 1000, ms % 1000); }

namespace {

// Null means that runs on this thread have no stop flag. Being per thread, a scope does not reach
// tools run by other threads.
thread_local const std::atomic<bool>* t_tool_stop = nullptr;

platform::RunOptions stoppable_run() {
    platform::RunOptions options;
    options.stop = t_tool_stop;
    return options;
}

}  // namespace

// The initializer saves the outer flag before the body replaces it. Only the address is kept, so
// the flag must outlive the scope.
ToolStopScope::ToolStopScope(const std::atomic<bool>& stop) : m_previous(t_tool_stop) { t_tool_stop = &stop; }

// Restoring the saved pointer is right only when scopes end in reverse order on the thread that
// made them, as local variables do.
ToolStopScope::~ToolStopScope() { t_tool_stop = m_previous; }

// Overrides whatever streams the command asked for. A tool that ran and failed is still a
// successful result here, so callers must check `exit_code` themselves.
core::Result<CapturedOutput> run_captured(ToolCommand command) {
    command.std_in = platform::StreamMode::Null;
    command.std_out = platform::StreamMode::Pipe;
    command.std_err = platform::StreamMode::Pipe;
    auto run = platform::run_process(command.to_spec(), stoppable_run());
    if (!run) return run.take_error();
    return CapturedOutput{run->exit_code, std::move(run->out)};
}

core::Result<int> run_silent(ToolCommand command) {
    command.std_in = platform::StreamMode::Null;
    command.std_out = platform::StreamMode::Null;
    command.std_err = platform::StreamMode::Null;
    auto run = platform::run_process(command.to_spec(), stoppable_run());
    if (!run) return run.take_error();
    return run->exit_code;
}

// No stop flag is passed on, so a `ToolStopScope` does not end this child; whoever receives it
// must.
core::Result<platform::ChildProcess> start_tool(const ToolCommand& command) {
    return platform::ChildProcess::start(command.to_spec());
}

}  // namespace media
