#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/json_file.h"
#include "testing/folder_opens.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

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
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                struct stat now {};
                return stat(target.c_str(), &now) == 0 && now.st_ino != before.st_ino;
            },
            "the writer's first document"));
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));  // the random moment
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

TEST(RemoveLeftoverTemporaryFiles, TakesOnlyTheWritersOwnNames) {
    TempDir tmp;
    const std::string id = "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b";
    const std::string leftovers[] = {"." + id + ".tmp", ".00000000-0000-4000-8000-000000000000.tmp"};
    const std::string kept[] = {
        "doc.json",
        id + ".tmp",                                    // no leading dot
        ".3F2B8C1E-9A4D-4E6F-8B7A-1C2D3E4F5A6B.tmp",    // capitals: not ours
        ".3f2b8c1e9a4d4e6f8b7a1c2d3e4f5a6b.tmp",        // 32 digits: not ours
        ".{3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b}.tmp",  // braces: not ours
        "." + id + ".tmp.json",
        "." + id + ".download",  // another suffix
        ".tmp",
    };
    for (const auto& name : leftovers) write_text(tmp / name, "{\"half");
    for (const auto& name : kept) write_text(tmp / name, "x");
    // A folder and a link named like a leftover stay, and so does the
    // file the link points to.
    std::filesystem::create_directory(tmp / ("." + std::string("11111111-2222-4333-8444-555555555555") + ".tmp"));
    write_text(tmp / "outside", "x");
    std::filesystem::create_symlink(tmp / "outside", tmp / ".22222222-3333-4444-8555-666666666666.tmp");

    EXPECT_EQ(core::remove_leftover_temporary_files(tmp.path()), 2u);
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back(".11111111-2222-4333-8444-555555555555.tmp");
    expected.push_back(".22222222-3333-4444-8555-666666666666.tmp");
    expected.push_back("outside");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(tmp.path()), expected);

    EXPECT_EQ(core::remove_leftover_temporary_files(tmp / "missing"), 0u);
}

TEST(RemoveLeftoverFiles, TakesEveryFormInOneListing) {
    TempDir tmp;
    const std::string id = "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b";
    constexpr core::LeftoverName forms[] = {{".", ".tmp"}, {".", ".download"}, {"", ".partial.mp4"}};
    // name, whether one of the forms takes it
    const std::vector<std::pair<std::string, bool>> cases = {
        {"." + id + ".tmp", true},                                    // the atomic writer's
        {"." + id + ".download", true},                               // a download's
        {id + ".partial.mp4", true},                                  // a clip job's
        {"." + id + ".partial.mp4", false},                           // a prefix no form has
        {id + ".download", false},                                    // a suffix without its prefix
        {id + ".mp4", false},                                         // a clip
        {id + ".json", false},                                        // its side file
        {"0C9D8E7F-6A5B-4C3D-9E1F-2A3B4C5D6E7F.partial.mp4", false},  // capitals: not ours
        {"notes.partial.mp4", false},                                 // no id
    };
    for (const auto& [name, _] : cases) write_text(tmp / name, "x");
    testing_support::FolderOpens opens({tmp.path()});
    ASSERT_TRUE(opens.watching());

    EXPECT_EQ(core::remove_leftover_files(tmp.path(), forms), 3u);
    for (const auto& [name, taken] : cases) EXPECT_EQ(std::filesystem::exists(tmp / name), !taken) << name;
    EXPECT_EQ(opens.take()[tmp.path()], 1) << "the folder was listed more than once";
}

TEST(RemoveLeftoverTemporaryFiles, ClearsWhatAKilledWriterLeft) {
    // A writer killed while it fills its temporary file leaves it behind;
    // the sweep takes it and nothing of the document.
    TempDir tmp;
    auto target = tmp / "doc.json";
    const auto leftover_count = [&] {
        std::size_t count = 0;
        for (const auto& name : names_in(tmp.path())) count += name.starts_with(".") ? 1 : 0;
        return count;
    };
    while (leftover_count() == 0) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(OSTREL_ATOMIC_WRITER_CHILD, OSTREL_ATOMIC_WRITER_CHILD, target.c_str(), nullptr);
            _exit(127);
        }
        // It spends most of its time writing 512 KB into a temporary file;
        // kill it once a document is in place and the next one is under way.
        ASSERT_TRUE(
            testing_support::wait_until([&] { return std::filesystem::exists(target) && leftover_count() != 0; },
                                        "a document in place and the next under way"));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(core::remove_leftover_temporary_files(tmp.path()), 1u);
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"doc.json"});
    EXPECT_TRUE(core::parse_json(read_text(target)).ok());
}
