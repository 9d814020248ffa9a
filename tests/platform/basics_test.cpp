// The platform basics every module stands on, the same cases on Linux and
// on Windows (under Wine there; docs/wine-gaps.md names what Wine cannot
// show). Non-ASCII names throughout: only they catch a path made from a
// narrow string, which Windows reads in the ANSI code page.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data_protection.h"
#include "platform/env.h"
#include "platform/file_lock.h"
#include "platform/file_stat.h"
#include "platform/fs.h"
#include "platform/random.h"
#include "platform/read_only_file.h"
#include "platform/thread.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

using testing_support::TempDir;

// Names as the program meets them: a member's name in a folder, an accent,
// a symbol outside the Basic Multilingual Plane, a non-Latin script.
const char* const kNames[] = {"Zoë's clips", "Ünï ✓", "録画 🎮", "Ωmega-Δ.json"};

std::string utf8_name_of(const std::filesystem::path& path) {
    const std::u8string text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

core::Result<void> write_file(const std::filesystem::path& path, std::string_view text) {
    File file = TRY(create_new_file(path));
    TRY(write_all(file, text, path));
    TRY(sync_file(file, path));
    return file.close();
}

#ifdef _WIN32
// A Windows name is UTF-16 that nobody checks: half a surrogate pair is a
// name NTFS holds and a member can pick. Its text has U+FFFD in its place,
// and the conversion never throws.
TEST(PlatformFiles, HalfASurrogatePairReadsAsAReplacementCharacter) {
    EXPECT_EQ(path_to_utf8(std::filesystem::path(L"sig\xd800.png")), "sig\ufffd.png");
    EXPECT_EQ(path_to_utf8(std::filesystem::path(L"C:\\x\\\xdc00\xd83c")), "C:\\x\\\ufffd\ufffd");
    EXPECT_EQ(path_to_utf8(std::filesystem::path(L"\xd83c\xdfae.png")), "\U0001F3AE.png");
}
#endif

TEST(PlatformFiles, NonAsciiNamesAreTheNamesOnDisk) {
    TempDir dir;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::filesystem::path folder = dir.path() / path_from_utf8(name);
        ASSERT_TRUE(platform::create_directories(folder / path_from_utf8("Ünder ✓"))) << name;
        const auto file = folder / path_from_utf8(std::string(name) + ".tmp");
        ASSERT_TRUE(write_file(file, "one").ok());
        const auto target = folder / path_from_utf8(std::string("→ ") + name);
        ASSERT_TRUE(rename_replacing(file, target).ok());

        // What the folder lists is exactly the UTF-8 name we asked for.
        std::vector<std::string> listed;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) listed.push_back(utf8_name_of(entry));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"Ünder ✓", std::string("→ ") + name}));
        EXPECT_EQ(utf8_name_of(folder), name);
        EXPECT_EQ(path_to_utf8(target.filename()), std::string("→ ") + name);
        EXPECT_EQ(path_from_utf8(path_to_utf8(target)), target);

        auto read = read_file(target);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, "one");
        auto info = stat_no_follow(target);
        ASSERT_TRUE(info.ok()) << info.error().message;
        EXPECT_EQ(info->kind, FileKind::Regular);
        EXPECT_EQ(info->size, 3u);
        auto opened = open_read_only(target);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        EXPECT_EQ(opened->kind, FileKind::Regular);
        std::uint8_t bytes[2] = {};
        ASSERT_TRUE(read_exact_at(opened->file, 1, bytes).ok());
        EXPECT_EQ(std::string(bytes, bytes + 2), "ne");

        ASSERT_TRUE(copy_to_new_file(target, folder / path_from_utf8("copy ✓")).ok());
        EXPECT_EQ(*read_file(folder / path_from_utf8("copy ✓")), "one");
        // On Windows a file still open elsewhere stays until that handle goes.
        opened->file = File();
        ASSERT_TRUE(remove_file(target).ok());
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_TRUE(remove_file(target).ok()) << "a missing file is no error";
    }
}

TEST(PlatformFiles, ErrorsNameThePathInUtf8AndKeepErrnoCodes) {
    TempDir dir;
    const auto missing = dir.path() / path_from_utf8("nicht da ✓");
    auto read = read_file(missing);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(is_not_found(read.error()));
    EXPECT_NE(read.error().message.find("nicht da ✓"), std::string::npos) << read.error().message;
    auto info = stat_no_follow(missing);
    ASSERT_FALSE(info.ok());
    EXPECT_TRUE(is_not_found(info.error()));

    ASSERT_TRUE(write_file(dir / "a", "a").ok());
    auto again = create_new_file(dir / "a");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().system_code, EEXIST);
}

TEST(PlatformFiles, NoReplaceMoveLeavesBothFiles) {
    TempDir dir;
    const auto from = dir.path() / path_from_utf8("neu ✓");
    const auto to = dir.path() / path_from_utf8("alt ✓");
    ASSERT_TRUE(write_file(from, "new").ok());
    ASSERT_TRUE(write_file(to, "old").ok());
    auto moved = rename_no_replace(from, to);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().system_code, EEXIST);
    EXPECT_EQ(*read_file(from), "new");
    EXPECT_EQ(*read_file(to), "old");

    ASSERT_TRUE(remove_file(to).ok());
    ASSERT_TRUE(rename_no_replace(from, to).ok());
    EXPECT_EQ(*read_file(to), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
}

// A reader reads the target after each replace, while the writer already
// makes the next one: on Windows a replace is refused while a reader has
// the target open, so the writer must retry, and a reader must never see a
// half-written file.
TEST(PlatformFiles, ReplaceWhileReadersComeAndGo) {
    TempDir dir;
    const auto target = dir.path() / path_from_utf8("settings ✓.json");
    const std::string contents[] = {std::string(4096, 'a'), std::string(8192, 'b')};
    ASSERT_TRUE(write_file(target, contents[0]).ok());

    std::atomic<bool> done{false};
    std::atomic<int> replaced{0};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        int seen = -1;
        while (testing_support::wait_until([&] { return done || replaced != seen; }, "the next replace")) {
            if (done) break;
            seen = replaced;
            auto text = read_file(target);
            if (text && *text != contents[0] && *text != contents[1]) ++torn;
            if (text) ++reads;
        }
    });
    int failures = 0;
    std::string first_failure;
    for (int i = 0; i < 200; ++i) {
        const auto temporary = dir.path() / path_from_utf8(".tmp ✓ " + std::to_string(i));
        ASSERT_TRUE(write_file(temporary, contents[(i + 1) % 2]).ok());
        auto moved = rename_replacing(temporary, target);
        if (!moved) {
            if (failures++ == 0) first_failure = moved.error().message;
            (void)remove_file(temporary);
        }
        ++replaced;
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0) << first_failure;
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}

TEST(PlatformFiles, AReplaceOverAFileHeldOpenFailsWithoutLosingEither) {
    TempDir dir;
    const auto target = dir.path() / path_from_utf8("gehalten ✓");
    const auto temporary = dir.path() / path_from_utf8(".neu ✓");
    ASSERT_TRUE(write_file(target, "old").ok());
    ASSERT_TRUE(write_file(temporary, "new").ok());
    auto held = open_read_only(target);
    ASSERT_TRUE(held.ok());
    auto replaced = rename_replacing(temporary, target);
#ifdef _WIN32
    // Windows refuses while the handle stays open, however long the writer
    // retries; both files stay as they were.
    ASSERT_FALSE(replaced.ok());
    EXPECT_NE(replaced.error().message.find("gehalten ✓"), std::string::npos) << replaced.error().message;
    EXPECT_EQ(*read_file(temporary), "new");
    EXPECT_EQ(*read_file(target), "old");
    held->file = File();
    ASSERT_TRUE(rename_replacing(temporary, target).ok());
#else
    // Linux replaces the name; the open file stays readable as it was.
    ASSERT_TRUE(replaced.ok());
    std::uint8_t bytes[3] = {};
    ASSERT_TRUE(read_exact_at(held->file, 0, bytes).ok());
    EXPECT_EQ(std::string(bytes, bytes + 3), "old");
#endif
    EXPECT_EQ(*read_file(target), "new");
}

TEST(PlatformLocks, OneHolderAtATimeEvenInOneProcess) {
    TempDir dir;
    const auto path = dir.path() / path_from_utf8("runtime ✓.lock");
    LockFailure failure = LockFailure::Other;
    {
        auto first = FileLock::try_acquire(path, failure);
        ASSERT_TRUE(first.ok()) << first.error().message;
        EXPECT_EQ(failure, LockFailure::None);
        EXPECT_EQ(utf8_name_of(*std::filesystem::directory_iterator(dir.path())), "runtime ✓.lock");

        auto second = FileLock::try_acquire(path, failure);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(failure, LockFailure::WouldBlock);
        EXPECT_NE(second.error().message.find("runtime ✓.lock"), std::string::npos) << second.error().message;

        // Another thread is refused as well.
        auto from_thread = std::async(std::launch::async, [&] {
            LockFailure thread_failure = LockFailure::None;
            return FileLock::try_acquire(path, thread_failure).ok() ? LockFailure::None : thread_failure;
        });
        EXPECT_EQ(from_thread.get(), LockFailure::WouldBlock);
    }
    // Released with its holder.
    auto third = FileLock::try_acquire(path, failure);
    EXPECT_TRUE(third.ok()) << (third ? "" : third.error().message);

    auto in_missing_folder = FileLock::try_acquire(dir.path() / "no such folder" / "x.lock", failure);
    ASSERT_FALSE(in_missing_folder.ok());
    EXPECT_EQ(failure, LockFailure::OpenFailed);
}

TEST(PlatformStat, KindsAndTimes) {
    TempDir dir;
    const auto before = std::chrono::system_clock::now().time_since_epoch() - std::chrono::minutes(5);
    ASSERT_TRUE(write_file(dir / "file", "12345").ok());
    auto file = stat_no_follow(dir / "file");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->kind, FileKind::Regular);
    EXPECT_EQ(file->size, 5u);
    EXPECT_GT(file->modified, before);
    EXPECT_LT(file->modified, before + std::chrono::minutes(10));
    auto folder = stat_no_follow(dir.path() / path_from_utf8("Ünï"));
    ASSERT_FALSE(folder.ok());
    ASSERT_TRUE(platform::create_directories(dir.path() / path_from_utf8("Ünï")));
    folder = stat_no_follow(dir.path() / path_from_utf8("Ünï"));
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder->kind, FileKind::Directory);
}

// A read on a thread of its own, waited for within the tests' limit: a
// reader that never ends fails the test program at once instead of hanging
// it (its thread cannot be joined).
std::optional<core::Result<std::string>> read_within_limit(std::filesystem::path path, std::uint64_t limit,
                                                           LinkRule links) {
    std::optional<core::Result<std::string>> result;
    testing_support::ends_within([&] { result = read_small_file(path, limit, links); },
                                 "the read of " + path_to_utf8(path), testing_support::kWaitLimit);
    return result;
}

// Files whose size says 0 whatever they hold: the kernel's own, as Linux
// shows them and as Wine reaches them through its drive for the root. No
// disk file on Windows itself says less than it holds, so there only a
// file growing while it is read would show the same, by chance.
std::optional<std::filesystem::path> proc_file(const char* name) {
#ifdef _WIN32
    if (!testing_support::running_under_wine()) return std::nullopt;
    return std::filesystem::path(L"Z:\\proc\\self") / name;
#else
    return std::filesystem::path("/proc/self") / name;
#endif
}

std::string read_by_stream(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The one reader of every small local file: what it returns, and for each
// thing it refuses, the errno value callers tell the causes apart by.
TEST(PlatformFiles, ASmallFileIsReadWholeAndAnythingElseRefusedWithItsCause) {
    TempDir dir;
    const auto in_dir = [&](const char* text) { return dir.path() / path_from_utf8(text); };
    ASSERT_TRUE(write_file(in_dir("short ✓.json"), "{\"a\": 1}").ok());
    ASSERT_TRUE(write_file(in_dir("empty.json"), "").ok());
    ASSERT_TRUE(write_file(in_dir("at limit.json"), std::string(16, 'x')).ok());
    ASSERT_TRUE(write_file(in_dir("over limit.json"), std::string(17, 'x')).ok());
    ASSERT_TRUE(platform::create_directories(in_dir("Ünï folder")));
    // A sparse file far over the limit: refused by its size, never read.
    {
        File big = create_new_file(in_dir("huge.json")).value();
#ifdef _WIN32
        ASSERT_EQ(_chsize_s(big.fd(), std::int64_t{3} << 30), 0);
#else
        ASSERT_EQ(::ftruncate(big.fd(), off_t{3} << 30), 0);
#endif
    }

    struct Case {
        std::filesystem::path path;
        LinkRule links;
        std::optional<std::string> text;  // none: refused
        int code = 0;
        const char* says = "";
    };
    std::vector<Case> cases = {
        {in_dir("short ✓.json"), LinkRule::Refuse, "{\"a\": 1}"},
        {in_dir("empty.json"), LinkRule::Refuse, ""},
        {in_dir("at limit.json"), LinkRule::Refuse, std::string(16, 'x')},
        {in_dir("over limit.json"), LinkRule::Refuse, std::nullopt, EFBIG, "it is larger than 16 bytes."},
        {in_dir("huge.json"), LinkRule::Follow, std::nullopt, EFBIG, "it is larger than 16 bytes."},
        {in_dir("missing.json"), LinkRule::Refuse, std::nullopt, ENOENT, "Could not open"},
        {in_dir("Ünï folder"), LinkRule::Follow, std::nullopt, EINVAL, "it is not a regular file."},
    };
    // A size of 0 in front of more bytes: read on past the size, as a file
    // that grew would be, and stopped at the limit all the same.
    if (const auto status = proc_file("status")) {
        cases.push_back({*status, LinkRule::Refuse, std::nullopt, EFBIG, "it is larger than 16 bytes."});
        const auto comm = *proc_file("comm");  // at most 15 bytes and a line end
        cases.push_back({comm, LinkRule::Refuse, read_by_stream(comm)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.path));
        const auto done = read_within_limit(c.path, 16, c.links);
        ASSERT_TRUE(done.has_value()) << "the read never ended";
        const auto& read = *done;
        if (c.text) {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(*read, *c.text);
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().system_code, c.code) << read.error().message;
        EXPECT_NE(read.error().message.find(c.says), std::string::npos) << read.error().message;
        // Every refusal names the file as the member knows it.
        EXPECT_NE(read.error().message.find(path_to_utf8(c.path)), std::string::npos) << read.error().message;
    }
}

#ifndef _WIN32
// What only Linux can plant: a FIFO (no writer ever comes: the read must
// not wait for one), devices, and links, refused in our folders and
// followed only where asked, and then still held to the same rule.
TEST(PlatformFiles, AFifoADeviceOrALinkIsRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir / "real.json", "[1]").ok());
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    std::filesystem::create_symlink(dir / "real.json", dir / "link.json");
    std::filesystem::create_symlink(dir / "fifo.json", dir / "link to fifo.json");

    struct Case {
        const char* file;
        LinkRule links;
        std::optional<std::string> text;
        int code = 0;
    };
    const Case cases[] = {
        {"fifo.json", LinkRule::Refuse, std::nullopt, EINVAL},
        {"fifo.json", LinkRule::Follow, std::nullopt, EINVAL},
        {"zero.json", LinkRule::Refuse, std::nullopt, ELOOP},
        {"zero.json", LinkRule::Follow, std::nullopt, EINVAL},
        {"link.json", LinkRule::Refuse, std::nullopt, ELOOP},
        {"link.json", LinkRule::Follow, "[1]"},
        {"link to fifo.json", LinkRule::Follow, std::nullopt, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.links == LinkRule::Follow ? " (followed)" : ""));
        const auto done = read_within_limit(dir / c.file, 1024, c.links);
        ASSERT_TRUE(done.has_value()) << "the read waited";
        const auto& result = *done;
        if (c.text) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(*result, *c.text);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().system_code, c.code) << result.error().message;
        }
    }
}
#endif

TEST(PlatformRandom, FillsEveryLengthWithFreshBytes) {
    for (std::size_t size : {std::size_t{1}, std::size_t{16}, std::size_t{32}, std::size_t{100'000}}) {
        std::vector<std::uint8_t> a(size), b(size);
        fill_random(a);
        fill_random(b);
        if (size >= 16) {
            EXPECT_NE(a, b) << size;
            EXPECT_NE(std::count(a.begin(), a.end(), 0), static_cast<std::ptrdiff_t>(size)) << size;
        }
    }
}

// Under Wine, DPAPI is not tied to the user (a blob opens in another
// prefix): docs/wine-gaps.md, "DPAPI and the user". What Wine can show is
// the purpose binding and the refusal of changed data.
TEST(PlatformDataProtection, BoundToThePurposeAndRefusesChanges) {
    TempDir dir;
    const auto key_file = dir.path() / path_from_utf8("Zoë") / "protection.key";
    const std::string text = "report ✓";
    const std::vector<std::uint8_t> data(text.begin(), text.end());
    auto sealed = protect_for_user(key_file, data, "recovery:1");
    ASSERT_TRUE(sealed.ok()) << sealed.error().cause;
    EXPECT_EQ(std::search(sealed->begin(), sealed->end(), data.begin(), data.end()), sealed->end())
        << "the data is not stored in the clear";
    auto opened = unprotect_for_user(key_file, *sealed, "recovery:1");
    ASSERT_TRUE(opened.ok()) << opened.error().cause;
    EXPECT_EQ(*opened, data);

    auto other_purpose = unprotect_for_user(key_file, *sealed, "recovery:2");
    ASSERT_FALSE(other_purpose.ok());
    EXPECT_EQ(other_purpose.error().kind, ProtectionFailure::Kind::Mismatch);
    std::vector<std::uint8_t> changed = *sealed;
    changed.back() ^= 0x01;
    auto tampered = unprotect_for_user(key_file, changed, "recovery:1");
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error().kind, ProtectionFailure::Kind::Mismatch);
}

TEST(PlatformEnvironment, VariablesAndFoldersInUtf8) {
#ifdef _WIN32
    ASSERT_EQ(_wputenv_s(L"OSTREL_TEST_VALUE", L"Zo\u00eb \u2713"), 0);
#else
    ASSERT_EQ(setenv("OSTREL_TEST_VALUE", "Zoë ✓", 1), 0);
#endif
    EXPECT_EQ(env_var("OSTREL_TEST_VALUE"), "Zoë ✓");
    EXPECT_EQ(env_var("OSTREL_TEST_NOT_SET_ANYWHERE"), std::nullopt);

    auto data = user_data_dir();
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->is_absolute());
    auto exe = current_executable();
    ASSERT_TRUE(exe.ok()) << exe.error().message;
    EXPECT_TRUE(std::filesystem::is_regular_file(*exe));
    EXPECT_NE(path_to_utf8(exe->filename()).find("platform_test"), std::string::npos);
}

}  // namespace
}  // namespace platform
