// FFmpeg decoding a 60-second clip (every frame, one decoding thread, to
// the null muxer) three ways, one after the other in each run, in an order
// that turns by one each run:
//   local  the file read from disk;
//   relay  through the loopback relay from a reader of the same file, which
//          isolates the relay's own cost;
//   panel  through the relay from the development panel's byte ranges over
//          TLS, the whole path of a review.
// Then what the relay reads for a review's two uses, counted at the reader
// of the file and set against what FFmpeg needs by FFprobe's packet table
// (the header, and the key frame before the first frame shown up to the
// last): a still frame (three positions) of a sharp recording (60 s at
// 12 Mbit/s, a key frame every two seconds, with sound), and ten seconds of
// the preview of that recording and of the clip.
// Prints one line per run:
//   "<local s> <relay s> <panel s> <read / needed per still>
//    <most read beyond 1.2 x needed for a still, KiB>
//    <read / needed for the preview: recording> <the same: clip>"
//
//   relay_bench [RUNS] [SECONDS]     (defaults 5 and 60)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <variant>

#include "bench_main.h"
#include "core/json.h"
#include "media/relay_input.h"
#include "media/runner.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/media_relay.h"
#include "review_tools/preview_playback.h"
#include "review_tools/review_media.h"
#include "testing/dev_panel.h"
#include "testing/packet_table.h"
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

// FFmpeg takes "-threads" before "-i" for the decoder; after it, for the
// encoder of the output.
void one_decoding_thread(media::ToolCommand& command) { command.args_of("-threads", "1"); }

double timed(media::ToolCommand command) {
    command.args_of("-map", "0:v:0", "-f", "null", "-");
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
    one_decoding_thread(command);
    review_tools::add_relay_input_args(*relay, command, 0);
    const double seconds = timed(std::move(command));
    if (auto error = relay->take_error()) fail("the relay stored an error");
    return seconds;
}

struct StillCost {
    double ratio = 0;       // read / needed, over the positions
    double beyond_kib = 0;  // the most read beyond 1.2 x needed
};

// What the relay reads for one still frame, at three positions, against
// what FFmpeg needs for each.
StillCost still_cost(const std::shared_ptr<review_tools::ReviewMedia>& media, const std::atomic<std::uint64_t>& read,
                     const testing_support::PacketTable& table, std::uint64_t duration_ms) {
    StillCost cost;
    double ratios = 0;
    double beyond = -1e18;
    for (const std::uint64_t at : {duration_ms / 10 + 500, duration_ms / 2 + 1500, duration_ms * 9 / 10 + 900}) {
        const std::uint64_t before = read.load();
        auto frame = review_tools::decode_review_frame_near(media, at, duration_ms);
        if (!frame.ok()) fail("a still frame did not decode");
        const auto got = static_cast<double>(read.load() - before);
        const auto need = static_cast<double>(testing_support::still_bytes_needed(table, at));
        ratios += got / need;
        beyond = std::max(beyond, got - 1.2 * need);
    }
    cost.ratio = ratios / 3;
    cost.beyond_kib = beyond / 1024;
    return cost;
}

// What the relay reads for ten seconds of the preview, frames taken as they
// come, against what FFmpeg needs for them.
double preview_cost(const std::shared_ptr<review_tools::ReviewMedia>& media, const std::atomic<std::uint64_t>& read,
                    const testing_support::PacketTable& table, std::uint64_t duration_ms) {
    const std::uint64_t before = read.load();
    constexpr std::uint64_t frames = review_tools::preview_frames_per_second * 10;
    {
        auto playback = review_tools::start_review_playback(
            media, 0, duration_ms, std::make_shared<platform::Workers>(review_tools::media_thread_name, 1));
        if (!playback.ok()) fail(playback.error());
        for (std::uint64_t n = 0; n < frames;) {
            auto taken = playback->player.take();
            if (std::holds_alternative<core::ChannelEmpty>(taken)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (std::holds_alternative<core::SenderGone>(taken)) fail("the preview ended early");
            auto& message = std::get<review_tools::PreviewPlayer::Message>(taken);
            if (!std::holds_alternative<media::player_message::Frame>(message)) fail("the preview failed");
            ++n;
        }
    }
    // The preview stops once its handle is gone; what it read by then counts.
    while (media::players_running() != 0 || review_tools::relay_threads_running() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<double>(read.load() - before) /
           static_cast<double>(testing_support::bytes_needed(table, 0, 10'000));
}

// A range reader of a file, as the panel client would give it, counting
// what it reads.
std::shared_ptr<review_tools::ReviewMedia> file_media(const std::filesystem::path& file,
                                                      std::atomic<std::uint64_t>& bytes_read) {
    const std::uint64_t total = std::filesystem::file_size(file);
    return std::make_shared<review_tools::ReviewMedia>(
        [file, total, &bytes_read](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            std::ifstream in(file, std::ios::binary);
            const std::uint64_t end = std::min(last, total - 1);
            bytes_read.fetch_add(end - first + 1);
            std::string bytes(end - first + 1, '\0');
            in.seekg(static_cast<std::streamoff>(first));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return api::MediaRange{std::move(bytes), total};
        },
        total, review_tools::new_session_flag());
}

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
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
    // A recording as the program makes them, at the bitrate of a sharp one.
    const auto recording = dir / "recording.mp4";
    {
        media::ToolCommand make = base();
        make.args_of("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-f", "lavfi", "-i",
                     "sine=frequency=440:duration=" + seconds, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                     "yuv420p", "-b:v", "12M", "-maxrate", "12M", "-bufsize", "12M", "-g", "60", "-keyint_min", "60",
                     "-sc_threshold", "0", "-bf", "0", "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart",
                     recording);
        auto run = media::run_captured(std::move(make));
        if (!run.ok() || run->exit_code != 0) fail("could not make the recording");
    }
    const auto table = testing_support::read_packet_table(recording);
    const auto clip_table = testing_support::read_packet_table(clip);
    if (!table || !clip_table) fail("could not read the packets with FFprobe");

    std::atomic<std::uint64_t> bytes_read{0};
    auto clip_media = file_media(clip, bytes_read);
    auto recording_media = file_media(recording, bytes_read);

    testing_support::DevPanel panel;
    const std::string token = panel.mint_token();
    core::Json add = {{"id", "bench-1"}, {"file", clip.string()}};
    panel.control("POST", "/evidence/clips", &add);
    auto panel_media =
        review_tools::open_review_media(api::PanelEndpoint{panel.origin(), panel.ca_pem()}, token, "CADET_TRAINING",
                                        501, "bench-1", review_tools::new_session_flag());
    if (!panel_media.ok()) fail("could not open the clip on the development panel");

    const std::uint64_t duration_ms = static_cast<std::uint64_t>(std::stoi(seconds)) * 1000;
    for (int run = 0; run < runs; ++run) {
        double arm_seconds[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            switch (const int arm = (run + k) % 3) {
                case 0: {
                    media::ToolCommand local = base();
                    one_decoding_thread(local);
                    local.args_of("-nostdin", "-ss", "0.000", "-protocol_whitelist", "file", "-f", "mov", "-i", clip);
                    arm_seconds[arm] = timed(std::move(local));
                    break;
                }
                case 1:
                    arm_seconds[arm] = through_relay(clip_media);
                    break;
                default:
                    arm_seconds[arm] = through_relay(*panel_media);
                    break;
            }
        }
        const StillCost still = still_cost(recording_media, bytes_read, *table, duration_ms);
        const double played = preview_cost(recording_media, bytes_read, *table, duration_ms);
        const double clip_played = preview_cost(clip_media, bytes_read, *clip_table, duration_ms);
        std::printf("%.4f %.4f %.4f %.3f %.1f %.3f %.3f\n", arm_seconds[0], arm_seconds[1], arm_seconds[2], still.ratio,
                    still.beyond_kib, played, clip_played);
        std::fflush(stdout);
    }
    return 0;
}
