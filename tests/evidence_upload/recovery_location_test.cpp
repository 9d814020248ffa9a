/*
 * Tests where a user's saved report lives and how its files are removed. An account id becomes a
 * text, the text is hashed with a fixed prefix into a digest, and the digest names the recovery
 * file and, with the batch and clip keys, the prepared recordings beside it. Removal rebuilds
 * those names from the location and the snapshot, deletes the copies first and the recovery file
 * last, and stops at a failure. The final test covers handing an open file over to a list.
 */
#include "evidence_upload/recovery_location.h"

#include <gtest/gtest.h>

#include "core/sha256.h"
#include "platform/read_only_file.h"
#include "snapshot_fixtures.h"
#include "testing/temp_dir.h"

namespace evidence_upload {
namespace {

using testing_support::TempDir;
using testing_support::write_text;

struct IdCase {
    const char* json;
    // Empty where the id must be refused; otherwise the exact text that goes into the digest.
    std::optional<std::string> text;
};

// The text names every recovery file and is bound into its protection: a
// change here orphans saved reports. Each row is fixed for good.
TEST(AccountIdText, PinnedForEveryKindOfNumberAndString) {
    // 42 and 42.0 give different texts and so different files. Integers stay exact up to
    // 18446744073709551615, the largest unsigned 64-bit value; the next one becomes a double and
    // loses digits. 123456789012345.0 has 15 digits before the point and keeps its form, while
    // 1e15 has 16 and gets an exponent.
    const std::vector<IdCase> cases = {
        {"42", "42"},
        {"0", "0"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        // Numbers that are not 64-bit integers: the shortest digits that
        // read back, fixed-point within 15 digits, else an exponent.
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"42.0", "42.0"},
        {"4.2e1", "42.0"},
        {"1.5", "1.5"},
        {"-0.0", "-0.0"},
        {"0.1", "0.1"},
        {"100.0", "100.0"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-05"},
        {"-2.5e-7", "-2.5e-07"},
        {"123456789012345.0", "123456789012345.0"},
        {"1e15", "1e+15"},
        {"1234567890123456.0", "1.234567890123456e+15"},
        {"1e300", "1e+300"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        // Strings: trimmed, at most 256 bytes before trimming, not blank.
        {R"("42")", "42"},
        {R"(" 42 ")", "42"},
        {R"("\t\u00a0steam:1\n")", "steam:1"},
        {R"("")", std::nullopt},
        {R"("   ")", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {"[42]", std::nullopt},
        {R"({"id":42})", std::nullopt},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(account_id_text(*core::parse_json(c.json)), c.text);
    }
}

TEST(AccountIdText, StringLengthIsCountedBeforeTrimming) {
    // 255 spaces and the digit make 256 bytes, just within the limit; one more space is refused
    // although trimming would leave a single character. 256 spaces alone fit but are blank.
    EXPECT_EQ(account_id_text(std::string(255, ' ') + "7"), "7");
    EXPECT_EQ(account_id_text(std::string(256, ' ') + "7"), std::nullopt);
    EXPECT_EQ(account_id_text(std::string(256, ' ')), std::nullopt);
    EXPECT_EQ(account_id_text(std::string(256, 'x')), std::string(256, 'x'));
}

TEST(ScopeDigest, PinnedPrefixAndForm) {
    EXPECT_EQ(scope_prefix, "ostrel-companion/report-recovery/v1:");
    // The written-out digest catches a change of prefix, which the next line would simply follow,
    // as it uses the same constant.
    EXPECT_EQ(scope_digest("42"), "74b17344a6bccca299bfd4286deb7349994951bb8de2f7a268e43eff3869b950");
    EXPECT_EQ(scope_digest("42"), core::sha256_hex(std::string(scope_prefix) + "42"));
}

TEST(LocateReportRecovery, NumberStringAndTrimmedStringShareOneFile) {
    const std::filesystem::path data = "/home/m/.local/share/Ostrel Companion";
    auto number = locate_report_recovery(42, data);
    auto text = locate_report_recovery("42", data);
    auto padded = locate_report_recovery(" 42 ", data);
    ASSERT_TRUE(number.ok() && text.ok() && padded.ok());
    EXPECT_EQ(number->digest, "74b17344a6bccca299bfd4286deb7349994951bb8de2f7a268e43eff3869b950");
    EXPECT_EQ(number->path, data / "Report recovery" / (number->digest + ".json"));
    // The key file lies in the data folder itself and has no digest in its name, so the accounts
    // of one user share a key.
    EXPECT_EQ(number->key_file, data / "protection.key");
    EXPECT_EQ(text->path, number->path);
    EXPECT_EQ(padded->path, number->path);
    EXPECT_NE(locate_report_recovery(43, data)->digest, number->digest);
}

TEST(LocateReportRecovery, FailuresAndNothingCreated) {
    TempDir dir;
    auto no_id = locate_report_recovery(nullptr, dir.path());
    ASSERT_FALSE(no_id.ok());
    EXPECT_EQ(no_id.error().message, "This panel session has no stable account ID.");
    EXPECT_EQ(locate_report_recovery(false, dir.path()).error().message, no_stable_account_text);
    EXPECT_EQ(locate_report_recovery(std::string(257, '1'), dir.path()).error().message, no_stable_account_text);
    auto no_folder = locate_report_recovery(42, std::nullopt);
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().message, "The local settings folder is unavailable.");
    ASSERT_TRUE(locate_report_recovery(42, dir.path()).ok());
    // Checked after a successful call too, so neither a folder nor a key is left behind by
    // locating.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PreparedRecordingPath, DigestBatchAndClipBesideTheFile) {
    const RecoveryLocation location{"/d/Report recovery/abc.json", "abc", "/d/protection.key"};
    EXPECT_EQ(prepared_recording_path(location, fixtures::batch_key, *fixtures::fresh_slot().clip_key),
              "/d/Report recovery/abc-3b241101-e2bb-4255-8caf-4136c566a962-11111111-1111-4111-8111-111111111111.mp4");
}

class RemovalTest : public ::testing::Test {
  protected:
    RemovalTest() {
        location = *locate_report_recovery(42, dir.path());
        std::filesystem::create_directories(location.path.parent_path());
    }
    // Swapping the extension gives the names of unfinished copies: with .part.mp4, a name ending
    // in 1111.mp4 becomes 1111.part.mp4.
    std::filesystem::path copy_of(const SavedClip& clip, std::string_view extension = ".mp4") const {
        std::filesystem::path path = prepared_recording_path(location, snapshot.write.key, slot_key(clip));
        path.replace_extension(extension);
        return path;
    }
    TempDir dir;
    RecoveryLocation location;
    // Its account is d and not location.digest; the copies are named from location and the keys,
    // so removal works all the same.
    Snapshot snapshot = fixtures::uploading("d");
};

TEST_F(RemovalTest, PreparedFilesGoInOrderAndMissingOnesAreNoError) {
    const std::filesystem::path pinned = copy_of(snapshot.clips[0]);
    EXPECT_TRUE(remove_prepared_files(pinned).ok());  // never prepared
    for (const char* extension : {".mp4", ".part.mp4", ".part.partial.mp4"})
        write_text(copy_of(snapshot.clips[0], extension), "x");
    EXPECT_TRUE(remove_prepared_files(pinned).ok());
    EXPECT_TRUE(std::filesystem::is_empty(location.path.parent_path()));
}

TEST_F(RemovalTest, TheFirstFailureStopsAndKeepsTheRest) {
    // A folder where the partial file would be cannot be deleted as a file.
    write_text(copy_of(snapshot.clips[0], ".mp4"), "pinned");
    // The folder gets something inside because the standard remove call deletes an empty one. The
    // surviving .mp4 shows that the finished copy goes after the partial one.
    std::filesystem::create_directories(copy_of(snapshot.clips[0], ".part.partial.mp4") / "inside");
    auto removed = remove_prepared_files(copy_of(snapshot.clips[0]));
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error().message.find("system error"), std::string::npos) << removed.error().message;
    EXPECT_TRUE(std::filesystem::exists(copy_of(snapshot.clips[0], ".mp4")));
}

TEST_F(RemovalTest, DiscardRemovesEverySlotsCopiesThenTheFile) {
    write_text(location.path, "\"x\"\n");
    for (const SavedClip& clip : snapshot.clips) {
        write_text(copy_of(clip), "pinned");
        write_text(copy_of(clip, ".part.mp4"), "part");
    }
    // Another batch of the same account is not this snapshot's.
    const std::filesystem::path other =
        prepared_recording_path(location, core::Uuid::random_v4(), *snapshot.clips[0].clip_key);
    // Its name starts with the same digest, so a removal that went by the digest alone would
    // delete it as well.
    write_text(other, "other");
    ASSERT_TRUE(discard_recovery_files(location, snapshot).ok());
    EXPECT_FALSE(std::filesystem::exists(location.path));
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(location.path.parent_path())) left.push_back(entry);
    EXPECT_EQ(left, std::vector<std::filesystem::path>{other});
}

TEST_F(RemovalTest, ADiscardThatFailsOnACopyKeepsTheRecoveryFile) {
    write_text(location.path, "\"x\"\n");
    // Blocks the third slot's copy. The recovery file must survive because it holds the batch and
    // clip keys that name the copies, which another try needs.
    std::filesystem::create_directories(copy_of(snapshot.clips[2]) / "inside");
    EXPECT_FALSE(discard_recovery_files(location, snapshot).ok());
    EXPECT_TRUE(std::filesystem::exists(location.path));
}

TEST(KeepOpenHandle, TheListOwnsTheHandles) {
    TempDir dir;
    write_text(dir / "a", "a");
    std::vector<platform::File> handles;
    auto opened = platform::open_read_only(dir / "a");
    ASSERT_TRUE(opened.ok());
    // Read before the move, as the source gives up the descriptor. The same number in the list
    // shows that the handle was passed on, not opened again.
    const int fd = opened->file.fd();
    keep_open_handle(handles, std::move(opened->file));
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].fd(), fd);
}

}  // namespace
}  // namespace evidence_upload
