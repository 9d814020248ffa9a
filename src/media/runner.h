// The media module: every FFmpeg and FFprobe command line and all parsing
// of their output, the clip library folder, clip side files, and the PNG
// stream reader the players share. Callers pass paths and milliseconds; no
// other module spells an FFmpeg argument.
//
// A job runs on a worker of its caller; a `ToolStopScope` on that worker
// kills the tool it runs once the caller's stop flag is raised, and the
// job's own failure path removes what it had written.

#pragma once
// FFmpeg and FFprobe: finding them on PATH, the base FFmpeg command every job
// starts from, the argument sets the clip jobs share, and the two ways a
// clip job runs a command to completion.
//
// FFmpeg's command lines stay inside media; callers above it think in
// milliseconds and paths.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/process.h"

namespace media {

// One child process before it is started: the program's full path, its
// arguments in order, what each standard stream is, and an optional working
// folder. Arguments are passed as a vector, never through a shell, so each
// reaches the tool exactly as written (the backslashes of the filters too).
// Streams default to the null device, so a tool never writes into the
// program's own output or reads its input; a job asks for the pipes it uses.
struct ToolCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    platform::StreamMode std_in = platform::StreamMode::Null;
    platform::StreamMode std_out = platform::StreamMode::Null;
    platform::StreamMode std_err = platform::StreamMode::Null;
    std::optional<std::filesystem::path> working_dir;
    // Environment changes for the child (see platform::ProcessSpec).
    std::vector<std::string> env_remove;
    std::vector<std::string> env_set;

    ToolCommand& arg(const char* text) { return arg(std::string(text)); }
    ToolCommand& arg(std::string text) {
        args.push_back(std::move(text));
        return *this;
    }
    // A relative path that FFmpeg could read as an option ("-y") or as a
    // protocol ("pipe:1", "http:x") is passed as "./..." instead: the same
    // file, never anything else.
    ToolCommand& arg(const std::filesystem::path& path);
    template <class... Texts>
    ToolCommand& args_of(Texts&&... texts) {
        (arg(std::forward<Texts>(texts)), ...);
        return *this;
    }

    platform::ProcessSpec to_spec() const;
};

inline constexpr std::string_view kFfmpegName = "ffmpeg";
inline constexpr std::string_view kFfprobeName = "ffprobe";

// The first absolute PATH entry holding `file_name` as an executable file
// (links followed; folders passed over). Relative and empty entries are
// never searched, so the current folder cannot supply a tool. Looked up anew
// on every call: a tool installed or removed while we run is seen by the
// next job.
std::optional<std::filesystem::path> find_on_path(std::string_view file_name);

// Both tools on PATH. FFprobe is looked up only when FFmpeg was found.
bool media_tools_available();

// FFmpeg with "-hide_banner", "-loglevel", "error", "-n" ("-n": never
// overwrite an output), or "FFmpeg was not found on PATH.".
core::Result<ToolCommand> ffmpeg_command();

// "-an" "-c:v" "libx264" "-preset" "veryfast" "-pix_fmt" "yuv420p" "-b:v"
// "1200k" "-maxrate" "1200k" "-bufsize" "1200k" "-r" "30".
void push_encoder_args(ToolCommand& command);
// The clip encode: first video stream only, no metadata or chapters, scaled
// to at most 1280 x 720, 30 fps H.264 at 1200k, silent, faststart MP4 to
// `output`.
void push_clip_encode_args(ToolCommand& command, const std::filesystem::path& output);

// Shared argument texts.
inline constexpr std::string_view kClipScaleFilter =
    "scale=w=min(1280\\,iw):h=min(720\\,ih):force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1";
inline constexpr std::string_view kPreviewScaleFilter =
    "scale=w=min(854\\,iw):h=min(480\\,ih):force_original_aspect_ratio=decrease";
// "-protocol_whitelist" "file" "-f" "mov" "-i" {path}: read only through the
// file protocol and always with the MOV/MP4 demuxer, whatever the name.
void push_clip_input(ToolCommand& command, const std::filesystem::path& path);
// "-c:v" "png" "-threads" "1" "-f" "image2pipe" "pipe:1".
void push_png_to_stdout(ToolCommand& command);

// Milliseconds as FFmpeg time text: whole seconds, a point, three digits
// (1005 ms is "1.005").
std::string time_text(std::uint64_t ms);

// While a scope lives on a thread, the tools that thread runs to completion
// (`run_captured`, `run_silent`) are killed as soon as `stop` is raised, and
// a tool started after that is killed at once. A job told to stop thus
// fails at its current tool, and its own failure path removes what it had
// written. Scopes nest; the innermost holds.
class ToolStopScope {
  public:
    explicit ToolStopScope(const std::atomic<bool>& stop);
    ~ToolStopScope();
    ToolStopScope(const ToolStopScope&) = delete;
    ToolStopScope& operator=(const ToolStopScope&) = delete;

  private:
    const std::atomic<bool>* m_previous;
};

struct CapturedOutput {
    int exit_code = 0;
    std::string stdout_bytes;
};

// Standard input from the null device; standard output collected, standard
// error drained and dropped; no time limit (a ToolStopScope can end it). The error is the system's text
// when the child cannot be started or waited for.
core::Result<CapturedOutput> run_captured(ToolCommand command);
// All three streams on the null device; no time limit (a ToolStopScope can
// end it); the exit code, 137 when it was stopped.
core::Result<int> run_silent(ToolCommand command);

// For jobs that stream (raw frames into FFmpeg's standard input, images out
// of its standard output) or must stop FFmpeg early: starts the command with
// the streams it names and hands the child over. Drive it through
// `platform::ChildProcess` (write_stdin, close_stdin, kill, wait), or run it
// whole with `platform::run_process(command.to_spec(), options)`.
core::Result<platform::ChildProcess> start_tool(const ToolCommand& command);

}  // namespace media
