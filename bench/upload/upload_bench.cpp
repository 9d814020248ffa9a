// Upload throughput of the chunked evidence upload against a plain PUT of
// the same bytes to the same development panel, both over TLS on loopback.
// Run: <build>/tests/api/api_report_upload_bench [MiB] (default 100).

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/report_upload.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The baseline: one PUT of the whole file, read from disk as it goes.
bool plain_put(const testing_support::DevPanel& panel, const std::string& token, const std::string& path,
               std::uint64_t size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    CURL* curl = curl_easy_init();
    const std::string url = panel.origin() + "/api/companion/v1/bench/blob";
    curl_blob ca{const_cast<char*>(panel.ca_pem().data()), panel.ca_pem().size(), CURL_BLOB_COPY};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fclose(file);
    return code == CURLE_OK && status == 200;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const std::uint64_t size = mib * 1024 * 1024;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testing_support::TempDir dir;
    testing_support::DevPanel panel;
    const api::PanelEndpoint endpoint{panel.origin(), panel.ca_pem()};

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

    constexpr int runs = 3;
    std::vector<double> chunked, plain;
    for (int run = 0; run < runs; ++run) {
        panel.reset();
        const std::string token = panel.mint_token();
        const api::ReportUploadTarget target{std::nullopt, "NCO_TRAINING", "DRAFT", core::Uuid::random_v4(),
                                             core::Uuid::random_v4()};
        const auto start = Clock::now();
        const auto clip = api::upload_report_clip(endpoint, token, path, target, {});
        const double elapsed = seconds_since(start);
        if (!clip.ok()) {
            std::fprintf(stderr, "chunked upload failed: %s\n", clip.error().message.c_str());
            return 1;
        }
        chunked.push_back(elapsed);

        panel.reset();
        const std::string plain_token = panel.mint_token();
        const auto plain_start = Clock::now();
        if (!plain_put(panel, plain_token, path.string(), size)) {
            std::fprintf(stderr, "plain PUT failed\n");
            return 1;
        }
        plain.push_back(seconds_since(plain_start));
    }
    const double chunked_rate = static_cast<double>(mib) / median(chunked);
    const double plain_rate = static_cast<double>(mib) / median(plain);
    std::printf("file: %llu MiB, %d runs each, medians\n", static_cast<unsigned long long>(mib), runs);
    std::printf("chunked upload (hash, manifest, %llu chunks, complete): %.2f s, %.1f MiB/s\n",
                static_cast<unsigned long long>((size + api::upload_chunk_size - 1) / api::upload_chunk_size),
                median(chunked), chunked_rate);
    std::printf("plain PUT of the same bytes (libcurl):                %.2f s, %.1f MiB/s\n", median(plain),
                plain_rate);
    std::printf("ratio chunked / plain throughput: %.2f\n", chunked_rate / plain_rate);
    return 0;
}
