#include "media/media_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/process.h"

namespace media_test {

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value) {
        ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

EnvGuard::~EnvGuard() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

void run_real_ffmpeg(const std::vector<std::string>& args) {
    platform::ProcessSpec setup;
    setup.program = "/usr/bin/ffmpeg";
    setup.args = {"-hide_banner", "-loglevel", "error", "-y"};
    setup.args.insert(setup.args.end(), args.begin(), args.end());
    setup.std_err = platform::StreamMode::Pipe;
    platform::RunOptions options;
    options.keep_stderr = true;
    auto run = platform::run_process(setup, options);
    ASSERT_TRUE(run.ok()) << run.error().message;
    ASSERT_EQ(run->exit_code, 0) << run->err;
}

void make_h264_clip(const std::filesystem::path& out, std::string_view size, int rate, std::string_view seconds) {
    run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + std::string(size) + ":rate=" + std::to_string(rate), "-t",
                     std::string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f",
                     "mp4", out.string()});
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view png) {
    if (png.size() < 24 || png.substr(12, 4) != "IHDR") return std::nullopt;
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return std::pair{be32(16), be32(20)};
}

ToolFolder::ToolFolder() : m_bin(m_dir / "bin"), m_log(m_dir / "calls.log") {
    std::filesystem::create_directories(m_bin);
}

void ToolFolder::link_real(const std::string& name) {
    std::filesystem::create_symlink("/usr/bin/" + name, m_bin / name);
}

void ToolFolder::write_fake(const std::string& name, std::string_view body) {
    auto path = m_bin / name;
    testing_support::write_text(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + m_log.string() +
                                          "'\nprintf '\\1\\0' >> '" + m_log.string() + "'\n" + std::string(body) +
                                          "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<std::vector<std::string>> ToolFolder::calls() const {
    std::vector<std::vector<std::string>> result;
    if (!std::filesystem::exists(m_log)) return result;
    std::string text = testing_support::read_text(m_log);
    std::vector<std::string> current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nul = text.find('\0', pos);
        std::string item = text.substr(pos, nul - pos);
        pos = nul + 1;
        if (item == "\1") {
            result.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(std::move(item));
        }
    }
    return result;
}

}  // namespace media_test
