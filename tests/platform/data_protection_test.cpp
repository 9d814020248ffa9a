/*
 * Tests sealing and opening of data under a key kept in a file, and the POSIX mode of that file.
 * Every test starts in a new temporary directory with no key: the first seal creates one, and
 * later seals and opens must find the same bytes there. Two kinds of failure are told apart:
 * Mismatch for sealed data that does not fit the key, purpose or format, and Other for a key file
 * of the wrong size. The last test covers the check that tightens the key's mode without sealing
 * or opening anything.
 */
#include "platform/data_protection.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::write_text;

// The braces pick the iterator-range constructor, since string iterators do not convert to
// std::uint8_t elements.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(DataProtection, SealsAndOpensWithTheSameKeyAndPurpose) {
    TempDir dir;
    const auto key_file = dir / "nested" / "protection.key";
    // The empty text is the boundary case: its sealed form is exactly protection_overhead_bytes
    // long and must still open. The "nested" folder does not exist yet, so the first seal also has
    // to create it.
    for (const std::string& text : {std::string(), std::string("report"), std::string(100'000, '\x7f')}) {
        auto sealed = protect_for_user(key_file, bytes(text), "purpose");
        ASSERT_TRUE(sealed.ok()) << sealed.error().cause;
        EXPECT_EQ(sealed->size(), text.size() + protection_overhead_bytes);
        auto opened = unprotect_for_user(key_file, *sealed, "purpose");
        ASSERT_TRUE(opened.ok()) << opened.error().cause;
        EXPECT_EQ(*opened, bytes(text));
    }
    // A fresh nonce every time: the same data never seals the same way.
    EXPECT_NE(*protect_for_user(key_file, bytes("same"), "p"), *protect_for_user(key_file, bytes("same"), "p"));
}

TEST(DataProtection, AnythingElseIsAMismatch) {
    TempDir dir;
    const auto sealed = *protect_for_user(dir / "a.key", bytes("secret report"), "purpose");
    // One letter short of the real purpose, so a match on a mere prefix would be caught.
    auto other_purpose = unprotect_for_user(dir / "a.key", sealed, "purpos");
    ASSERT_FALSE(other_purpose.ok());
    EXPECT_EQ(other_purpose.error().kind, ProtectionFailure::Kind::Mismatch);

    // This seal is only here to create b.key. Opening makes no key, so without it the next call
    // would fail for want of a key and say nothing about a wrong one.
    ASSERT_TRUE(protect_for_user(dir / "b.key", bytes("x"), "purpose").ok());
    auto other_key = unprotect_for_user(dir / "b.key", sealed, "purpose");
    ASSERT_FALSE(other_key.ok());
    EXPECT_EQ(other_key.error().kind, ProtectionFailure::Kind::Mismatch);

    // Flips the lowest and then the highest bit of each byte in turn, so no position in the sealed
    // form may go unchecked. The 13-byte text gives 13 + protection_overhead_bytes positions, with
    // two changes at each.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        for (std::uint8_t bit : {0x01, 0x80}) {
            std::vector<std::uint8_t> changed = sealed;
            changed[i] ^= bit;
            auto opened = unprotect_for_user(dir / "a.key", changed, "purpose");
            ASSERT_FALSE(opened.ok()) << i;
            EXPECT_EQ(opened.error().kind, ProtectionFailure::Kind::Mismatch);
        }
    }
    // All three are too short even for an empty text. Subtracting the overhead from such a size in
    // unsigned arithmetic would wrap round to a huge length, so the size has to be checked first.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, protection_overhead_bytes - 1}) {
        auto opened = unprotect_for_user(dir / "a.key", std::span(sealed).first(size), "purpose");
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, ProtectionFailure::Kind::Mismatch);
    }
}

TEST(DataProtection, TheKeyFileIsMadeOnceWithMode0600) {
    TempDir dir;
    const auto key_file = dir / "protection.key";
    // Opening never makes a key.
    auto early = unprotect_for_user(key_file, std::vector<std::uint8_t>(40, 1), "p");
    ASSERT_FALSE(early.ok());
    EXPECT_FALSE(std::filesystem::exists(key_file));

    const auto sealed = *protect_for_user(key_file, bytes("x"), "p");
    struct stat info {};
    // lstat does not follow links, so the regular-file check below is about the entry itself.
    ASSERT_EQ(::lstat(key_file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, static_cast<off_t>(protection_key_bytes));
    const std::string key = testing_support::read_text(key_file);
    ASSERT_TRUE(protect_for_user(key_file, bytes("y"), "p").ok());
    // A second seal must reuse the stored key; a new one would leave the data sealed earlier
    // impossible to open.
    EXPECT_EQ(testing_support::read_text(key_file), key);
    EXPECT_TRUE(unprotect_for_user(key_file, sealed, "p").ok());
}

TEST(DataProtection, AKeyOthersMayReadIsClosedToThemAgainBeforeUse) {
    TempDir dir;
    const auto key_file = dir / "protection.key";
    const auto sealed = *protect_for_user(key_file, bytes("report"), "p");
    const auto mode = [&] {
        struct stat info {};
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns the mode.
        EXPECT_EQ(::lstat(key_file.c_str(), &info), 0);
        return info.st_mode & 0777;
    };
    // A copy or restore that came back readable by the group or everyone.
    for (mode_t loose : {0644, 0640, 0604, 0666}) {
        ASSERT_EQ(::chmod(key_file.c_str(), loose), 0);
        auto opened = unprotect_for_user(key_file, sealed, "p");
        ASSERT_TRUE(opened.ok()) << opened.error().cause;
        EXPECT_EQ(mode(), 0600u) << std::oct << loose;
        // Loosened a second time because the open above has already put 0600 back; otherwise the
        // seal would meet a key that needs no closing.
        ASSERT_EQ(::chmod(key_file.c_str(), loose), 0);
        ASSERT_TRUE(protect_for_user(key_file, bytes("x"), "p").ok());
        EXPECT_EQ(mode(), 0600u) << std::oct << loose;
    }
}

TEST(DataProtection, ManyFirstUsesAgreeOnOneKey) {
    // A directory lacks its key only once, so each round takes a new one to get another chance at
    // the race.
    for (int round = 0; round < 10; ++round) {
        TempDir dir;
        const auto key_file = dir / "protection.key";
        constexpr int count = 8;
        std::vector<std::vector<std::uint8_t>> sealed(count);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                // Each thread counts itself in and spins until all eight have arrived, so that
                // their first seals overlap while the key file is still missing.
                ++ready;
                while (ready < count) std::this_thread::yield();
                auto result = protect_for_user(key_file, bytes("report " + std::to_string(i)), "p");
                // Each thread writes only its own element of a vector sized beforehand, so no lock
                // is needed. A failed seal leaves the element empty, which the main thread detects
                // after the joins, as a real result holds at least the overhead.
                if (result) sealed[i] = std::move(*result);
            });
        }
        for (auto& thread : threads) thread.join();
        for (int i = 0; i < count; ++i) {
            ASSERT_FALSE(sealed[i].empty()) << i;
            auto opened = unprotect_for_user(key_file, sealed[i], "p");
            // Only one key remains in the file, so a thread that had sealed with a different one
            // would fail here.
            ASSERT_TRUE(opened.ok()) << "round " << round << ", use " << i;
            EXPECT_EQ(*opened, bytes("report " + std::to_string(i)));
        }
        // The losers' temporary files are gone.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
        EXPECT_EQ(entries, 1u);
    }
}

TEST(DataProtection, AKeyFileThatIsNoKeyIsRefusedNotReplaced) {
    TempDir dir;
    const auto key_file = dir / "protection.key";
    // Empty, one byte short and one byte long: the length must be exactly 32.
    for (const std::string& content : {std::string(), std::string(31, 'k'), std::string(33, 'k')}) {
        write_text(key_file, content);
        auto sealed = protect_for_user(key_file, bytes("x"), "p");
        ASSERT_FALSE(sealed.ok());
        EXPECT_EQ(sealed.error().kind, ProtectionFailure::Kind::Other);
        EXPECT_NE(sealed.error().cause.find("is not a 32-byte file"), std::string::npos) << sealed.error().cause;
        // The content must survive the refusal, since overwriting a damaged key would destroy what
        // might still be recovered.
        EXPECT_EQ(testing_support::read_text(key_file), content);
    }
    // create_symlink fails if the name is already taken, so the 33-byte file goes first.
    std::filesystem::remove(key_file);
    std::filesystem::create_symlink(dir / "elsewhere.key", key_file);
    // The target has the right size, which leaves the link itself as the reason for refusal.
    write_text(dir / "elsewhere.key", std::string(32, 'k'));
    EXPECT_FALSE(protect_for_user(key_file, bytes("x"), "p").ok());
}

// The start-up check: the same closing without a report to open, and no
// key made where there is none. What is not a key of ours is left alone.
TEST(DataProtection, TheStartUpCheckClosesALooseKeyAndTouchesNothingElse) {
    TempDir dir;
    const auto key_file = dir / "protection.key";
    const auto mode_of = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    };
    // A missing key counts as success here, unlike when opening.
    ASSERT_TRUE(restrict_protection_key(key_file).ok());
    EXPECT_FALSE(std::filesystem::exists(key_file)) << "the check made a key";

    const auto sealed = *protect_for_user(key_file, bytes("report"), "p");
    for (mode_t loose : {0644, 0640, 0604, 0666}) {
        ASSERT_EQ(::chmod(key_file.c_str(), loose), 0);
        auto checked = restrict_protection_key(key_file);
        ASSERT_TRUE(checked.ok()) << checked.error().cause;
        EXPECT_EQ(mode_of(key_file), 0600u) << std::oct << loose;
    }
    // Sealed before the mode changes, so opening it shows that the key's bytes were left as they
    // were.
    EXPECT_TRUE(unprotect_for_user(key_file, sealed, "p").ok());

    // A link to a key-sized file and a file of another size: refused, and
    // neither they nor what the link points to change mode.
    const auto elsewhere = dir / "elsewhere.key";
    write_text(elsewhere, std::string(32, 'k'));
    // chmod follows links, so a check that changed the mode through the link would turn this 0644
    // into 0600. Setting it explicitly keeps the umask from deciding the starting mode.
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
    std::filesystem::remove(key_file);
    std::filesystem::create_symlink(elsewhere, key_file);
    EXPECT_FALSE(restrict_protection_key(key_file).ok());
    EXPECT_EQ(mode_of(elsewhere), 0644u);
    // Removes the link and not its target, so the next write creates a plain file under the key's
    // name.
    std::filesystem::remove(key_file);
    write_text(key_file, std::string(33, 'k'));
    ASSERT_EQ(::chmod(key_file.c_str(), 0644), 0);
    EXPECT_FALSE(restrict_protection_key(key_file).ok());
    EXPECT_EQ(mode_of(key_file), 0644u);
}

}  // namespace
}  // namespace platform
