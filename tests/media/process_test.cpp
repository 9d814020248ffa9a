// The general child-process runner: argument vectors, pipes served together,
// stop flag, the job's end and time limit, exec failures, and descriptors
// kept from the child, by the runner and by detached starts alike.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "platform/thread.h"
#include "testing/temp_dir.h"
#include "testing/thread_state.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;

platform::ProcessSpec shell(std::string script) {
    platform::ProcessSpec setup;
    setup.program = "/bin/sh";
    setup.args = {"-c", std::move(script)};
    setup.std_out = platform::StreamMode::Pipe;
    setup.std_err = platform::StreamMode::Pipe;
    return setup;
}

TEST(RunProcess, ArgumentsReachTheChildExactlyWithoutAShell) {
    platform::ProcessSpec setup;
    setup.program = "/usr/bin/printf";
    setup.args = {"[%s]", "a b", "$HOME", "scale=w=min(854\\,iw)", "", "'\"; echo x"};
    setup.std_out = platform::StreamMode::Pipe;
    auto run = platform::run_process(setup);
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->out, "[a b][$HOME][scale=w=min(854\\,iw)][]['\"; echo x]");
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->end, platform::RunEnd::Exited);
}

TEST(RunProcess, LargeOutputOnBothPipesDoesNotBlock) {
    // 4 MB on each stream: far beyond a pipe's buffer, so reading one pipe
    // at a time would leave the child stuck writing the other.
    auto setup = shell("head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2; head -c 1000 /dev/zero");
    platform::RunOptions options;
    options.keep_stderr = true;
    auto run = platform::run_process(setup, options);
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->out.size(), 4001000u);
    EXPECT_EQ(run->err.size(), 4000000u);

    // Standard error is drained but not kept unless asked.
    auto dropped = platform::run_process(setup);
    ASSERT_TRUE(dropped.ok());
    EXPECT_EQ(dropped->out.size(), 4001000u);
    EXPECT_TRUE(dropped->err.empty());
}

TEST(RunProcess, ExitCodesAndSignals) {
    struct Case {
        const char* script;
        int expected;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}};
    for (const auto& c : cases) {
        auto run = platform::run_process(shell(c.script));
        ASSERT_TRUE(run.ok()) << c.script;
        EXPECT_EQ(run->exit_code, c.expected) << c.script;
    }
}

TEST(RunProcess, ExecFailureIsReportedNotAnExitCode) {
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "ending with its parent" : "spawned");
        platform::ProcessSpec setup;
        setup.end_with_parent = ending;
        setup.program = "/nonexistent/ffmpeg";
        auto run = platform::run_process(setup);
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.error().message, "Could not start ffmpeg (system error 2: No such file or directory).");

        setup.program = "/etc";  // not a program
        auto refused = platform::run_process(setup);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().system_code, 13);

        setup.program = "/bin/true";
        setup.working_dir = "/nonexistent-folder";
        auto no_dir = platform::run_process(setup);
        ASSERT_FALSE(no_dir.ok());
        EXPECT_EQ(no_dir.error().system_code, 2);
    }
}

TEST(RunProcess, WorkingDirectoryAndNullStreams) {
    for (const bool ending : {false, true}) {
        platform::ProcessSpec setup = shell("pwd; cat; echo end; printf '%s' \"$X_SET\"");
        setup.end_with_parent = ending;
        setup.working_dir = "/usr";
        setup.env_set = {"X_SET=set"};
        // Standard input defaults to the null device: cat reads end-of-file.
        auto run = platform::run_process(setup);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(run->out, "/usr\nend\nset") << ending;
    }
}

TEST(RunProcess, OnlyTheStandardStreamsReachTheChild) {
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "ending with its parent" : "spawned");
        // A descriptor opened without close-on-exec must still not leak.
        std::FILE* leaky = std::fopen("/dev/null", "r");
        ASSERT_NE(leaky, nullptr);
        platform::ProcessSpec setup;
        setup.end_with_parent = ending;
        setup.program = "/bin/ls";
        setup.args = {"/proc/self/fd"};
        setup.std_out = platform::StreamMode::Pipe;
        setup.std_err = platform::StreamMode::Pipe;
        auto run = platform::run_process(setup);
        std::fclose(leaky);
        ASSERT_TRUE(run.ok());
        // 3 is the descriptor ls itself opened to read the folder.
        EXPECT_EQ(run->out, "0\n1\n2\n3\n");
    }
}

TEST(SpawnDetached, TheChildHoldsOnlyItsStandardStreams) {
    // A descriptor of ours that is not close-on-exec (as a library might
    // open one) must not reach a program started for the desktop.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    testing_support::TempDir dir;
    const auto pid_file = dir / "pid";
    // The child names itself, then becomes `sleep`, whose descriptors the
    // test reads from /proc.
    auto started = platform::spawn_detached(
        {"/bin/sh", "-c", "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec sleep 120", pid_file.string()});
    ::close(leaky);
    ASSERT_TRUE(started.ok()) << started.error().message;

    int pid = 0;
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            if (std::filesystem::exists(pid_file)) pid = std::stoi(testing_support::read_text(pid_file));
            return pid != 0;
        },
        "the child's pid file"));
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    const auto program = [&] {
        std::string comm = testing_support::read_text(proc / "comm");
        return comm.substr(0, comm.find('\n'));
    };
    ASSERT_TRUE(testing_support::wait_until([&] { return program() == "sleep"; }, "the child's exec of sleep"));

    // The kernel names the new program before it closes the shell's
    // close-on-exec descriptors, so those can still show for a moment; a
    // descriptor of ours would stay.
    const auto held_now = [&] {
        std::vector<int> held;
        for (const auto& entry : std::filesystem::directory_iterator(proc / "fd")) {
            held.push_back(std::stoi(entry.path().filename().string()));
        }
        std::sort(held.begin(), held.end());
        return held;
    };
    std::vector<int> held;
    (void)testing_support::wait_until(
        [&] {
            held = held_now();
            return held == std::vector<int>{0, 1, 2};
        },
        "the shell's descriptors to close");
    ::kill(pid, SIGKILL);
    EXPECT_EQ(held, (std::vector<int>{0, 1, 2}));
}

TEST(RunProcess, StdinIsFedWhileOutputIsRead) {
    std::string input(3'000'000, 'x');
    input += "end";
    platform::ProcessSpec setup;
    setup.program = "/bin/cat";
    setup.std_in = platform::StreamMode::Pipe;
    setup.std_out = platform::StreamMode::Pipe;
    platform::RunOptions options;
    options.stdin_bytes = input;
    auto run = platform::run_process(setup, options);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->out, input);
}

TEST(RunProcess, StopFlagKillsAndReapsTheChild) {
    std::atomic<bool> stop{false};
    platform::RunOptions options;
    options.stop = &stop;
    testing_support::TempDir dir;
    const auto started = dir / "started";
    // Raised once the child runs.
    std::thread raiser([&] {
        EXPECT_TRUE(testing_support::wait_until([&] { return std::filesystem::exists(started); }, "the child's start"));
        stop = true;
    });
    auto began = std::chrono::steady_clock::now();
    auto run = platform::run_process(shell("touch '" + started.string() + "'; sleep 120"), options);
    raiser.join();
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->end, platform::RunEnd::Stopped);
    EXPECT_EQ(run->exit_code, 128 + 9);
    // Not the child's own end: half its sleep is more than any load adds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
}

// A run on a job of workers whose owner tells them to end: the child is
// killed and reaped at once, with its output pipes open or none at all; a
// run on another job or thread of the same program goes on.
TEST(RunProcess, AJobToldToEndKillsItsChild) {
    for (auto mode : {platform::StreamMode::Pipe, platform::StreamMode::Null}) {
        SCOPED_TRACE(mode == platform::StreamMode::Pipe ? "pipes" : "no pipes");
        testing_support::TempDir dir;
        const auto started = dir / "started";
        const auto other_started = dir / "other-started";
        const auto go_on = dir / "go-on";
        std::optional<core::Result<platform::RunResult>> told;
        std::optional<core::Result<platform::RunResult>> other;
        platform::Workers others("other-runs", 1);
        {
            platform::Workers workers("told-runs", 1);
            auto setup = shell("touch '" + started.string() + "'; exec sleep 120");
            setup.std_out = mode;
            setup.std_err = mode;
            ASSERT_TRUE(workers.start([&] { told = platform::run_process(setup); }).ok());
            ASSERT_TRUE(others
                            .start([&] {
                                other = platform::run_process(shell("touch '" + other_started.string() +
                                                                    "'; until [ -e '" + go_on.string() +
                                                                    "' ]; do sleep 0.05; done; echo done"));
                            })
                            .ok());
            ASSERT_TRUE(testing_support::wait_until(
                [&] { return std::filesystem::exists(started) && std::filesystem::exists(other_started); },
                "both children's start"));
            workers.tell_to_end();
            testing_support::ends_within([&] { workers.end(); }, "the job told to end");
        }
        ASSERT_TRUE(told && told->ok());
        EXPECT_EQ((*told)->end, platform::RunEnd::Stopped);
        EXPECT_EQ((*told)->exit_code, 128 + 9);
        // The other run waited on through the tell; now it may end.
        testing_support::write_text(go_on, "");
        testing_support::ends_within([&] { others.end(); }, "the other job");
        ASSERT_TRUE(other && other->ok());
        EXPECT_EQ((*other)->end, platform::RunEnd::Exited);
        EXPECT_EQ((*other)->out, "done\n");
    }
}

TEST(RunProcess, TimeLimitKillsTheChild) {
    platform::RunOptions options;
    options.time_limit = 300ms;
    // Also with no pipes at all: the limit still holds while only waiting.
    for (auto mode : {platform::StreamMode::Pipe, platform::StreamMode::Null}) {
        auto setup = shell("sleep 30");
        setup.std_out = mode;
        setup.std_err = mode;
        auto run = platform::run_process(setup, options);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(run->end, platform::RunEnd::TimedOut);
        EXPECT_EQ(run->exit_code, 128 + 9);
    }
    // A child that ends by itself within its limit (a roomy one: a loaded
    // machine can take longer than 300 ms to start a shell).
    options.time_limit = 60s;
    auto quick = platform::run_process(shell("echo done"), options);
    ASSERT_TRUE(quick.ok());
    EXPECT_EQ(quick->end, platform::RunEnd::Exited);
    EXPECT_EQ(quick->out, "done\n");
}

TEST(RunProcess, StreamingCallbackCanEndTheRun) {
    platform::RunOptions options;
    std::string seen;
    options.on_stdout = [&](std::string_view chunk) {
        seen.append(chunk);
        return seen.find("ready") == std::string::npos;
    };
    auto run = platform::run_process(shell("echo ready; sleep 30"), options);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->end, platform::RunEnd::Stopped);
    EXPECT_EQ(seen, "ready\n");
    EXPECT_TRUE(run->out.empty());
}

TEST(ChildProcess, FramesStreamThroughAnEnlargedStdinPipe) {
    platform::ProcessSpec setup;
    setup.program = "/usr/bin/wc";
    setup.args = {"-c"};
    setup.std_in = platform::StreamMode::Pipe;
    setup.std_out = platform::StreamMode::Pipe;
    auto child = platform::ChildProcess::start(setup);
    ASSERT_TRUE(child.ok()) << child.error().message;
    ASSERT_TRUE(child->has_stdin());
    ASSERT_TRUE(child->enlarge_stdin_pipe(1 << 20).ok());

    // A writer thread, as the capture loop uses, feeding 60 "frames".
    std::thread writer([&] {
        std::vector<std::uint8_t> frame(320 * 240 * 4, 0x7f);
        for (int i = 0; i < 60; ++i) ASSERT_TRUE(child->write_stdin(frame).ok());
        child->close_stdin();
    });
    writer.join();

    std::string out;
    std::uint8_t buffer[256];
    for (;;) {
        auto n = child->read_stdout(buffer);
        ASSERT_TRUE(n.ok());
        if (*n == 0) break;
        out.append(reinterpret_cast<const char*>(buffer), *n);
    }
    auto code = child->wait();
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(out, std::to_string(60 * 320 * 240 * 4) + "\n");
    EXPECT_EQ(*child->wait(), 0);  // repeatable
}

TEST(ChildProcess, SplicedFramesArriveWholeAndInOrder) {
    // The default pipe takes a frame in many pieces, each splice after the
    // first waiting for the reader; the enlarged one in few. The frames
    // start off a page boundary, so pages are shared by two of them.
    for (const std::size_t pipe_bytes : {std::size_t{0}, std::size_t{1} << 20}) {
        SCOPED_TRACE(pipe_bytes);
        platform::ProcessSpec setup;
        setup.program = "/bin/cat";
        setup.std_in = platform::StreamMode::Pipe;
        setup.std_out = platform::StreamMode::Pipe;
        auto child = platform::ChildProcess::start(setup);
        ASSERT_TRUE(child.ok()) << child.error().message;
        if (pipe_bytes != 0) {
            ASSERT_TRUE(child->enlarge_stdin_pipe(pipe_bytes).ok());
        }

        constexpr std::size_t kFrameBytes = 300 * 1024 + 7;
        constexpr int kFrames = 12;
        std::vector<std::uint8_t> frames(kFrameBytes * kFrames + 1);
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::uint8_t>((i * 7 + i / 4093) % 251);
        const std::span<const std::uint8_t> sent(frames.data() + 1, kFrameBytes * kFrames);

        std::string received;
        std::thread reader([&] {
            std::uint8_t buffer[64 * 1024];
            for (;;) {
                auto n = child->read_stdout(buffer);
                if (!n.ok() || *n == 0) return;
                received.append(reinterpret_cast<const char*>(buffer), *n);
            }
        });
        // The spliced pages stay untouched until the child has ended.
        bool spliced = true;
        for (int i = 0; i < kFrames && spliced; ++i)
            spliced = child->splice_stdin(sent.subspan(i * kFrameBytes, kFrameBytes)).ok();
        child->close_stdin();
        reader.join();
        EXPECT_TRUE(spliced);
        auto code = child->wait();
        ASSERT_TRUE(code.ok());
        EXPECT_EQ(*code, 0);
        ASSERT_EQ(received.size(), sent.size());
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), reinterpret_cast<const std::uint8_t*>(received.data())));
    }
}

TEST(ChildProcess, KillEndsAWriterBlockedOnAFullPipe) {
    using Write = core::Result<void> (platform::ChildProcess::*)(std::span<const std::uint8_t>);
    for (const Write write : {static_cast<Write>(&platform::ChildProcess::write_stdin),
                              static_cast<Write>(&platform::ChildProcess::splice_stdin)}) {
        SCOPED_TRACE(write == static_cast<Write>(&platform::ChildProcess::write_stdin) ? "write" : "splice");
        platform::ProcessSpec setup;
        setup.program = "/bin/sleep";
        setup.args = {"30"};
        setup.std_in = platform::StreamMode::Pipe;
        auto child = platform::ChildProcess::start(setup);
        ASSERT_TRUE(child.ok());

        std::atomic<bool> write_failed{false};
        std::atomic<pid_t> writer_thread{0};
        std::thread writer([&] {
            writer_thread = testing_support::this_thread_id();
            std::vector<std::uint8_t> block(1 << 20, 1);
            // sleep never reads: the pipe fills and the write blocks until the
            // child dies, then fails instead of raising SIGPIPE.
            for (int i = 0; i < 100; ++i) {
                if (!((*child).*write)(block).ok()) {
                    write_failed = true;
                    return;
                }
            }
        });
        // Killed once the writer sleeps in the kernel: blocked on the full pipe.
        EXPECT_TRUE(testing_support::wait_until([&] { return testing_support::thread_sleeps(writer_thread); },
                                                "the writer to block on the full pipe"));
        child->kill();
        writer.join();
        EXPECT_TRUE(write_failed);
        auto code = child->wait();
        ASSERT_TRUE(code.ok());
        EXPECT_EQ(*code, 128 + 9);
        child->kill();  // after reaping: nothing to signal, no harm
    }
}

TEST(ChildProcess, DroppingARunningChildKillsIt) {
    auto began = std::chrono::steady_clock::now();
    {
        platform::ProcessSpec setup;
        setup.program = "/bin/sleep";
        setup.args = {"120"};
        auto child = platform::ChildProcess::start(setup);
        ASSERT_TRUE(child.ok());
        EXPECT_FALSE(child->try_wait().has_value());
    }
    // Not the child's own end: half its sleep is more than any load adds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
}

TEST(ChildProcess, AToolEndsWithTheThreadThatStartedIt) {
    // As when the program dies: nothing of ours is left to kill the child.
    std::optional<platform::ChildProcess> child;
    std::thread starter([&] {
        platform::ProcessSpec setup;
        setup.program = "/bin/sleep";
        setup.args = {"30"};
        setup.end_with_parent = true;
        auto started = platform::ChildProcess::start(setup);
        ASSERT_TRUE(started.ok()) << started.error().message;
        child.emplace(std::move(started).value());
    });
    starter.join();
    ASSERT_TRUE(child);
    std::optional<int> code;
    EXPECT_TRUE(testing_support::wait_until([&] { return (code = child->try_wait()).has_value(); },
                                            "the child's end after its starter's"));
    EXPECT_EQ(code, std::optional<int>(128 + 9));
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does at start-up: a closed pipe must be an error.
    platform::ignore_sigpipe();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
