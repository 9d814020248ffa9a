#pragma once
// Real MP4 recordings for the media tests, made with FFmpeg at test time,
// and the development panel's evidence controls.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "platform/process.h"
#include "testing/dev_panel.h"

namespace media_fixture {

// A lossless test picture of `seconds` seconds: about 125 KB a second.
inline void make_mp4(const std::filesystem::path& path, int seconds) {
    platform::ProcessSpec setup;
    setup.program = "/usr/bin/ffmpeg";
    setup.args = {"-hide_banner",
                  "-loglevel",
                  "error",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=320x240:rate=25",
                  "-t",
                  std::to_string(seconds),
                  "-c:v",
                  "libx264",
                  "-qp",
                  "0",
                  "-pix_fmt",
                  "yuv420p",
                  "-y",
                  path.string()};
    auto run = platform::run_process(setup);
    if (!run || run->exit_code != 0) throw std::runtime_error("ffmpeg could not make " + path.string());
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Registers `file` as the clip `id` of the demo member; `extra` adds keys
// of the control call (contentType, contentLength, bodyDelta, ...).
inline void add_clip(testing_support::DevPanel& panel, const std::string& id, const std::filesystem::path& file,
                     core::Json extra = core::Json::object()) {
    extra["id"] = id;
    extra["file"] = file.string();
    panel.control("POST", "/evidence/clips", &extra);
}

// The files of a folder, names only.
inline std::size_t count_entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

}  // namespace media_fixture
