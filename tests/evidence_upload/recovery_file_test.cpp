/*
 * Tests how a report snapshot is saved to disk and read back. A save turns the snapshot into JSON,
 * seals it with the user's key file and the account digest, and writes one quoted base64 string; a
 * load undoes these steps in reverse and then checks the opened snapshot. The tests enter through
 * save_recovery_envelope or through fixture helpers that put altered text, sealed bytes or sealed
 * JSON straight into the file, so each layer can be made to fail by itself. The last test needs no
 * file and covers the conversion between a confirmed request and its saved form.
 */
#include "evidence_upload/recovery_file.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/base64.h"
#include "evidence_upload/saved_request.h"
#include "platform/data_protection.h"
#include "snapshot_fixtures.h"
#include "testing/temp_dir.h"

namespace evidence_upload {
namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Spelled out here so that a change of wording fails the tests. Changed bytes, another user's key
// and another account's name share this text, because opening tells only that the seal does not
// match.
const std::string mismatch_text =
    "Could not unlock or protect the saved report for this user (the file was changed, or was protected with "
    "another user key or for another account).";

class RecoveryFileTest : public ::testing::Test {
  protected:
    RecoveryFileTest() : location(*locate_report_recovery(42, dir.path())) {}

    core::Result<std::optional<Snapshot>> load() const { return load_recovery_envelope(location); }

    // Folds the three outcomes of a load into one string. The markers in angle brackets stand for
    // the two successes, so a test expecting an error text also fails readably when a load
    // succeeds.
    std::string load_error() const {
        auto loaded = load();
        if (!loaded.ok()) return loaded.error().message;
        return loaded->has_value() ? "<loaded>" : "<nothing saved>";
    }

    // The file's sealed bytes, decoded.
    std::vector<std::uint8_t> sealed_bytes() const { return *read_envelope_text(read_text(location.path)); }
    // Keeps the outer form of a save, so a load gets past the text checks and only the sealed
    // bytes are at stake. The folder is made here because some tests write without saving first.
    void write_sealed(std::span<const std::uint8_t> sealed) const {
        std::filesystem::create_directories(location.path.parent_path());
        write_text(location.path, "\"" + core::base64_encode(sealed) + "\"\n");
    }
    // Seals any JSON text as a save would have, for the checks after reading.
    void write_snapshot_json(std::string_view json) const {
        // Using the fixture's key and digest makes the later unlock succeed, so the JSON reaches
        // the parser and the checks behind it. Protecting also creates the key file when there is
        // none, so no earlier save is needed.
        auto sealed =
            protect_or_unprotect(location.key_file, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()},
                                 location.digest, Protection::Protect);
        ASSERT_TRUE(sealed.ok());
        write_sealed(*sealed);
    }
    void write_snapshot(const Snapshot& snapshot) const { write_snapshot_json(*serialize_recovery_snapshot(snapshot)); }

    // Must stay declared before location: members are initialized in declaration order, and
    // location is built from dir.path().
    TempDir dir;
    RecoveryLocation location;
};

TEST_F(RecoveryFileTest, EverySlotStateRoundTripsThroughTheFile) {
    EXPECT_EQ(load_error(), "<nothing saved>");
    for (const Snapshot& snapshot : {fixtures::uploading(location.digest), fixtures::finished(location.digest)}) {
        auto saved = save_recovery_envelope(location, snapshot);
        ASSERT_TRUE(saved.ok()) << saved.error().message;
        auto loaded = load();
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        ASSERT_TRUE(loaded->has_value());
        EXPECT_EQ(**loaded, snapshot);
    }
}

TEST_F(RecoveryFileTest, TheFileIsOneQuotedBase64StringAndALineFeed) {
    ASSERT_TRUE(save_recovery_envelope(location, fixtures::uploading(location.digest)).ok());
    const std::string text = read_text(location.path);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.front(), '"');
    EXPECT_EQ(text.substr(text.size() - 2), "\"\n");
    // Skips the opening quote and drops the closing quote and the line feed: of 103 characters,
    // the 100 from position 1 remain.
    EXPECT_TRUE(core::base64_decode(text.substr(1, text.size() - 3)).has_value());
    // Nothing else is left beside it but the lock-free folder's own file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(location.path.parent_path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{location.digest + ".json"});
}

// Looks for known plain words in the sealed bytes, then opens the seal directly and compares the
// JSON's member names. A member added to the snapshot's JSON must be added here too, in
// alphabetical order, as items() returns them.
TEST_F(RecoveryFileTest, WhatIsStoredIsSealedAndHoldsOnlyTheListedMembers) {
    Snapshot snapshot = fixtures::uploading(location.digest);
    snapshot.write.bytes = R"({"notes":"UNMISTAKABLE-BODY-TEXT"})";
    snapshot.clips[0].title = "UNMISTAKABLE-TITLE";
    ASSERT_TRUE(save_recovery_envelope(location, snapshot).ok());
    const std::vector<std::uint8_t> sealed = sealed_bytes();
    const std::string sealed_text(sealed.begin(), sealed.end());
    for (const char* plain : {"UNMISTAKABLE", "CADET_TRAINING", "source_sha256"}) {
        EXPECT_EQ(sealed_text.find(plain), std::string::npos) << plain;
    }
    auto opened = protect_or_unprotect(location.key_file, sealed, location.digest, Protection::Unprotect);
    ASSERT_TRUE(opened.ok());
    const auto json = *core::parse_json(std::string(opened->begin(), opened->end()));
    std::vector<std::string> members;
    for (const auto& [key, value] : json.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"account", "clips", "final_write", "record", "version", "write"}));
    for (const auto& clip : json["clips"]) {
        std::vector<std::string> slot_members;
        for (const auto& [key, value] : clip.items()) slot_members.push_back(key);
        EXPECT_EQ(slot_members, (std::vector<std::string>{"accepted", "clip_key", "prepared_sha256", "selection",
                                                          "source_sha256", "title"}));
    }
}

TEST_F(RecoveryFileTest, AChangedByteIsRefusedWithTheUnlockText) {
    ASSERT_TRUE(save_recovery_envelope(location, fixtures::uploading(location.digest)).ok());
    const std::vector<std::uint8_t> sealed = sealed_bytes();
    // The format byte, the nonce, the cipher text and the tag (every byte is
    // tried in the platform layer's own test).
    const std::size_t size = sealed.size();
    // By that layout byte 0 is the format, 1 and 12 are the ends of the nonce, 13 is the first
    // cipher byte, size - 17 the last one, and size - 16 and size - 1 the ends of a 16-byte tag.
    for (std::size_t i :
         {std::size_t{0}, std::size_t{1}, std::size_t{12}, std::size_t{13}, size / 2, size - 17, size - 16, size - 1}) {
        std::vector<std::uint8_t> changed = sealed;
        changed[i] ^= 0x01;
        write_sealed(changed);
        EXPECT_EQ(load_error(), mismatch_text) << "byte " << i;
    }
    // One base64 character of the file changed for another of the alphabet.
    std::string file = read_text(location.path);
    // Choosing between A and B makes sure that the character really changes, whatever was there.
    // The text stays valid base64 of the same length, so the refusal comes from the seal and not
    // from the envelope's form.
    file[file.size() / 2] = file[file.size() / 2] == 'A' ? 'B' : 'A';
    write_text(location.path, file);
    EXPECT_EQ(load_error(), mismatch_text);
    // Cut short, or longer by a byte.
    write_sealed(std::span(sealed).first(sealed.size() - 1));
    EXPECT_EQ(load_error(), mismatch_text);
    std::vector<std::uint8_t> longer = sealed;
    longer.push_back(0);
    write_sealed(longer);
    EXPECT_EQ(load_error(), mismatch_text);
    write_sealed(std::span(sealed).first(5));
    EXPECT_EQ(load_error(), mismatch_text);
}

TEST_F(RecoveryFileTest, AnotherUsersKeyOrAnotherAccountsNameCannotUnlockIt) {
    ASSERT_TRUE(save_recovery_envelope(location, fixtures::uploading(location.digest)).ok());
    const std::string file = read_text(location.path);

    // The same folder with another user's key file.
    TempDir other_user;
    RecoveryLocation theirs = *locate_report_recovery(42, other_user.path());
    // This save makes the other user's folder and key file; its recovery file is then overwritten
    // with the first user's. The digest depends on the account alone and is the same in both, so
    // only the key differs.
    ASSERT_TRUE(save_recovery_envelope(theirs, fixtures::uploading(theirs.digest)).ok());
    write_text(theirs.path, file);
    auto loaded = load_recovery_envelope(theirs);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, mismatch_text);

    // Copied to another account's name beside it.
    RecoveryLocation other_account = *locate_report_recovery(43, dir.path());
    // Here the key file is shared and the digest differs, so renaming a file does not move a
    // report to another account.
    write_text(other_account.path, file);
    loaded = load_recovery_envelope(other_account);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, mismatch_text);
}

TEST_F(RecoveryFileTest, AMissingOrDamagedKeyFileIsAnErrorNeverPlainText) {
    ASSERT_TRUE(save_recovery_envelope(location, fixtures::uploading(location.digest)).ok());
    std::filesystem::remove(location.key_file);
    const std::string missing = load_error();
    EXPECT_TRUE(
        missing.starts_with("Could not unlock or protect the saved report for this user (there is no key file "))
        << missing;
    EXPECT_FALSE(std::filesystem::exists(location.key_file));  // loading never makes a key

    write_text(location.key_file, "short");
    const std::string damaged = load_error();
    EXPECT_NE(damaged.find("is not a 32-byte file"), std::string::npos) << damaged;
    // Saving with a damaged key refuses too, and keeps the file as it was.
    const std::string before = read_text(location.path);
    // A save makes a key only where none exists. One of the wrong length is refused, since a new
    // key could not open what the old one sealed, and the refusal must come before the file is
    // touched.
    auto saved = save_recovery_envelope(location, fixtures::finished(location.digest));
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().message.starts_with("Could not unlock or protect the saved report for this user ("));
    EXPECT_EQ(read_text(location.path), before);
}

TEST_F(RecoveryFileTest, TheKeyFileIsTheUsersOwn) {
    ASSERT_TRUE(save_recovery_envelope(location, fixtures::uploading(location.digest)).ok());
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the key file fails the
    // regular-file check instead of passing on its target's mode.
    ASSERT_EQ(::lstat(location.key_file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

// The largest snapshot JSON whose sealed base64 is at most 12,582,904
// characters: 3 × 3,145,726 bytes sealed, less the sealing overhead.
constexpr std::size_t largest_json = 3 * (max_saved_text_chars / 4) - platform::protection_overhead_bytes;

// A snapshot whose compact JSON is exactly `size` bytes long.
Snapshot snapshot_of_json_size(const std::string& digest, std::size_t size) {
    // Empties the first title, measures the rest, then fills the title with the missing bytes.
    // Each x takes one byte in JSON as it needs no escaping: with a rest of 900 bytes, a size of
    // 1000 gives a title of 100. The size must not be below the rest, or the unsigned subtraction
    // wraps around.
    Snapshot snapshot = fixtures::uploading(digest);
    snapshot.clips[0].title.clear();
    const std::size_t base = serialize_recovery_snapshot(snapshot)->size();
    snapshot.clips[0].title.assign(size - base, 'x');
    return snapshot;
}

TEST_F(RecoveryFileTest, TheSizeLimits) {
    const Snapshot largest = snapshot_of_json_size(location.digest, largest_json);
    ASSERT_TRUE(save_recovery_envelope(location, largest).ok());
    const std::string file = read_text(location.path);
    // Sealed, the JSON is 3 × 3,145,726 = 9,437,178 bytes, a multiple of three, so base64 fills
    // 12,582,904 characters without padding. The two quotes and the line feed make 12,582,907.
    EXPECT_EQ(file.size(), 12'582'907u);  // the text, its quotes and the line feed
    EXPECT_EQ(file.size() - 3, max_saved_text_chars);

    // One byte more makes the text longer than the limit (base64 grows by
    // four characters): refused, and the saved file stays.
    const Snapshot over = snapshot_of_json_size(location.digest, largest_json + 1);
    auto saved = save_recovery_envelope(location, over);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, "This report exceeds the recovery size limit.");
    EXPECT_EQ(read_text(location.path), file);

    // White space around the string is allowed up to 12 MiB of file.
    write_text(location.path, file + "     ");
    // 12,582,907 and five spaces make 12,582,912, exactly 12 MiB, and the limit itself is still
    // allowed; the sixth space further down passes it.
    ASSERT_EQ(std::filesystem::file_size(location.path), max_recovery_file_bytes);
    auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(**loaded, largest);

    // Over 12 MiB nothing is read at all.
    write_text(location.path, file + "      ");
    EXPECT_EQ(load_error(), "The saved report exceeds the recovery size limit.");
    write_text(location.path, std::string(max_recovery_file_bytes + 1, 'x'));
    EXPECT_EQ(load_error(), "The saved report exceeds the recovery size limit.");
    // At exactly the limit the file is read, so the complaint changes from its size to its form.
    write_text(location.path, std::string(max_recovery_file_bytes, 'x'));
    EXPECT_EQ(load_error(), "The recovery envelope is invalid.");
}

TEST_F(RecoveryFileTest, TheEnvelopesOwnForm) {
    ASSERT_TRUE(save_recovery_envelope(location, fixtures::uploading(location.digest)).ok());
    const std::string file = read_text(location.path);
    // Takes the file apart from the outside in: string lacks the line feed, base64 lacks the
    // quotes too. Cases built from these pieces keep the same seal, so only their form decides.
    const std::string string = file.substr(0, file.size() - 1);
    const std::string base64 = string.substr(1, string.size() - 2);
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // Apart from white space around it, the file must be one JSON string of strict base64. The
    // padding case drops two characters after a double equals sign and otherwise one, so the
    // length is no longer a multiple of four. The dash replaces the first character, which keeps
    // the length right. The inner line break is a JSON escape, so only the decoded text breaks the
    // rule.
    const std::vector<Case> cases = {
        {"with its line feed", file, true},
        {"without it", string, true},
        {"white space around it", " \t\r\n" + string + "\r\n\n ", true},
        {"a character after the closing quote", string + "x", false},
        {"a second value", string + " \"\"", false},
        {"not a string", "[" + string + "]", false},
        {"an unquoted text", base64, false},
        {"empty", "", false},
        {"padding missing", "\"" + base64.substr(0, base64.size() - (base64.ends_with("==") ? 2 : 1)) + "\"", false},
        {"a character outside the alphabet", "\"-" + base64.substr(1) + "\"", false},
        {"the URL-safe alphabet", "\"" + core::base64_encode(sealed_bytes(), core::Base64Alphabet::UrlSafe) + "\"",
         false},
        {"a line break inside", "\"" + base64.substr(0, 4) + "\\n" + base64.substr(4) + "\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(location.path, c.text);
        if (c.loads) {
            EXPECT_TRUE(load().ok());
        } else {
            EXPECT_EQ(load_error(), "The recovery envelope is invalid.");
        }
    }
}

TEST_F(RecoveryFileTest, NonZeroTrailingBitsAreNotCanonical) {
    const std::vector<std::uint8_t> one{0xff};
    // The byte 0xff splits into 111111 and 11; four zero bits fill the second group to 110000,
    // which is w. The letter x is 110001: it leads to the same byte with one filler bit set.
    // Refusing it leaves the byte a single accepted spelling.
    EXPECT_TRUE(read_envelope_text("\"/w==\"").ok());
    EXPECT_EQ(*read_envelope_text("\"/w==\""), one);
    auto loose = read_envelope_text("\"/x==\"");
    ASSERT_FALSE(loose.ok());
    EXPECT_EQ(loose.error().message, invalid_envelope_text);
}

TEST_F(RecoveryFileTest, AFolderInPlaceOfTheFileIsTheSystemsAnswer) {
    // A folder with the file's own name must not be taken for an absent file, so the load has to
    // fail with an error that names the path.
    std::filesystem::create_directories(location.path);
    const std::string error = load_error();
    EXPECT_NE(error, "<loaded>");
    EXPECT_NE(error.find(location.path.string()), std::string::npos) << error;
}

struct CheckCase {
    const char* name;
    std::function<void(Snapshot&)> change;
    std::string message;
};

TEST_F(RecoveryFileTest, ChecksAfterUnlockingInTheirOrder) {
    // A case aimed at one rule keeps its neighbours satisfied. The six slots get different keys,
    // so their number is at fault and not a repeated key; the draft gets the path of record 12, so
    // the refusal is about the operation and not the path.
    const std::vector<CheckCase> cases = {
        {"version 2", [](Snapshot& s) { s.version = 2; }, "Invalid report recovery scope."},
        {"version 0", [](Snapshot& s) { s.version = 0; }, "Invalid report recovery scope."},
        {"another account inside", [](Snapshot& s) { s.account = scope_digest("43"); },
         "Invalid report recovery scope."},
        {"the account in capitals",
         [](Snapshot& s) {
             // The digest is compared letter by letter, so capitals do not match. The cast is
             // needed because toupper is undefined for negative char values.
             for (char& c : s.account) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         "Invalid report recovery scope."},
        {"no slots", [](Snapshot& s) { s.clips.clear(); }, "Invalid report recovery scope."},
        {"six slots",
         [](Snapshot& s) {
             s.clips.clear();
             for (int i = 0; i < 6; ++i) {
                 SavedClip clip = fixtures::fresh_slot();
                 clip.clip_key = core::Uuid::random_v4();
                 s.clips.push_back(clip);
             }
         },
         "Invalid report recovery scope."},
        {"an update without a record", [](Snapshot& s) { s.write.operation = "UPDATE"; }, "Open a panel record first."},
        {"a personnel kind", [](Snapshot& s) { s.write.kind = "PROMOTION"; }, "Unsupported report kind."},
        {"a kind in lower case", [](Snapshot& s) { s.write.kind = "cadet_training"; }, "Unsupported report kind."},
        {"an unknown operation", [](Snapshot& s) { s.write.operation = "DELETE"; }, "Unsupported report operation."},
        {"a nil key", [](Snapshot& s) { s.write.key = core::Uuid(); }, "The saved report request is invalid."},
        {"another path", [](Snapshot& s) { s.write.path = "/actions"; }, "The saved report request is invalid."},
        {"a body that is an array", [](Snapshot& s) { s.write.bytes = "[1,2]"; },
         "The saved report request is invalid."},
        {"a body that is not JSON", [](Snapshot& s) { s.write.bytes = "{"; }, "The saved report request is invalid."},
        {"a draft on a record",
         [](Snapshot& s) {
             s.record = 12;
             s.write.operation = "DRAFT";
             s.write.path = "/cadet-trainings/12/";
         },
         "This operation is unavailable for this record."},
        {"two keyless slots of one clip",
         [](Snapshot& s) {
             // Without a clip key a slot goes by its selection id, so two copies of this fixture
             // count as the same clip saved twice.
             s.clips = {fixtures::keyless_slot(), fixtures::keyless_slot()};
         },
         "The saved evidence proof is invalid. Check this report on the panel before submitting it again."},
        {"a nil clip key", [](Snapshot& s) { s.clips[1].clip_key = core::Uuid(); },
         "The saved evidence proof is invalid. Check this report on the panel before submitting it again."},
        // The scope is checked before the request, the request before the slots.
        {"wrong account and wrong kind",
         [](Snapshot& s) {
             s.account = "x";
             s.write.kind = "PROMOTION";
         },
         "Invalid report recovery scope."},
        {"wrong kind and repeated slots",
         [](Snapshot& s) {
             s.write.kind = "PROMOTION";
             s.clips = {fixtures::keyless_slot(), fixtures::keyless_slot()};
         },
         "Unsupported report kind."},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a valid snapshot each time, so the changes do not add up from case to case.
        Snapshot snapshot = fixtures::uploading(location.digest);
        c.change(snapshot);
        write_snapshot(snapshot);
        EXPECT_EQ(load_error(), c.message);
    }
}

TEST_F(RecoveryFileTest, WhatLoadsDespiteItsLooks) {
    // A keyless slot keyed by its selection id, and a final request that is
    // not checked when loading.
    Snapshot snapshot = fixtures::uploading(location.digest);
    // Values of this sort are refused in write, as the cases above show; in final_write they load
    // and come back unchanged.
    snapshot.final_write = Write{"PROMOTION", "NOPE", "/x", core::Uuid(), "[]"};
    write_snapshot(snapshot);
    auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(**loaded, snapshot);

    // An NCO training update of an existing record.
    snapshot = fixtures::finished(location.digest);
    write_snapshot(snapshot);
    EXPECT_TRUE(load().ok());
}

TEST_F(RecoveryFileTest, ProtectedJsonThatIsNoSnapshot) {
    // The seal opens each time, so the error is about the content: broken JSON, the wrong type,
    // missing members and a repeated name share one text.
    for (const char* json : {"{}", "[]", "null", "not json", R"({"version":1,"version":1})"}) {
        SCOPED_TRACE(json);
        write_snapshot_json(json);
        EXPECT_EQ(load_error(), "Could not read the saved report request.");
    }
}

TEST(SavedRequest, ConfirmedRequestRoundTrip) {
    // The body is kept as its exact text, with b before a, while the parsed object is compared by
    // value, where the order of names plays no part.
    const workflow::WorkflowRequest confirmed = workflow::WorkflowRequest::Mutation{
        "/actions/4211/nco-training/submit", R"({"b":1,"a":[true]})", fixtures::batch_key,
        workflow::ReportOperation::SendTraining, workflow::ActionType::CoTraining};
    auto write = write_from_confirmed_report(confirmed);
    ASSERT_TRUE(write.ok());
    EXPECT_EQ(*write, (Write{"CO_TRAINING", "SEND_TRAINING", "/actions/4211/nco-training/submit", fixtures::batch_key,
                             R"({"b":1,"a":[true]})"}));
    auto parsed = parse_saved_request(*write, 4211);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(workflow::WorkflowRequest(parsed->request), confirmed);
    EXPECT_EQ(parsed->object, *core::parse_json(R"({"a":[true],"b":1})"));
    // The record number is part of the path.
    EXPECT_EQ(parse_saved_request(*write, 4212).error().message, invalid_saved_request_text);
    EXPECT_EQ(parse_saved_request(*write, std::nullopt).error().message, "Open a panel record first.");

    // Only a Mutation can be saved for recovery; a record lookup is refused with a text of its
    // own.
    auto lookup = write_from_confirmed_report(workflow::WorkflowRequest::Record{7, true});
    ASSERT_FALSE(lookup.ok());
    EXPECT_EQ(lookup.error().message, "Confirm a report before saving its recovery data.");
}

}  // namespace
}  // namespace evidence_upload
