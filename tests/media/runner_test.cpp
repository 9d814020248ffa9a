// Finding FFmpeg and FFprobe on PATH, the base command and the shared
// argument sets, and the two run modes against the real tools.

#include <gtest/gtest.h>

#include "media/media_test_support.h"
#include "media/runner.h"

namespace {

using media_test::EnvGuard;
using media_test::ToolFolder;
using Args = std::vector<std::string>;

// The search skips a plain file that lacks the execute bit, so the permissions are what make this
// one count; the script's text matters only if it is run.
void make_executable_file(const std::filesystem::path& path) {
    testing_support::write_text(path, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Folders a to c hold an ffmpeg that must be passed over, d and e one that counts, and rel a good
// one that only a relative entry could reach. Each expected path therefore shows which entries
// were skipped.
TEST(FindOnPath, TakesTheFirstAbsoluteEntryHoldingAnExecutableFile) {
    testing_support::TempDir dir;
    for (const char* sub : {"a", "b", "c", "d", "e", "rel"}) std::filesystem::create_directories(dir / sub);
    std::filesystem::create_directories(dir / "a" / "ffmpeg");               // a folder of that name
    testing_support::write_text(dir / "b" / "ffmpeg", "not a program");      // not executable
    std::filesystem::create_symlink(dir / "missing", dir / "c" / "ffmpeg");  // dangling link
    make_executable_file(dir / "e" / "ffmpeg");
    std::filesystem::create_symlink(dir / "e" / "ffmpeg", dir / "d" / "ffmpeg");  // link to a file
    make_executable_file(dir / "rel" / "ffmpeg");

    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string(),
                      d = (dir / "d").string(), e = (dir / "e").string();
    std::error_code ec;
    auto old_cwd = std::filesystem::current_path();
    // The relative entries resolve against this folder. Without the move, rel would name nothing
    // and the relative cases would pass even if such entries were searched.
    std::filesystem::current_path(dir.path());

    struct Case {
        // An empty optional stands for an unset PATH, a different case from a PATH set to an empty
        // string.
        std::optional<std::string> path;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {a + ":" + b + ":" + c + ":" + e, dir / "e" / "ffmpeg"},
        {a + ":" + d + ":" + e, dir / "d" / "ffmpeg"},  // the link counts, returned as it is
        {e + "/", dir / "e" / "ffmpeg"},                // a trailing separator adds none
        // Relative entries (the current folder among them) are never searched.
        {".:rel:" + a, std::nullopt},
        {"::rel:" + e, dir / "e" / "ffmpeg"},
    };
    for (const auto& c_ : cases) {
        EnvGuard path("PATH", c_.path);
        EXPECT_EQ(media::find_on_path("ffmpeg"), c_.expected) << c_.path.value_or("(unset)");
    }
    // Leaves the temporary folder before dir goes out of scope. The overload with an error code
    // reports a failure there and does not throw.
    std::filesystem::current_path(old_cwd, ec);
}

TEST(FfmpegCommand, BaseArgumentsAndTheToolFoundNow) {
    ToolFolder tools;
    tools.write_fake("ffmpeg", "exit 0");
    EnvGuard path("PATH", tools.bin().string());
    auto command = media::ffmpeg_command();
    ASSERT_TRUE(command.ok());
    EXPECT_EQ(command->program, tools.bin() / "ffmpeg");
    // The last argument, -n, makes FFmpeg refuse to write over an existing output file.
    EXPECT_EQ(command->args, (Args{"-hide_banner", "-loglevel", "error", "-n"}));

    // No cache: a tool removed after start-up is missed by the next job.
    std::filesystem::remove(tools.bin() / "ffmpeg");
    // PATH still names the same folder, so only the missing file can turn this second result into
    // an error.
    auto gone = media::ffmpeg_command();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message, "FFmpeg was not found on PATH.");
}

// The tools are added one at a time. With FFprobe alone the answer must still be no, so a
// half-installed pair counts as missing.
TEST(MediaToolsAvailable, NeedsBothTools) {
    ToolFolder tools;
    {
        EnvGuard path("PATH", std::nullopt);
        EXPECT_FALSE(media::media_tools_available());
    }
    tools.link_real("ffprobe");
    {
        EnvGuard path("PATH", tools.bin().string());
        EXPECT_FALSE(media::media_tools_available());
    }
    tools.link_real("ffmpeg");
    EnvGuard path("PATH", tools.bin().string());
    EXPECT_TRUE(media::media_tools_available());
}

TEST(ArgumentSets, EncoderArgumentsInTheirOrder) {
    media::ToolCommand command;
    media::push_encoder_args(command);
    // The rate, its cap and the buffer are all 1200k, so the buffer holds one second of video at
    // the full rate. The command starts empty, so the list shows just what the helper appends,
    // without the base arguments.
    EXPECT_EQ(command.args, (Args{"-an", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-b:v",
                                  "1200k", "-maxrate", "1200k", "-bufsize", "1200k", "-r", "30"}));
}

TEST(ArgumentSets, ClipEncodeArgumentsEndWithTheOutput) {
    media::ToolCommand command;
    media::push_clip_encode_args(command, "/clips/x.partial.mp4");
    // The filter only shrinks: 1920x1080 becomes 1280x720, while 640x360 stays as it is. The
    // commas inside min() are escaped because a bare comma would start the next filter, and
    // yuv420p needs the even sides. FFmpeg applies options to the file named after them, so the
    // output path must come last.
    EXPECT_EQ(command.args,
              (Args{"-map",
                    "0:v:0",
                    "-map_metadata",
                    "-1",
                    "-map_metadata:s:v",
                    "-1",
                    "-map_chapters",
                    "-1",
                    "-vf",
                    "scale=w=min(1280\\,iw):h=min(720\\,ih):force_original_aspect_ratio=decrease:force_divisible_by="
                    "2,setsar=1",
                    "-r",
                    "30",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "veryfast",
                    "-pix_fmt",
                    "yuv420p",
                    "-b:v",
                    "1200k",
                    "-maxrate",
                    "1200k",
                    "-bufsize",
                    "1200k",
                    "-an",
                    "-movflags",
                    "+faststart",
                    "-f",
                    "mp4",
                    "/clips/x.partial.mp4"}));
    // The filter text is two adjacent literals that join into one argument; the count of 30
    // confirms it.
    EXPECT_EQ(command.args.size(), 30u);
}

TEST(ArgumentSets, InputPngOutputAndOptionLikePaths) {
    media::ToolCommand command;
    // The whitelist and the format stand before -i, so they bind to this input: local files only,
    // read as MOV/MP4. The space in the path needs no quoting, since each argument is its own
    // string.
    media::push_clip_input(command, "/c/a b.mp4");
    media::push_png_to_stdout(command);
    // Relative paths that look like an option or a protocol are never read
    // as one; other paths pass unchanged.
    for (const char* path : {"-y.mp4", "pipe:1", "http:x/a.mp4", "a.mp4", "dir/b:c.mp4", "/abs/-x:y.mp4"})
        command.arg(std::filesystem::path(path));
    // The helper's own pipe:1 stays bare and means standard output, while the path of the same
    // spelling becomes ./pipe:1. A colon after the first slash, as in dir/b:c.mp4, cannot name a
    // protocol, so that path is left alone.
    EXPECT_EQ(command.args, (Args{"-protocol_whitelist", "file", "-f", "mov", "-i", "/c/a b.mp4", "-c:v", "png",
                                  "-threads", "1", "-f", "image2pipe", "pipe:1", "./-y.mp4", "./pipe:1",
                                  "./http:x/a.mp4", "a.mp4", "dir/b:c.mp4", "/abs/-x:y.mp4"}));
}

// 1005 ms is 1 second and 5 ms, so the fraction needs its zeros: 1.005, not 1.5. Seconds are not
// carried into minutes, so 600000 gives 600.000.
TEST(TimeText, WholeSecondsAndThreeDigits) {
    struct Case {
        std::uint64_t ms;
        const char* text;
    } cases[] = {{0, "0.000"},    {59, "0.059"},     {999, "0.999"},      {1000, "1.000"},
                 {1005, "1.005"}, {75300, "75.300"}, {600000, "600.000"}, {600001, "600.001"}};
    for (const auto& c : cases) EXPECT_EQ(media::time_text(c.ms), c.text) << c.ms;
}

TEST(RunModes, CapturedKeepsStdoutAndSilentGivesTheExitCode) {
    ToolFolder tools;
    // Much on standard error while a large standard output comes: the two
    // pipes are read together, so neither blocks the child.
    tools.write_fake("ffmpeg",
                     "/usr/bin/head -c 3000000 /dev/zero >&2; printf 'PNG'; /usr/bin/head -c 2000000 /dev/zero; "
                     "/usr/bin/head -c 3000000 /dev/zero >&2; read x; exit 7");
    // PATH holds only the fake's folder, which is why the script calls head by its full path. Its
    // read returns only on a line or the end of input, so a child left with an open, idle standard
    // input would hang before exit 7.
    EnvGuard path("PATH", tools.bin().string());
    auto command = media::ffmpeg_command();
    ASSERT_TRUE(command.ok());
    auto captured = media::run_captured(*command);
    ASSERT_TRUE(captured.ok()) << captured.error().message;
    // A non-zero exit is still a successful run; callers must check the code themselves.
    EXPECT_EQ(captured->exit_code, 7);
    // 3 bytes of PNG and 2000000 zeros; the 6000000 bytes on standard error must not be mixed in.
    EXPECT_EQ(captured->stdout_bytes.size(), 2000003u);
    EXPECT_TRUE(captured->stdout_bytes.starts_with("PNG"));

    // The same script writes as much here, so the silent run must also keep its output from
    // blocking it.
    auto silent = media::run_silent(*command);
    ASSERT_TRUE(silent.ok());
    EXPECT_EQ(*silent, 7);
}

TEST(RunModes, RealFfmpegVersionRuns) {
    EnvGuard path("PATH", "/usr/bin:/bin");
    auto command = media::ffmpeg_command();
    ASSERT_TRUE(command.ok());
    command->arg("-version");
    auto captured = media::run_captured(*command);
    ASSERT_TRUE(captured.ok());
    EXPECT_EQ(captured->exit_code, 0);
    // The version text lists the build's configure flags. The encoder arguments name libx264, so a
    // build without it could not make clips.
    EXPECT_NE(captured->stdout_bytes.find("--enable-libx264"), std::string::npos);
}

TEST(StartTool, StreamsFramesIntoFfmpegStdin) {
    testing_support::TempDir dir;
    EnvGuard path("PATH", "/usr/bin:/bin");
    auto command = media::ffmpeg_command();
    ASSERT_TRUE(command.ok());
    // Raw video has no header, so format, size and rate must be given before the input they
    // describe.
    command->args_of("-f", "rawvideo", "-pix_fmt", "bgra", "-s", "64x48", "-framerate", "30", "-i", "pipe:0");
    media::push_clip_encode_args(*command, dir / "out.mp4");
    command->std_in = platform::StreamMode::Pipe;
    // Nobody reads the output here, and an unread pipe could fill up and block FFmpeg.
    command->std_out = platform::StreamMode::Null;
    command->std_err = platform::StreamMode::Null;
    auto child = media::start_tool(*command);
    ASSERT_TRUE(child.ok()) << child.error().message;
    ASSERT_TRUE(child->enlarge_stdin_pipe(1 << 20).ok());
    // One BGRA frame is 64 * 48 * 4 = 12288 bytes, so a pipe of 1 MiB has room for 85 whole
    // frames.
    std::vector<std::uint8_t> frame(64 * 48 * 4);
    for (int i = 0; i < 30; ++i) {
        // The largest value is 29 * 8 = 232, which still fits a byte.
        std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(i * 8));
        ASSERT_TRUE(child->write_stdin(frame).ok());
    }
    // FFmpeg reads until its input ends, so waiting with the pipe still open would never return.
    child->close_stdin();
    auto code = child->wait();
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
    EXPECT_GT(std::filesystem::file_size(dir / "out.mp4"), 0u);
}

}  // namespace
