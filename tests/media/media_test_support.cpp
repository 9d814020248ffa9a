/*
 * Makes test clips, decodes frames to raw pixels and measures them, and swaps command-line tools
 * for recording scripts. The helpers here that run FFmpeg or ffprobe use fixed paths under
 * /usr/bin, so they keep working while a test has pointed PATH at a ToolFolder. Decoding first
 * learns the picture size, then asks FFmpeg for one raw frame and checks the byte count against
 * that size. A ToolFolder script appends its arguments to a log, which calls() later splits back
 * into one list per run.
 */
#include "media/media_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/process.h"

namespace media_test {

// The old value is copied before the change, because setenv may invalidate the pointer from
// getenv. If the variable was not set, m_old stays empty, which the destructor tells apart from a
// variable set to an empty string. No value means unset it.
EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value) {
        ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

// Puts back the saved state. Guards on the same variable must end in reverse order of creation, or
// an older value is restored too early.
EnvGuard::~EnvGuard() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

// An ASSERT leaves only this function, so a caller carries on after a failure; the test is still
// marked as failed. The error output is piped and kept to appear in that failure message.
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

// The -t option sets the length, as a lavfi source can run without end. The format is given as
// mp4, so the file's extension does not matter.
void make_lavfi_clip(const std::filesystem::path& out, std::string_view source, std::string_view seconds) {
    run_real_ffmpeg({"-f", "lavfi", "-i", std::string(source), "-t", std::string(seconds), "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", out.string()});
}

void make_h264_clip(const std::filesystem::path& out, std::string_view size, int rate, std::string_view seconds) {
    make_lavfi_clip(out, "testsrc2=size=" + std::string(size) + ":rate=" + std::to_string(rate), seconds);
}

// Reads the size from the header without decoding. A PNG opens with 8 signature bytes, a 4-byte
// length and the name IHDR at 12; width and height follow at 16 and 20, hence the minimum of 24
// bytes.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view png) {
    if (png.size() < 24 || png.substr(12, 4) != "IHDR") return std::nullopt;
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // Big-endian: bytes 00 00 02 80 give 640. Without the cast, a byte of 0x80 or more could
        // be negative where char is signed and would spoil the upper bits.
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return std::pair{be32(16), be32(20)};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If ffprobe cannot
// be run or prints no numbers, the size comes back as 0 by 0.
std::pair<std::uint32_t, std::uint32_t> video_size(const std::filesystem::path& clip) {
    platform::ProcessSpec setup;
    setup.program = "/usr/bin/ffprobe";
    setup.args = {"-v",  "error",   "-select_streams", "v:0", "-show_entries", "stream=width,height",
                  "-of", "csv=p=0", clip.string()};
    setup.std_out = platform::StreamMode::Pipe;
    auto run = platform::run_process(setup);
    EXPECT_TRUE(run.ok() && run->exit_code == 0) << clip;
    if (!run.ok()) return {0, 0};
    unsigned width = 0, height = 0;
    EXPECT_EQ(std::sscanf(run->out.c_str(), "%u,%u", &width, &height), 2) << run->out;
    return {width, height};
}

namespace {

RawFrame decode_raw(std::vector<std::string> input_args, std::string stdin_bytes, std::uint32_t width,
                    std::uint32_t height, std::string_view pix_fmt) {
    RawFrame frame;
    frame.width = width;
    frame.height = height;
    // Any format other than rgb24 is counted as one byte per pixel, so callers should pass only
    // such formats, like gray.
    frame.channels = pix_fmt == "rgb24" ? 3 : 1;
    platform::ProcessSpec setup;
    setup.program = "/usr/bin/ffmpeg";
    setup.args = {"-hide_banner", "-loglevel", "error", "-nostdin"};
    // With bytes to pipe in, FFmpeg must read its standard input, so -nostdin is removed. This
    // works only while it is the last argument, before the input arguments are added.
    if (!stdin_bytes.empty()) setup.args.pop_back();
    setup.args.insert(setup.args.end(), input_args.begin(), input_args.end());
    for (const char* arg : {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt"}) setup.args.push_back(arg);
    setup.args.push_back(std::string(pix_fmt));
    setup.args.push_back("pipe:1");
    setup.std_in = stdin_bytes.empty() ? platform::StreamMode::Null : platform::StreamMode::Pipe;
    setup.std_out = platform::StreamMode::Pipe;
    setup.std_err = platform::StreamMode::Pipe;
    platform::RunOptions options;
    // Moved only now, since the emptiness checks above still need the bytes.
    options.stdin_bytes = std::move(stdin_bytes);
    options.keep_stderr = true;
    auto run = platform::run_process(setup, options);
    EXPECT_TRUE(run.ok());
    if (!run.ok()) return frame;
    EXPECT_EQ(run->exit_code, 0) << run->err;
    EXPECT_EQ(run->out.size(), std::size_t{width} * height * frame.channels);
    // A 640x360 gray frame must be 230,400 bytes. On any other count the frame is filled with
    // zeros of the right size, so later pixel reads stay in range and the test reports a failure
    // instead of crashing.
    if (run->out.size() == std::size_t{width} * height * frame.channels)
        frame.pixels = std::move(run->out);
    else
        frame.pixels.assign(std::size_t{width} * height * frame.channels, '\0');
    return frame;
}

}  // namespace

RawFrame decode_clip_frame(const std::filesystem::path& clip, std::uint64_t at_ms, std::string_view pix_fmt) {
    auto [width, height] = video_size(clip);
    char at[32];
    // The padding to three digits matters: 1005 ms must become 1.005, not 1.5.
    std::snprintf(at, sizeof at, "%llu.%03llu", static_cast<unsigned long long>(at_ms / 1000),
                  static_cast<unsigned long long>(at_ms % 1000));
    // With -ss ahead of -i, FFmpeg seeks in the input before it decodes.
    return decode_raw({"-ss", at, "-i", clip.string()}, {}, width, height, pix_fmt);
}

RawFrame decode_png(std::string_view png, std::string_view pix_fmt) {
    auto size = png_size(png);
    EXPECT_TRUE(size.has_value());
    if (!size) return {};
    return decode_raw({"-f", "png_pipe", "-i", "pipe:0"}, std::string(png), size->first, size->second, pix_fmt);
}

// The box includes x0 and y0 and excludes x1 and y1. It must not be empty, or the count is zero.
// Variance is the mean of the squares less the square of the mean: for 40 and 200 that is 20,800 -
// 14,400 = 6,400.
PixelStats pixel_stats(const RawFrame& frame, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    double sum = 0, squares = 0;
    const double count = double(x1 - x0) * double(y1 - y0);
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            const double v = frame.at(x, y);
            sum += v;
            squares += v * v;
        }
    }
    const double mean = sum / count;
    return {mean, squares / count - mean * mean};
}

// Both frames must contain the box, as the same coordinates are read from each.
double mean_abs_difference(const RawFrame& a, const RawFrame& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                           std::uint32_t y1) {
    double sum = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) sum += std::abs(a.at(x, y) - b.at(x, y));
    }
    return sum / (double(x1 - x0) * double(y1 - y0));
}

// Only the bin folder is made here; the log appears when a fake tool first runs.
ToolFolder::ToolFolder() : m_bin(m_dir / "bin"), m_log(m_dir / "calls.log") {
    std::filesystem::create_directories(m_bin);
}

void ToolFolder::link_real(const std::string& name) {
    std::filesystem::create_symlink("/usr/bin/" + name, m_bin / name);
}

// Each argument is logged with a closing NUL, which no argument can contain, so spaces and line
// breaks survive. A lone \1 item then marks the end of the run. Logging comes before the body, so
// a body of exit 1 is still recorded. Tools from link_real are not logged.
void ToolFolder::write_fake(const std::string& name, std::string_view body) {
    auto path = m_bin / name;
    testing_support::write_text(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + m_log.string() +
                                          "'\nprintf '\\1\\0' >> '" + m_log.string() + "'\n" + std::string(body) +
                                          "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// No log means no fake tool has run, which gives an empty list. Otherwise items gather until the
// \1 marker closes a run: -n, a.mp4, \1 becomes one call with two arguments.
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
            // A moved-from vector has no guaranteed content, so it is cleared before it collects
            // the next run.
            current.clear();
        } else {
            current.push_back(std::move(item));
        }
    }
    return result;
}

}  // namespace media_test
