#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/json_file.h"
#include "testing/temp_dir.h"

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WriteJsonAtomically, CreatesTheFolderAndEndsWithOneLineFeed) {
    TempDir tmp;
    auto target = tmp / "new" / "nested" / "doc.json";
    core::OrderedJson doc = core::OrderedJson::object();
    doc["b"] = 1;
    doc["a"] = core::OrderedJson::array({true});
    ASSERT_TRUE(core::write_json_atomically(target, doc).ok());
    EXPECT_EQ(read_text(target), "{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}\n");

    ASSERT_TRUE(core::write_json_atomically(target, core::Json("protected text"), core::JsonForm::Compact).ok());
    EXPECT_EQ(read_text(target), "\"protected text\"\n");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"doc.json"});
}

TEST(WriteJsonAtomically, FailuresLeaveTheTargetAndNoTemporaryFile) {
    TempDir tmp;
    // Permissions do not stop root, so failures are forced through paths.
    write_text(tmp / "file", "not a folder");
    auto under_file = core::write_json_atomically(tmp / "file" / "doc.json", core::Json::object());
    ASSERT_FALSE(under_file.ok());
    EXPECT_NE(under_file.error().message.find("system error"), std::string::npos) << under_file.error().message;

    // The rename fails when the target is a non-empty folder; the
    // temporary file must go and the folder must stay as it was.
    std::filesystem::create_directories(tmp / "target.json" / "inner");
    auto over_folder = core::write_json_atomically(tmp / "target.json", core::Json::object());
    ASSERT_FALSE(over_folder.ok());
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"file", "target.json"}));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "target.json" / "inner"));

    auto no_parent = core::write_json_atomically("doc.json", core::Json::object());
    ASSERT_FALSE(no_parent.ok());
    EXPECT_EQ(no_parent.error().message, "Could not find the application data folder.");

    write_text(tmp / "keep.json", "old\n");
    core::Json broken = {{"name", "\xff"}};
    ASSERT_FALSE(core::write_json_atomically(tmp / "keep.json", broken).ok());
    EXPECT_EQ(read_text(tmp / "keep.json"), "old\n");
}

TEST(WriteJsonAtomically, AKilledWriterLeavesTheOldOrTheNewDocument) {
    TempDir tmp;
    auto target = tmp / "doc.json";
    ASSERT_TRUE(core::write_json_atomically(target, core::Json{{"fill", "a"}}).ok());
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    std::set<std::string> seen;
    for (int round = 0; round < 25; ++round) {
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(OSTREL_ATOMIC_WRITER_CHILD, OSTREL_ATOMIC_WRITER_CHILD, target.c_str(), nullptr);
            _exit(127);
        }
        // Once the writer has put one document in place (a new inode), kill
        // it at a random moment of the writes that follow: on a loaded
        // machine a fixed delay might kill it before it ever wrote.
        for (int waited = 0; waited < 1000; ++waited) {
            struct stat now {};
            if (stat(target.c_str(), &now) == 0 && now.st_ino != before.st_ino) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        auto parsed = core::parse_json(read_text(target));
        ASSERT_TRUE(parsed.ok()) << "torn document after round " << round;
        auto fill = parsed->at("fill").get<std::string>();
        seen.insert(fill);
        if (fill != "a") {
            EXPECT_EQ(parsed->at("payload").get<std::string>(), std::string(512 * 1024, fill[0]));
        }
    }
    EXPECT_TRUE(seen.count("b") || seen.count("c")) << "the writer never got a document in place";
}
