// A recording at the size limit, served slower than the longest stall
// limit lasts: a download that keeps moving must never be cut by those
// limits, however long it takes. Takes about a minute by design.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "api/evidence_library.h"
#include "api/media_download.h"
#include "media_fixture.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::DevPanel;
using testing_support::TempDir;

// A real MP4 at the front, padded to exactly `size` bytes.
void make_padded_mp4(const std::filesystem::path& path, std::uint64_t size) {
    const auto head = path.parent_path() / "head.mp4";
    media_fixture::make_mp4(head, 1);
    std::string bytes = media_fixture::read_bytes(head);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string filler(1 << 20, '\0');
    for (std::uint64_t left = size - bytes.size(); left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, filler.size());
        for (std::uint64_t i = 0; i < n; ++i) filler[i] = static_cast<char>((left - i) * 2654435761u >> 24);
        out.write(filler.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

bool same_files(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string bx(1 << 20, '\0'), by(1 << 20, '\0');
    for (;;) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount()) return false;
        if (x.gcount() == 0) return true;
        if (bx.compare(0, static_cast<std::size_t>(x.gcount()), by, 0, static_cast<std::size_t>(y.gcount())) != 0) {
            return false;
        }
    }
}

TEST(LargeDownload, SizeLimitArrivesWholeAcrossMoreThanTheStallLimit) {
    DevPanel panel;
    TempDir files;
    const auto source = files / "large.mp4";
    make_padded_mp4(source, api::recording_size_limit);
    // 2 MiB a second: about 50 s, longer than the 45 s receive stall limit.
    media_fixture::add_clip(panel, "large", source, {{"bytesPerSecond", 2 * 1024 * 1024}});

    TempDir folder;
    const auto destination = folder / "copy.mp4";
    const auto started = std::chrono::steady_clock::now();
    const auto done =
        api::download_panel_recording({panel.origin(), panel.ca_pem()}, panel.mint_token(), "large", destination);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_GT(took, std::chrono::seconds(45)) << "the transfer did not outlast the stall limit";
    EXPECT_EQ(std::filesystem::file_size(destination), api::recording_size_limit);
    EXPECT_TRUE(same_files(source, destination));
    EXPECT_EQ(media_fixture::count_entries(folder.path()), 1u);
}

}  // namespace
