#include "media/relay_input.h"

#include <mutex>

namespace media {

namespace {

bool probe_request_size_option() {
    auto command = ffmpeg_command();
    if (!command) return false;
    command->args_of("-h", "protocol=http");
    auto run = run_captured(std::move(*command));
    if (!run) return false;
    return run->stdout_bytes.find("-initial_request_size") != std::string::npos;
}

}  // namespace

bool ffmpeg_has_http_request_size_option() {
    static std::once_flag once;
    static bool known = false;
    std::call_once(once, [] { known = probe_request_size_option(); });
    return known;
}

void push_relay_input(ToolCommand& command, std::string_view url, std::uint64_t start_ms,
                      std::chrono::milliseconds read_timeout) {
    if (ffmpeg_has_http_request_size_option()) {
        command.args_of("-initial_request_size", std::to_string(relay_request_size), "-request_size",
                        std::to_string(relay_request_size));
    }
    // No probing read of the first frames: the header tells all FFmpeg needs
    // up front, and the decoder learns the pixel format from the first frame
    // it decodes. Otherwise the first key frame is fetched for each decode,
    // wherever it starts.
    command.args_of("-probesize", "32");
    command.args_of("-nostdin", "-ss", time_text(start_ms), "-protocol_whitelist", "http,tcp", "-http_proxy", "",
                    "-seekable", "1", "-reconnect", "1", "-reconnect_delay_max", "0", "-enable_drefs", "0");
    // In microseconds. A read that times out is retried once on a new
    // connection (the reconnect above), and the demuxer may try a few reads
    // more before it gives up: a silent relay ends FFmpeg after some
    // multiple of this, which is why the decodes have bounds of their own.
    command.args_of("-rw_timeout",
                    std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(read_timeout).count()));
    command.args_of("-f", "mov", "-i", std::string(url));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "FFREPORT"}) {
        command.env_remove.emplace_back(name);
    }
    command.env_set.emplace_back("no_proxy=127.0.0.1");
    command.env_set.emplace_back("NO_PROXY=127.0.0.1");
}

void push_review_still_output(ToolCommand& command) {
    command.args_of("-map", "0:v:0", "-frames:v", "1", "-vf", std::string(kPreviewScaleFilter));
    push_png_to_stdout(command);
}

void push_review_preview_output(ToolCommand& command) {
    command.args_of("-an", "-map", "0:v:0", "-vf",
                    "fps=12,scale=w=min(640\\,iw):h=min(360\\,ih):force_original_aspect_ratio=decrease");
    push_png_to_stdout(command);
}

}  // namespace media
