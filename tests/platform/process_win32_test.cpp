// The process layer on Windows: command lines read back exactly, only the
// standard handles reach a child, both output pipes drained together, time
// limits, stops and kills, and the job that ends a child with its starter.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

// Runs a small helper program that lies beside the test executable, in a mode chosen by its first
// argument, and checks what the process layer reports: output bytes, exit codes, how a run ended
// and which processes are left. Many tests pass a spec to run_process and inspect the collected
// result; others hold a ChildProcess and read, wait and kill by hand. Where a further process is
// involved, the child prints its id and the test opens that process to watch it. The last two
// tests check search folders and executable files without starting anything.
std::filesystem::path child_program() {
    auto self = platform::current_executable();
    EXPECT_TRUE(self.ok());
    return self->parent_path() / "platform_process_child.exe";
}

// Pipes both outputs so that a run can collect them and leaves standard input at the spec's
// default; tests change single streams on the returned copy.
platform::ProcessSpec child_spec(std::vector<std::string> args) {
    platform::ProcessSpec launch;
    launch.program = child_program();
    launch.args = std::move(args);
    launch.std_out = platform::StreamMode::Pipe;
    launch.std_err = platform::StreamMode::Pipe;
    return launch;
}

// Cuts the text at each zero character, so empty arguments survive: "a", zero, zero gives "a" and
// "". Text after the last zero fails the check, as the child ends every argument with one.
std::vector<std::string> split_zero_ended(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "unterminated output";
    return parts;
}

TEST(WindowsProcess, EveryArgumentReachesTheChildExactlyAsGiven) {
    // Backslashes are literal to the Windows splitter unless a quote follows them. An argument
    // such as "trailing space\" needs quotes for its space, so its last backslash must be doubled
    // or it would escape the closing quote.
    const std::vector<std::string> args = {
        "plain",
        "",
        "two words",
        "tab\there",
        "quote\"inside",
        "\"",
        "\"quoted\"",
        "back\\slash",
        "trailing\\",
        "trailing space\\",
        "two\\\\",
        "before quote\\\"",
        "\\\\\"",
        "scale=w=min(1280\\,iw):h=min(720\\,ih)",
        "C:\\Program Files\\x\\",
        "\xC3\x9Cn\xC3\xAF \xE2\x9C\x93",
        "-n",
        "a\nb",
    };
    std::vector<std::string> with_mode = {"args"};
    with_mode.insert(with_mode.end(), args.begin(), args.end());
    auto run = platform::run_process(child_spec(with_mode));
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(split_zero_ended(run->out), args);
}

TEST(WindowsProcess, AnArgumentWithAZeroCharacterIsRefusedBeforeStarting) {
    // The explicit length of 3 keeps the zero and the "b"; built from the literal alone, the
    // string would end after "a".
    auto run = platform::run_process(child_spec({"args", std::string("a\0b", 3)}));
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().message.find("zero character"), std::string::npos) << run.error().message;
}

TEST(WindowsProcess, OnlyTheStandardHandlesReachTheChild) {
    // An inheritable handle of ours, as a careless library might leave one:
    // a set event, which the child resets if the handle reached it. The
    // child's own table may hold some other handle of the same value, so
    // the proof is that our event stays set.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Manual reset matters: a successful wait leaves the event set, so the check in the first
    // round does not itself clear it for the second.
    HANDLE event = CreateEventW(&inherit, TRUE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    char value[32];
    // An inherited handle has the same value in the child, so passing the number is enough; the
    // child parses it as hexadecimal.
    std::snprintf(value, sizeof value, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(event)));
    for (const auto mode : {platform::StreamMode::Null, platform::StreamMode::Inherit}) {
        auto launch = child_spec({"handle", value});
        launch.std_in = mode;
        launch.std_err = mode;
        auto run = platform::run_process(launch);
        ASSERT_TRUE(run.ok()) << run.error().message;
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the child reached our event";
    }
    CloseHandle(event);
}

TEST(WindowsProcess, BothOutputsFloodingTogetherNeverBlockTheRun) {
    // Four times the pipes' buffers on each stream.
    const std::size_t total = 4u * 1024 * 1024;
    auto with_err = platform::RunOptions{};
    with_err.keep_stderr = true;
    // The child alternates 4096-byte blocks, standard error first. A reader that drained only
    // standard output would leave it stuck on a full error pipe, and the run would never end.
    auto run = platform::run_process(child_spec({"flood", std::to_string(total)}), with_err);
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->out.size(), total);
    EXPECT_EQ(run->err.size(), total);
    EXPECT_EQ(run->out.find_first_not_of('o'), std::string::npos);

    // Standard error drained and dropped when not kept.
    auto dropped = platform::run_process(child_spec({"flood", std::to_string(total)}));
    ASSERT_TRUE(dropped.ok()) << dropped.error().message;
    EXPECT_EQ(dropped->out.size(), total);
    EXPECT_TRUE(dropped->err.empty());
}

TEST(WindowsProcess, InputIsFedWholeWhileTheOutputIsRead) {
    std::string input;
    // Running numbers make the text differ along its length, so a lost, repeated or swapped block
    // shows up in the comparison.
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) input += std::to_string(i) + ",";
    auto launch = child_spec({"echo"});
    launch.std_in = platform::StreamMode::Pipe;
    platform::RunOptions options;
    options.stdin_bytes = input;
    // The child echoes while it reads. Feeding all 3 MiB before reading any output would fill both
    // pipes and leave each side waiting for the other.
    auto run = platform::run_process(launch, options);
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(run->out == input) << run->out.size() << " of " << input.size() << " bytes came back";
}

TEST(WindowsProcess, StreamingThroughTheChildHandle) {
    auto launch = child_spec({"echo"});
    launch.std_in = platform::StreamMode::Pipe;
    launch.std_err = platform::StreamMode::Null;
    auto child = platform::ChildProcess::start(launch);
    ASSERT_TRUE(child.ok()) << child.error().message;
    ASSERT_TRUE(child->write_stdin(std::string_view("hello, pipe")).ok());
    // Closing the input is what ends the child's read loop; without it the child would not exit
    // and the loop below would never see a read of 0.
    child->close_stdin();
    std::string out;
    // Four bytes are fewer than the 11 sent, so the answer takes at least three reads before the 0
    // that marks its end.
    std::uint8_t buffer[4];
    for (;;) {
        auto n = child->read_stdout(buffer);
        ASSERT_TRUE(n.ok()) << n.error().message;
        if (*n == 0) break;
        out.append(reinterpret_cast<char*>(buffer), *n);
    }
    EXPECT_EQ(out, "hello, pipe");
    auto code = child->wait();
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(child->wait().value(), 0) << "a second wait gives the same value";
}

TEST(WindowsProcess, ExitCodesEnvironmentAndWorkingFolder) {
    auto exited = platform::run_process(child_spec({"exit", "42"}));
    ASSERT_TRUE(exited.ok());
    EXPECT_EQ(exited->end, platform::RunEnd::Exited);
    EXPECT_EQ(exited->exit_code, 42);

    // Without PATH in this process, the "<unset>" expected below would prove nothing about the
    // removal.
    ASSERT_TRUE(platform::env_var("PATH").has_value());
    auto set = child_spec({"env", "OSTREL_PROCESS_TEST"});
    set.env_set = {"OSTREL_PROCESS_TEST=v\xC3\xA4lue"};
    EXPECT_EQ(platform::run_process(set)->out, "v\xC3\xA4lue");
    // Windows names differ in case only: "path" removes PATH.
    auto removed = child_spec({"env", "PATH"});
    removed.env_remove = {"path"};
    EXPECT_EQ(platform::run_process(removed)->out, "<unset>");

    testing_support::TempDir folder;
    auto in_folder = child_spec({"cwd"});
    in_folder.working_dir = folder.path();
    auto run = platform::run_process(in_folder);
    ASSERT_TRUE(run.ok());
    // Compares the folders themselves, since one folder can be spelled in several ways.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(run->out), folder.path())) << run->out;
}

TEST(WindowsProcess, AMissingProgramFailsToStart) {
    platform::ProcessSpec launch;
    launch.program = child_program().parent_path() / "no-such-program.exe";
    auto run = platform::run_process(launch);
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().message.find("Could not start no-such-program.exe"), std::string::npos)
        << run.error().message;
}

TEST(WindowsProcess, TimeLimitStopFlagAndCallbackEndTheRun) {
    // The sleeping child never ends by itself, so only the limit can finish this run.
    platform::RunOptions limited;
    limited.time_limit = std::chrono::milliseconds(300);
    auto timed = platform::run_process(child_spec({"sleep"}), limited);
    ASSERT_TRUE(timed.ok()) << timed.error().message;
    EXPECT_EQ(timed->end, platform::RunEnd::TimedOut);
    EXPECT_EQ(timed->exit_code, 137);

    std::atomic<bool> stop{false};
    platform::RunOptions stoppable;
    stoppable.stop = &stop;
    // The flag may rise before or after the child has started; the run must end as Stopped either
    // way. The join comes before the flag goes out of scope.
    std::thread raiser([&] { stop = true; });
    auto stopped = platform::run_process(child_spec({"sleep"}), stoppable);
    raiser.join();
    ASSERT_TRUE(stopped.ok()) << stopped.error().message;
    EXPECT_EQ(stopped->end, platform::RunEnd::Stopped);

    platform::RunOptions refusing;
    // Refusing output from the callback ends the run with the same result as the stop flag.
    refusing.on_stdout = [](std::string_view) { return false; };
    auto refused = platform::run_process(child_spec({"flood", "100000"}), refusing);
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    EXPECT_EQ(refused->end, platform::RunEnd::Stopped);
}

TEST(WindowsProcess, KillFromAnotherThreadEndsABlockedWaitAndRead) {
    auto child = platform::ChildProcess::start(child_spec({"sleep"}));
    ASSERT_TRUE(child.ok()) << child.error().message;
    EXPECT_FALSE(child->try_wait().has_value());
    std::thread killer([&] { child->kill(); });
    std::uint8_t buffer[16];
    // The sleeper writes nothing, so this read can return only once the child is gone. The kill
    // may land before or during it; both must give an ordinary end of output, not an error.
    auto n = child->read_stdout(buffer);
    killer.join();
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(*n, 0u);
    EXPECT_EQ(child->wait().value(), 137);
    child->kill();  // after the end: nothing
    EXPECT_EQ(child->try_wait(), 137);
}

TEST(WindowsProcess, AChildThatMustEndWithItsStarterDiesWhenTheStarterIsKilled) {
    auto middle = platform::ChildProcess::start(child_spec({"grandchild"}));
    ASSERT_TRUE(middle.ok()) << middle.error().message;
    std::string line;
    std::uint8_t buffer[64];
    // A read may return only part of the line, so pieces are joined until the newline shows that
    // the id is complete.
    while (line.find('\n') == std::string::npos) {
        auto n = middle->read_stdout(buffer);
        ASSERT_TRUE(n.ok() && *n > 0) << "the middle process said no id";
        line.append(reinterpret_cast<char*>(buffer), *n);
    }
    const DWORD grandchild = static_cast<DWORD>(std::stoul(line));
    // Opened before the kill: the handle keeps the process object, so its end stays visible and
    // the id cannot pass to another process.
    HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, grandchild);
    ASSERT_NE(watched, nullptr);
    // Shows that the grandchild still runs, so that its end below can be put down to its starter's
    // death.
    EXPECT_EQ(WaitForSingleObject(watched, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    middle->kill();
    (void)middle->wait();
    // The grandchild may end slightly after its starter, hence the repeated check.
    EXPECT_TRUE(testing_support::wait_until([&] { return WaitForSingleObject(watched, 0) == WAIT_OBJECT_0; },
                                            "the grandchild's end after its starter was killed"));
    CloseHandle(watched);
}

TEST(WindowsProcess, ARunEndsWithItsChildEvenWhenAnotherProcessHoldsTheChildsOutput) {
    // The child exits while its sleeping copy still holds the write end of the pipe, so end of
    // output does not come. The run has to finish on the child's exit and still deliver what was
    // written before it.
    auto run = platform::run_process(child_spec({"holder"}));
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    ASSERT_FALSE(run->out.empty()) << "the child's own output is lost";
    const DWORD holder = static_cast<DWORD>(std::stoul(run->out));
    // The right to terminate is needed because nothing else ends the sleeper, which would
    // otherwise outlive the test.
    HANDLE left = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, holder);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(WaitForSingleObject(left, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the holder must still run";
    TerminateProcess(left, 1);
    WaitForSingleObject(left, INFINITE);
    CloseHandle(left);
}

// Ending at once with threads still running: the status given, the last
// words on standard error, no exit handler, and the child bound to it ended
// with it.
TEST(WindowsProcess, EndingNowLeavesNothingRunning) {
    platform::RunOptions kept;
    kept.keep_stderr = true;
    auto run = platform::run_process(child_spec({"end-now"}), kept);
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->exit_code, 7);
    EXPECT_EQ(run->err, "last words\n");
    ASSERT_FALSE(run->out.empty()) << "no child's id";
    EXPECT_EQ(run->out.find("exit handler"), std::string::npos) << run->out;
    // The conversion stops at the newline after the id.
    const DWORD child = static_cast<DWORD>(std::stoul(run->out));
    HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, child);
    // The bound child may be gone already, and then its id may no longer open; that counts as
    // ended.
    if (watched != nullptr) {
        EXPECT_TRUE(testing_support::wait_until([&] { return WaitForSingleObject(watched, 0) == WAIT_OBJECT_0; },
                                                "the bound child's end"));
        CloseHandle(watched);
    }
}

TEST(WindowsProcess, SearchFoldersFollowWindowsRules) {
    // Only folders that are absolute on their own stay, in order: 5 of the 11 entries.
    // "C:relative" depends on that drive's current folder, "\rooted" on the current drive, and
    // "\\server" names no share. The quotes protect the semicolon in "D:\semi;colon" and are then
    // removed.
    const std::vector<std::filesystem::path> folders = platform::absolute_search_folders(
        "C:\\tools;.;bin;;C:relative;\\rooted;\"D:\\semi;colon\";\\\\server\\share\\x;\\\\?\\E:\\long;\\\\server;E:/"
        "fwd");
    std::vector<std::string> texts;
    for (const auto& folder : folders) texts.push_back(folder.string());
    EXPECT_EQ(texts, (std::vector<std::string>{"C:\\tools", "D:\\semi;colon", "\\\\server\\share\\x", "\\\\?\\E:\\long",
                                               "E:/fwd"}));
    EXPECT_EQ(platform::executable_file_name("ffmpeg"), "ffmpeg.exe");
}

TEST(WindowsProcess, ExecutableFilesAreFilesNotFolders) {
    testing_support::TempDir dir;
    // A folder with an .exe name shows that the extension alone does not decide the answer.
    std::filesystem::create_directory(dir.path() / "folder.exe");
    EXPECT_FALSE(platform::is_executable_file(dir.path() / "folder.exe"));
    EXPECT_FALSE(platform::is_executable_file(dir.path() / "missing.exe"));
    EXPECT_TRUE(platform::is_executable_file(child_program()));
}

}  // namespace
