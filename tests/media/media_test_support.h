#pragma once
// Helpers shared by the media tests: environment guards, clips made with the
// real FFmpeg from lavfi sources, and a folder of stand-in tools for PATH.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace media_test {

// Sets (or, with none, unsets) an environment variable; restores it when
// dropped.
class EnvGuard {
  public:
    EnvGuard(std::string name, std::optional<std::string> value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Runs the real /usr/bin/ffmpeg with "-hide_banner -loglevel error -y" and
// `args`; fails the current test when it does not exit with 0.
void run_real_ffmpeg(const std::vector<std::string>& args);

// A silent H.264 MP4 of `seconds` made from the lavfi source `source` (a
// filter graph such as "color=c=red:size=320x240:rate=30").
void make_lavfi_clip(const std::filesystem::path& out, std::string_view source, std::string_view seconds);

// A silent H.264 MP4 of `seconds` made from testsrc2 at `size` ("WxH") and
// `rate` frames per second.
void make_h264_clip(const std::filesystem::path& out, std::string_view size, int rate, std::string_view seconds);

// The width and height of a PNG image from its header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view png);

// The width and height of a clip's first video stream, from the real
// FFprobe.
std::pair<std::uint32_t, std::uint32_t> video_size(const std::filesystem::path& clip);

// One decoded picture as raw bytes ("gray": one byte a pixel, "rgb24":
// three), row by row.
struct RawFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 1;
    std::string pixels;
    // The value of channel `c` at (x, y).
    int at(std::uint32_t x, std::uint32_t y, std::uint32_t c = 0) const {
        return static_cast<unsigned char>(pixels[(std::size_t{y} * width + x) * channels + c]);
    }
};
// The frame of a clip at `at_ms` (seeked in the file), decoded by the real
// FFmpeg to `pix_fmt` ("gray" or "rgb24").
RawFrame decode_clip_frame(const std::filesystem::path& clip, std::uint64_t at_ms, std::string_view pix_fmt);
// A PNG image decoded the same way.
RawFrame decode_png(std::string_view png, std::string_view pix_fmt);

// Mean and variance of channel 0 over the rectangle [x0, x1) x [y0, y1).
struct PixelStats {
    double mean = 0;
    double variance = 0;
};
PixelStats pixel_stats(const RawFrame& frame, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);
// Mean absolute difference of channel 0 between two frames of one size
// over the rectangle.
double mean_abs_difference(const RawFrame& a, const RawFrame& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                           std::uint32_t y1);

// A folder to put on PATH, holding links to the real tools and stand-in
// scripts. Every stand-in appends its arguments (NUL-separated, one call per
// record) to a log the test can read.
class ToolFolder {
  public:
    ToolFolder();
    const std::filesystem::path& bin() const { return m_bin; }
    // A link named `name` to the real tool in /usr/bin.
    void link_real(const std::string& name);
    // A /bin/sh script named `name`: it records its arguments, then runs
    // `body` (the arguments are "$@").
    void write_fake(const std::string& name, std::string_view body);
    std::vector<std::vector<std::string>> calls() const;

  private:
    testing_support::TempDir m_dir;
    std::filesystem::path m_bin;
    std::filesystem::path m_log;
};

}  // namespace media_test
