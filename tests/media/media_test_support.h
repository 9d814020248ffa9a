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

// A silent H.264 MP4 of `seconds` made from testsrc2 at `size` ("WxH") and
// `rate` frames per second.
void make_h264_clip(const std::filesystem::path& out, std::string_view size, int rate, std::string_view seconds);

// The width and height of a PNG image from its header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view png);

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
