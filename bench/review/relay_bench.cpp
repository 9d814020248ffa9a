// FFmpeg decoding a 60-second clip (every frame, one thread, to the null
// muxer) three ways, one after the other in each run:
//   local  the file read from disk;
//   relay  through the loopback relay from a reader of the same file, which
//          isolates the relay's own cost;
//   panel  through the relay from the development panel's byte ranges over
//          TLS, the whole path of a review.
// Prints one line per run: "<local s> <relay s> <panel s>".
//
//   relay_bench [RUNS] [SECONDS]     (defaults 5 and 60)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "core/json.h"
#include "media/relay_input.h"
#include "media/runner.h"
#include "review_tools/media_relay.h"
#include "review_tools/review_media.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace {

[[noreturn]] void fail(const std::string& text) {
    std::cerr << "relay_bench: " << text << "\n";
    std::exit(1);
}

media::ToolCommand base() {
    auto command = media::ffmpeg_command();
    if (!command.ok()) fail(command.error().message);
    return std::move(command).value();
}

double timed(media::ToolCommand command) {
    command.args_of("-map", "0:v:0", "-threads", "1", "-f", "null", "-");
    const auto start = std::chrono::steady_clock::now();
    auto run = media::run_captured(std::move(command));
    const auto end = std::chrono::steady_clock::now();
    if (!run.ok() || run->exit_code != 0) fail("FFmpeg failed to decode");
    return std::chrono::duration<double>(end - start).count();
}

double through_relay(const std::shared_ptr<review_tools::ReviewMedia>& media) {
    auto relay = review_tools::start_media_relay(media);
    if (!relay.ok()) fail(relay.error().message);
    media::ToolCommand command = base();
    review_tools::add_relay_input_args(*relay, command, 0);
    const double seconds = timed(std::move(command));
    if (auto error = relay->take_error()) fail("the relay stored an error");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
    const std::string seconds = argc > 2 ? argv[2] : "60";
    testing_support::TempDir dir;
    const auto clip = dir / "clip.mp4";
    {
        media::ToolCommand make = base();
        make.args_of("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-an", "-c:v",
                     "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-b:v", "1200k", "-movflags",
                     "+faststart", clip);
        auto run = media::run_captured(std::move(make));
        if (!run.ok() || run->exit_code != 0) fail("could not make the clip");
    }
    const std::uint64_t total = std::filesystem::file_size(clip);

    // The file as a range reader, as the panel client would give it.
    auto file_media = std::make_shared<review_tools::ReviewMedia>(
        [&clip, total](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            std::ifstream in(clip, std::ios::binary);
            const std::uint64_t end = std::min(last, total - 1);
            std::string bytes(end - first + 1, '\0');
            in.seekg(static_cast<std::streamoff>(first));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return api::MediaRange{std::move(bytes), total};
        },
        total, review_tools::new_session_flag());

    testing_support::DevPanel panel;
    const std::string token = panel.mint_token();
    core::Json add = {{"id", "bench-1"}, {"file", clip.string()}};
    panel.control("POST", "/evidence/clips", &add);
    auto panel_media =
        review_tools::open_review_media(api::PanelEndpoint{panel.origin(), panel.ca_pem()}, token, "CADET_TRAINING",
                                        501, "bench-1", review_tools::new_session_flag());
    if (!panel_media.ok()) fail("could not open the clip on the development panel");

    for (int run = 0; run < runs; ++run) {
        media::ToolCommand local = base();
        local.args_of("-nostdin", "-ss", "0.000", "-protocol_whitelist", "file", "-f", "mov", "-i", clip);
        const double local_seconds = timed(std::move(local));
        const double relay_seconds = through_relay(file_media);
        const double panel_seconds = through_relay(*panel_media);
        std::printf("%.4f %.4f %.4f\n", local_seconds, relay_seconds, panel_seconds);
        std::fflush(stdout);
    }
    return 0;
}
