// A training report with three 50 MiB local clips, end to end over TLS on
// loopback through the development panel: the recovery file begun (every
// source hashed), each clip remuxed by FFmpeg, pinned, uploaded in verified
// chunks and its receipt stored, the final request stored, sent and the
// recovery file cleared. Against it: libcurl's plain PUT of the same three
// files to the same panel, one after the other.
//
//   report_upload_bench [RUNS]    (default 3)
//
// Runs are interleaved and each pair is printed as "report <run> <ours s>
// <plain s>", so the caller takes the ratio pair by pair.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/json_calls.h"
#include "bench_main.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/upload_run.h"
#include "plain_put.h"
#include "platform/process.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace {

using bench_upload::Clock;
using bench_upload::plain_put;
using bench_upload::seconds_since;

// About 50 MiB of H.264 (constant bit rate with filler) from FFmpeg.
bool make_clip(const std::filesystem::path& out, int pattern) {
    platform::ProcessSpec launch;
    launch.program = "/usr/bin/ffmpeg";
    launch.args = {"-hide_banner", "-loglevel",
                   "error",        "-y",
                   "-f",           "lavfi",
                   "-i",           "testsrc2=size=1280x720:rate=30,hue=h=" + std::to_string(pattern * 40),
                   "-t",           "10.5",
                   "-c:v",         "libx264",
                   "-preset",      "ultrafast",
                   "-b:v",         "40M",
                   "-minrate",     "40M",
                   "-maxrate",     "40M",
                   "-bufsize",     "2M",
                   "-x264-params", "nal-hrd=cbr",
                   "-pix_fmt",     "yuv420p",
                   out.string()};
    auto child = platform::ChildProcess::start(launch);
    if (!child) return false;
    auto exit = child->wait();
    return exit.ok() && *exit == 0;
}

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testing_support::TempDir dir;
    testing_support::DevPanel panel;
    const auto clips_folder = dir / "Clips";
    std::filesystem::create_directories(clips_folder);
    std::vector<evidence_upload::StagedClip> clips;
    for (int i = 0; i < 3; ++i) {
        evidence_upload::StagedClip clip;
        clip.selection_id = core::Uuid::random_v4();
        clip.source_path = clips_folder / (clip.selection_id.hyphenated() + ".mp4");
        clip.title = "Clip " + std::to_string(i + 1);
        if (!make_clip(clip.source_path, i)) {
            std::fprintf(stderr, "FFmpeg could not make the benchmark clips\n");
            return 1;
        }
        clips.push_back(std::move(clip));
    }

    for (int run = 1; run <= runs; ++run) {
        panel.reset();
        const std::string token = panel.mint_token();
        const evidence_upload::PanelAccess access{{panel.origin(), panel.ca_pem()}, token};
        auto location =
            evidence_upload::locate_report_recovery(core::Json(1001), dir / ("data-" + std::to_string(run)));
        evidence_upload::EvidenceUploadJob job{
            std::nullopt, clips,
            workflow::WorkflowRequest::Mutation{
                "/cadet-trainings", R"({"cadetName":"Bench","intent":"draft","trainerRegimentId":12})",
                core::Uuid::random_v4(), workflow::ReportOperation::Draft, workflow::ActionType::CadetTraining},
            *location, false};
        for (auto& clip : job.clips) clip.clip_key = core::Uuid::random_v4();

        const auto start = Clock::now();
        auto finished = evidence_upload::run_evidence_upload(std::move(job), access, {});
        if (const auto* error = std::get_if<api::ApiError>(&finished.outcome)) {
            std::fprintf(stderr, "the report's upload failed: %s\n", error->message.c_str());
            return 1;
        }
        const auto& final_request = std::get<workflow::WorkflowRequest>(finished.outcome);
        const auto& mutation = *final_request.get<workflow::WorkflowRequest::Mutation>();
        auto answer =
            api::post_json_idempotent(access.endpoint, token, mutation.path, mutation.body, mutation.key.hyphenated());
        if (!answer || !evidence_upload::finish_report_recovery(*location, final_request)) {
            std::fprintf(stderr, "the final request failed\n");
            return 1;
        }
        const double ours = seconds_since(start);

        panel.reset();
        const std::string plain_token = panel.mint_token();
        const auto plain_start = Clock::now();
        for (const auto& clip : clips) {
            if (!plain_put(panel.origin(), panel.ca_pem(), plain_token, clip.source_path)) {
                std::fprintf(stderr, "plain PUT failed\n");
                return 1;
            }
        }
        std::printf("report %d %.4f %.4f\n", run, ours, seconds_since(plain_start));
        std::fflush(stdout);
    }
    return 0;
}
