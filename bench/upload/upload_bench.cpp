// Upload throughput of the chunked evidence upload against libcurl's plain
// PUT of the same bytes to the same server, over TLS on loopback: once
// through the development panel (Python) and once through a fast server
// that hashes and discards (fast_upload_server, beside this program).
//
//   upload_bench [RUNS] [MiB]    (defaults 5 and 100)
//
// Runs are interleaved (chunked, plain, chunked, plain …) and every pair is
// printed as one line, "<server> <run> <chunked s> <plain s>", so the
// caller can take the ratio pair by pair. Last, "peak_rss_kib <n>": the
// process's peak resident memory after the first chunked upload.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/report_upload.h"
#include "bench_main.h"
#include "plain_put.h"
#include "platform/process.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace {

using bench_upload::Clock;
using bench_upload::plain_put;
using bench_upload::seconds_since;

long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

std::filesystem::path beside_this_program(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

// The fast server on the development panel's certificate, so one CA serves
// both.
struct FastServer {
    std::optional<platform::ChildProcess> process;
    std::string origin;

    FastServer(const std::filesystem::path& cert_dir, const std::filesystem::path& port_file) {
        platform::ProcessSpec launch;
        launch.program = beside_this_program("fast_upload_server");
        launch.args = {cert_dir.string(), port_file.string()};
        launch.std_err = platform::StreamMode::Inherit;
        auto started = platform::ChildProcess::start(launch);
        if (!started) throw std::runtime_error(started.error().message);
        process.emplace(std::move(started).value());
        for (int i = 0; i < 1000 && !std::filesystem::exists(port_file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(port_file);
        int port = 0;
        if (!(in >> port)) throw std::runtime_error("the fast upload server did not start");
        origin = "https://127.0.0.1:" + std::to_string(port);
    }
};

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100;
    const std::uint64_t size = mib * 1024 * 1024;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testing_support::TempDir dir;
    testing_support::DevPanel panel;
    FastServer fast(panel.cert_dir(), dir / "fast-port");

    const auto path = dir / "clip.mp4";
    {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> block(1 << 20);
        std::uint32_t x = 12345;
        for (std::uint64_t written = 0; written < size; written += block.size()) {
            for (auto& b : block) b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
        }
    }

    long peak = 0;
    struct Server {
        const char* name;
        std::string origin;
        bool dev_panel;
    };
    const Server servers[] = {{"panel", panel.origin(), true}, {"fast", fast.origin, false}};
    for (int run = 1; run <= runs; ++run) {
        for (const Server& server : servers) {
            // OSTREL_BENCH_SERVER=fast or panel limits the runs to one server.
            if (const char* only = std::getenv("OSTREL_BENCH_SERVER"); only && server.name != std::string(only))
                continue;
            if (server.dev_panel) panel.reset();
            const std::string token = server.dev_panel ? panel.mint_token() : "bench";
            const api::PanelEndpoint endpoint{server.origin, panel.ca_pem()};
            const api::ReportUploadTarget target{std::nullopt, "NCO_TRAINING", "DRAFT", core::Uuid::random_v4(),
                                                 core::Uuid::random_v4()};
            const auto start = Clock::now();
            // The first progress call comes after the hashing pass and the
            // manifest: the time before it, on standard error.
            double before_chunks = 0;
            const auto clip = api::upload_report_clip(endpoint, token, path, target, [&](std::uint64_t, std::uint64_t) {
                if (before_chunks == 0) before_chunks = seconds_since(start);
            });
            const double chunked = seconds_since(start);
            std::fprintf(stderr, "%s %d hashing and manifest %.4f s, chunks and completion %.4f s\n", server.name, run,
                         before_chunks, chunked - before_chunks);
            if (!clip.ok()) {
                std::fprintf(stderr, "chunked upload to %s failed: %s\n", server.name, clip.error().message.c_str());
                return 1;
            }
            if (peak == 0) peak = peak_rss_kib();

            if (server.dev_panel) panel.reset();
            const std::string plain_token = server.dev_panel ? panel.mint_token() : "bench";
            const auto plain_start = Clock::now();
            if (!plain_put(server.origin, panel.ca_pem(), plain_token, path)) {
                std::fprintf(stderr, "plain PUT to %s failed\n", server.name);
                return 1;
            }
            std::printf("%s %d %.4f %.4f\n", server.name, run, chunked, seconds_since(plain_start));
            std::fflush(stdout);
        }
    }
    std::printf("peak_rss_kib %ld\n", peak);
    return 0;
}
