/*
 * Tests the text form of a recovery snapshot in both directions, together with the slot and write
 * checks that go with it. The writer is held to exact text, including member order and which unset
 * members are left out. The reader is then run over a table of JSON texts, most of them built by
 * helpers that put one altered piece into an otherwise good snapshot, so a refusal points at that
 * piece. Fixture snapshots tie the two halves together by being written, read back and compared.
 */
#include "evidence_upload/snapshot.h"

#include <functional>

#include <gtest/gtest.h>

#include "snapshot_fixtures.h"

namespace evidence_upload {
namespace {

using fixtures::uuid;

TEST(SerializeRecoverySnapshot, CompactDeclaredOrderAndBytesAsNumbers) {
    Snapshot snapshot{1, "d1", std::nullopt, fixtures::confirmed_write(), {fixtures::fresh_slot()}, std::nullopt};
    // The length is given because the text contains a zero byte, which would otherwise end it. The
    // 13 bytes are 10 of JSON, counting é as two, then a newline, 0 and 255.
    snapshot.write.bytes = std::string("{\"a\":\"\xC3\xA9\"}\n\x00\xFF", 13);
    // Covers three cases of text: quotes and a tab, which must be escaped, and a middle dot, which
    // is written as plain UTF-8.
    snapshot.clips[0].title = "Clip \"one\"\t\xC2\xB7";
    auto text = serialize_recovery_snapshot(snapshot);
    ASSERT_TRUE(text.ok()) << text.error().message;
    // Compared as a whole, so order and spacing count. An unset record, receipt or final write
    // appears as null, whereas an unset trim, editor copy, refusal or give-back is left out
    // altogether.
    EXPECT_EQ(*text,
              R"({"version":1,"account":"d1","record":null,)"
              R"("write":{"kind":"CADET_TRAINING","operation":"SUBMIT","path":"/cadet-trainings",)"
              R"("key":"3b241101-e2bb-4255-8caf-4136c566a962","bytes":[123,34,97,34,58,34,195,169,34,125,10,0,255]},)"
              R"("clips":[{"selection":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"},"title":"Clip \"one\"\t·",)"
              R"("source_sha256":")" +
                  fixtures::hex64('a') +
                  R"(","accepted":null,"clip_key":"11111111-1111-4111-8111-111111111111","prepared_sha256":null}],)"
                  R"("final_write":null})");
}

TEST(SerializeRecoverySnapshot, TheEditorsCopyAndTheGiveBackOnlyWhenSet) {
    Snapshot snapshot{1, "d1", std::nullopt, fixtures::confirmed_write(), {fixtures::fresh_slot()}, std::nullopt};
    // The double braces make a JSON object with one member, not an array.
    snapshot.editor = {{"kind", "CADET_TRAINING"}};
    snapshot.given_back = true;
    auto text = serialize_recovery_snapshot(snapshot);
    ASSERT_TRUE(text.ok());
    // The refusal flag is false here and has no member, so the editor's copy follows final_write
    // directly.
    EXPECT_TRUE(text->ends_with(R"("final_write":null,"editor":{"kind":"CADET_TRAINING"},"given_back":true})"))
        << *text;
}

TEST(SerializeRecoverySnapshot, ReceiptAndTrimInTheirOwnDeclaredOrder) {
    // Uses the staged slot because it has both a trim and a receipt, each with members of its own
    // to put in order.
    Snapshot snapshot{1, "d1", 12, fixtures::confirmed_write(), {fixtures::staged_slot()}, std::nullopt};
    auto text = serialize_recovery_snapshot(snapshot);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find(R"("record":12,)"), std::string::npos);
    // The trim sits inside the selection, after the id.
    EXPECT_NE(text->find(R"({"id":"9b2c5e3a-6f1d-4c8e-b7a0-2d4f6e8a0c1b","trim":{"start_ms":0,"end_ms":600000}})"),
              std::string::npos);
    // The receipt's date is spelled createdAt, unlike the snake_case members around it, and keeps
    // its milliseconds.
    EXPECT_NE(text->find(R"("accepted":{"id":"stg_01HZX","name":"evidence.mp4","size":48213774,)"
                         R"("createdAt":"2026-03-05T14:02:11.417Z","attached":false})"),
              std::string::npos)
        << *text;
}

TEST(SerializeRecoverySnapshot, TextThatIsNotUtf8IsTheWritersError) {
    Snapshot snapshot{1, "d1", std::nullopt, fixtures::confirmed_write(), {fixtures::fresh_slot()}, std::nullopt};
    // The byte 0xFF never occurs in UTF-8. The write's bytes may contain it because they are
    // stored as numbers, but a title is stored as text and has to be refused.
    snapshot.clips[0].title = "bad \xFF byte";
    EXPECT_FALSE(serialize_recovery_snapshot(snapshot).ok());
}

TEST(ParseRecoverySnapshot, EverySlotStateReadsBackEqual) {
    // Sets the refusal flag, the editor's copy and the give-back on top of a finished snapshot,
    // since the other two snapshots leave all three unset.
    Snapshot given_back = fixtures::finished("d3");
    given_back.final_refused = true;
    // Nested objects and non-ASCII text check that the editor's copy comes back unchanged,
    // whatever its shape.
    given_back.editor = {{"kind", "CADET_TRAINING"},
                         {"draft", {{"fields", {{"notes", "Drill · night"}}}}},
                         {"signature", "data:image/png;base64,AAAA"}};
    given_back.given_back = true;
    for (const Snapshot& snapshot : {fixtures::uploading("d1"), fixtures::finished("d2"), given_back}) {
        auto text = serialize_recovery_snapshot(snapshot);
        ASSERT_TRUE(text.ok());
        auto back = parse_recovery_snapshot(*text);
        ASSERT_TRUE(back.ok()) << back.error().message;
        // Compares whole snapshots, so a member lost on the way out or back in shows up without
        // being named here.
        EXPECT_EQ(*back, snapshot);
    }
}

TEST(SlotKey, TheClipKeyElseTheSelectionId) {
    // The slot also has a selection id, 0f8fad5b and so on, which must lose to the clip key.
    EXPECT_EQ(slot_key(fixtures::fresh_slot()), uuid("11111111-1111-4111-8111-111111111111"));
    EXPECT_EQ(slot_key(fixtures::keyless_slot()), uuid("5d1c7f0e-8a2b-4c3d-9e4f-a1b2c3d4e5f6"));
}

TEST(CheckEvidenceProof, NilOrSharedSlotKeysAreRefused) {
    // The good case comes first: four slots, one of them keyed by its selection id, with no key
    // shared.
    EXPECT_TRUE(check_evidence_proof(fixtures::uploading("d").clips));
    SavedClip nil_key = fixtures::fresh_slot();
    // A default-constructed Uuid is the nil one. The selection id is still good, so the check must
    // not fall back to it when the clip key is nil.
    nil_key.clip_key = core::Uuid();
    EXPECT_FALSE(check_evidence_proof({nil_key}));
    SavedClip nil_id = fixtures::keyless_slot();
    // With no clip key the selection id is the slot's key, so a nil id is refused here.
    nil_id.selection.id = core::Uuid();
    EXPECT_FALSE(check_evidence_proof({nil_id}));
    // A keyless slot whose selection id is another slot's clip key.
    SavedClip keyless = fixtures::keyless_slot();
    // Comparing clip keys alone would miss this clash; the check has to compare what slot_key
    // gives for each slot.
    keyless.selection.id = *fixtures::fresh_slot().clip_key;
    EXPECT_FALSE(check_evidence_proof({fixtures::fresh_slot(), keyless}));
    // The same clip twice under two keys is two slots.
    SavedClip again = fixtures::fresh_slot();
    // Selection id and source hash stay equal, so neither of them may be what makes slots count as
    // duplicates.
    again.clip_key = uuid("55555555-5555-4555-8555-555555555555");
    EXPECT_TRUE(check_evidence_proof({fixtures::fresh_slot(), again}));
}

TEST(WritesEqual, EveryFieldCounts) {
    const Write base = fixtures::confirmed_write();
    EXPECT_TRUE(writes_equal(base, base));
    // Each change touches one field, so a comparison that forgot that field would fail on its
    // entry. The path and bytes changes add a single character.
    std::vector<std::function<void(Write&)>> changes = {
        [](Write& w) { w.kind = "NCO_TRAINING"; },
        [](Write& w) { w.operation = "DRAFT"; },
        [](Write& w) { w.path = "/cadet-trainings/"; },
        [](Write& w) { w.key = core::Uuid::random_v4(); },
        [](Write& w) { w.bytes += ' '; },
    };
    for (const auto& change : changes) {
        // A new copy each time keeps changes from piling up; otherwise an earlier difference could
        // hide a field that is not compared.
        Write other = base;
        change(other);
        EXPECT_FALSE(writes_equal(base, other));
    }
}

// ---- The strict reader, member by member ----

const std::string write_member_text = R"({"kind":"CADET_TRAINING","operation":"SUBMIT","path":"/cadet-trainings",)"
                                      R"("key":"3b241101-e2bb-4255-8caf-4136c566a962","bytes":[123,125]})";
// The same write in positional form: kind, operation, path, key, bytes. The bytes 123 and 125 are
// the text {}. One case cuts off the closing bracket to add a sixth element.
const std::string write_array = R"(["CADET_TRAINING","SUBMIT","/cadet-trainings",)"
                                R"("3b241101-e2bb-4255-8caf-4136c566a962",[123,125]])";
// Has just the members a slot cannot do without, so the optional ones are absent in cases built on
// it.
const std::string slot_text =
    R"({"selection":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"},"title":"t","source_sha256":"aa"})";
// The date has no fraction of a second, which the reader must accept as well as the form with
// milliseconds.
const std::string receipt_text =
    R"({"id":"stg_1","name":"n.mp4","size":5,"createdAt":"2026-03-05T14:02:11Z","attached":false})";

// Everything around the write is good, so the outcome of a case depends on the write passed in.
std::string with_write(const std::string& write) {
    return R"({"version":1,"account":"d","write":)" + write + R"(,"clips":[)" + slot_text + "]}";
}
// Does the same for a single slot, placed as the one element of the clips array.
std::string with_slot(const std::string& slot) {
    return R"({"version":1,"account":"d","write":)" + write_member_text + R"(,"clips":[)" + slot + "]}";
}
// Leaves out the version, so the caller has to supply it along with any other members. The text
// must not be empty, because a comma is put before it.
std::string with_members(const std::string& members) {
    return R"({"account":"d","write":)" + write_member_text + R"(,"clips":[)" + slot_text + "]," + members + "}";
}

// One row of the reader's table: a text, whether it must be read, and an optional look at the
// result.
struct ReadCase {
    const char* name;
    std::string text;
    // When false, parsing must fail; the error's wording is not compared, only shown if the
    // outcome is wrong.
    bool reads;
    // Empty by default, which the loop tests before calling, since calling an empty std::function
    // throws.
    std::function<void(const Snapshot&)> check = {};
};

TEST(ParseRecoverySnapshot, DuplicatesTypesAndPositionalForms) {
    // Goes from accepted object forms through repeated members and wrong types to arrays read by
    // position. Repeats are refused even when both values agree, as with version given twice as 1.
    // The positional cases mark the limits: a snapshot is refused with four or ten elements, a
    // write needs exactly five, and a slot takes three to six.
    const std::vector<ReadCase> cases = {
        {"the minimal object", with_members(R"("version":1)"), true,
         [](const Snapshot& s) {
             EXPECT_EQ(s.record, std::nullopt);
             EXPECT_EQ(s.final_write, std::nullopt);
             // Bytes 123 and 125 from the shared write text, turned back into characters.
             EXPECT_EQ(s.write.bytes, "{}");
             EXPECT_EQ(s.clips.at(0).clip_key, std::nullopt);
             EXPECT_EQ(s.clips.at(0).accepted, std::nullopt);
         }},
        {"members in any order, unknown ones ignored",
         R"({"clips":[)" + slot_text + R"(],"extra":{"x":[1,2]},"write":)" + write_member_text +
             R"(,"record":9,"account":"d","version":0})",
         true,
         [](const Snapshot& s) {
             EXPECT_EQ(s.record, 9u);
             // Version 0 is read without complaint, so the parser checks the range of the number
             // and not that it is 1. The cases below put the upper limit at 255.
             EXPECT_EQ(s.version, 0);
         }},
        {"nulls for the optional members",
         with_members(R"("version":1,"record":null,"final_write":null,"editor":null,"given_back":null)"), true,
         [](const Snapshot& s) {
             // A null editor is the same as none, and a null given_back reads as false, although a
             // number in that place is refused.
             EXPECT_TRUE(s.editor.is_null());
             EXPECT_FALSE(s.given_back);
         }},
        {"the largest version", with_members(R"("version":255)"), true},
        {"an upper-case key",
         with_write(R"({"kind":"K","operation":"O","path":"P",)"
                    R"("key":"3B241101-E2BB-4255-8CAF-4136C566A962","bytes":[]})"),
         true, [](const Snapshot& s) { EXPECT_EQ(s.write.key, fixtures::batch_key); }},

        // A member given twice, at every level.
        {"version twice", with_members(R"("version":1,"version":1)"), false},
        {"key twice in the write",
         with_write(R"({"kind":"K","operation":"O","path":"P","key":"3b241101-e2bb-4255-8caf-4136c566a962",)"
                    R"("key":"3b241101-e2bb-4255-8caf-4136c566a962","bytes":[]})"),
         false},
        {"title twice in a slot",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","title":"t",)"
                   R"("source_sha256":"aa"})"),
         false},
        {"id twice in a selection",
         with_slot(R"({"selection":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                   R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e"},"title":"t","source_sha256":"aa"})"),
         false},
        {"end_ms twice in a trim",
         with_slot(R"({"selection":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","trim":{"start_ms":1,)"
                   R"("end_ms":200,"end_ms":300}},"title":"t","source_sha256":"aa"})"),
         false},
        {"size twice in a receipt",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","source_sha256":"aa",)"
                   R"("accepted":{"id":"s","name":"n","size":5,"size":5,"createdAt":"2026-03-05T14:02:11Z",)"
                   R"("attached":false}})"),
         false},

        // Wrong types and missing required members.
        {"no version", with_members(R"("record":1)"), false},
        {"version as text", with_members(R"("version":"1")"), false},
        {"version 256", with_members(R"("version":256)"), false},
        {"version -1", with_members(R"("version":-1)"), false},
        {"version 1.0", with_members(R"("version":1.0)"), false},
        {"version null", with_members(R"("version":null)"), false},
        {"account as a number",
         R"({"version":1,"account":5,"write":)" + write_member_text + R"(,"clips":[)" + slot_text + "]}", false},
        {"no account", R"({"version":1,"write":)" + write_member_text + R"(,"clips":[)" + slot_text + "]}", false},
        {"record as text", with_members(R"("version":1,"record":"7")"), false},
        {"record negative", with_members(R"("version":1,"record":-7)"), false},
        {"record beyond 64 bits", with_members(R"("version":1,"record":18446744073709551616)"), false},
        {"no write", R"({"version":1,"account":"d","clips":[)" + slot_text + "]}", false},
        {"write as text", with_write(R"("write")"), false},
        {"write kind as a number",
         with_write(R"({"kind":3,"operation":"O","path":"P","key":"3b241101-e2bb-4255-8caf-4136c566a962",)"
                    R"("bytes":[]})"),
         false},
        {"write without a path",
         with_write(R"({"kind":"K","operation":"O","key":"3b241101-e2bb-4255-8caf-4136c566a962","bytes":[]})"), false},
        {"key of 32 hex digits",
         with_write(R"({"kind":"K","operation":"O","path":"P","key":"3b241101e2bb42558caf4136c566a962",)"
                    R"("bytes":[]})"),
         false},
        {"key as a number", with_write(R"({"kind":"K","operation":"O","path":"P","key":7,"bytes":[]})"), false},
        {"bytes as text",
         with_write(R"({"kind":"K","operation":"O","path":"P","key":"3b241101-e2bb-4255-8caf-4136c566a962",)"
                    R"("bytes":"{}"})"),
         false},
        {"a byte of 256",
         with_write(R"({"kind":"K","operation":"O","path":"P","key":"3b241101-e2bb-4255-8caf-4136c566a962",)"
                    R"("bytes":[256]})"),
         false},
        {"a negative byte",
         with_write(R"({"kind":"K","operation":"O","path":"P","key":"3b241101-e2bb-4255-8caf-4136c566a962",)"
                    R"("bytes":[-1]})"),
         false},
        {"a byte as a fraction",
         with_write(R"({"kind":"K","operation":"O","path":"P","key":"3b241101-e2bb-4255-8caf-4136c566a962",)"
                    R"("bytes":[1.0]})"),
         false},
        {"clips as an object",
         R"({"version":1,"account":"d","write":)" + write_member_text + R"(,"clips":{"0":)" + slot_text + "}}", false},
        {"no clips", R"({"version":1,"account":"d","write":)" + write_member_text + "}", false},
        {"a slot as a number", with_slot("5"), false},
        {"a slot without a selection", with_slot(R"({"title":"t","source_sha256":"aa"})"), false},
        {"a slot with a null title",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":null,"source_sha256":"a"})"),
         false},
        {"a slot without source_sha256",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t"})"), false},
        {"a receipt as text",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","source_sha256":"a",)"
                   R"("accepted":"stg_1"})"),
         false},
        {"a receipt without its date",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","source_sha256":"a",)"
                   R"("accepted":{"id":"s","name":"n","size":5,"attached":false}})"),
         false},
        {"clip_key as a number",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","source_sha256":"a",)"
                   R"("clip_key":5})"),
         false},
        {"prepared_sha256 as a number",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","source_sha256":"a",)"
                   R"("prepared_sha256":7})"),
         false},
        {"final_write as a number", with_members(R"("version":1,"final_write":7)"), false},
        {"final_refused as text", with_members(R"("version":1,"final_refused":"yes")"), false},
        {"editor as text", with_members(R"("version":1,"editor":"x")"), false},
        {"given_back as a number", with_members(R"("version":1,"given_back":1)"), false},
        {"a selection with a bad trim",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e",{"start_ms":1}],"title":"t",)"
                   R"("source_sha256":"a"})"),
         false},
        {"not an object", R"("snapshot")", false},
        {"not JSON", "{", false},
        {"something after the value", with_members(R"("version":1)") + " 1", false},

        // Positional forms.
        {"the snapshot as an array of five", R"([1,"d",null,)" + write_member_text + ",[" + slot_text + "]]", true,
         [](const Snapshot& s) { EXPECT_EQ(s.account, "d"); }},
        {"the snapshot as an array of six", R"([1,"d",4,)" + write_array + ",[" + slot_text + "]," + write_array + "]",
         true,
         [](const Snapshot& s) {
             // In an array the record is the third element and the final write the sixth, itself
             // given here as an array.
             EXPECT_EQ(s.record, 4u);
             // Stops this check before the empty optional would be dereferenced; it leaves the
             // lambda, and the loop goes on to the next case.
             ASSERT_TRUE(s.final_write.has_value());
             EXPECT_EQ(s.final_write->path, "/cadet-trainings");
         }},
        {"the snapshot as an array of seven, refused for good",
         R"([1,"d",4,)" + write_array + ",[" + slot_text + "]," + write_array + ",true]", true,
         [](const Snapshot& s) { EXPECT_TRUE(s.final_refused); }},
        {"the snapshot as an array of nine, given back with the editor's copy",
         R"([1,"d",4,)" + write_array + ",[" + slot_text + "]," + write_array + R"(,true,{"kind":"K"},true])", true,
         [](const Snapshot& s) {
             // The extra parentheses are needed because the macro would otherwise split its
             // arguments at the comma inside the braces.
             EXPECT_EQ(s.editor, (core::Json{{"kind", "K"}}));
             // The ninth element. The seventh is the refusal flag and the eighth the editor's
             // copy.
             EXPECT_TRUE(s.given_back);
         }},
        {"the snapshot as an array of ten",
         R"([1,"d",4,)" + write_array + ",[" + slot_text + "]," + write_array + ",null,null,null,null]", false},

        {"the snapshot as an array of four", R"([1,"d",null,)" + write_member_text + "]", false},
        {"the write as an array of five", with_write(write_array), true,
         [](const Snapshot& s) { EXPECT_EQ(s.write.bytes, "{}"); }},
        {"the write as an array of four",
         with_write(R"(["CADET_TRAINING","SUBMIT","/cadet-trainings","3b241101-e2bb-4255-8caf-4136c566a962"])"), false},
        {"the write as an array of six", with_write(write_array.substr(0, write_array.size() - 1) + ",1]"), false},
        {"a slot as an array of three", with_slot(R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"},"t","aa"])"), true},
        {"a slot as an array of six",
         with_slot(R"([["0f8fad5b-d9cb-469f-a165-70867728950e",[5,900]],"t","aa",)" + receipt_text +
                   R"(,"11111111-1111-4111-8111-111111111111","cc"])"),
         true,
         [](const Snapshot& s) {
             const SavedClip& clip = s.clips.at(0);
             // The selection is positional as well: its second element [5,900] is the trim, with
             // start 5 and end 900.
             EXPECT_EQ(clip.selection.trim, (evidence::Trim{5, 900}));
             ASSERT_TRUE(clip.accepted.has_value());
             EXPECT_EQ(clip.accepted->id, "stg_1");
             // The fifth element of the slot, after the receipt; the prepared hash comes sixth.
             // Swapping the two would break this line and the next.
             EXPECT_EQ(clip.clip_key, uuid("11111111-1111-4111-8111-111111111111"));
             EXPECT_EQ(clip.prepared_sha256, "cc");
         }},
        {"a slot as an array of seven",
         with_slot(R"([["0f8fad5b-d9cb-469f-a165-70867728950e"],"t","aa",null,null,null,null])"), false},
        {"a slot as an array of two", with_slot(R"([["0f8fad5b-d9cb-469f-a165-70867728950e"],"t"])"), false},
        {"a receipt as an array",
         with_slot(R"({"selection":["0f8fad5b-d9cb-469f-a165-70867728950e"],"title":"t","source_sha256":"a",)"
                   R"("accepted":["s","n",5,"2026-03-05T14:02:11Z",false]})"),
         true, [](const Snapshot& s) { EXPECT_EQ(s.clips.at(0).accepted->size, 5u); }},
    };
    for (const ReadCase& c : cases) {
        // Names the case in every failure below, including those raised inside its check.
        SCOPED_TRACE(c.name);
        auto read = parse_recovery_snapshot(c.text);
        // On a mismatch it prints the parser's error, or "read" when a text that should be refused
        // was accepted. The error is read only when there is one.
        EXPECT_EQ(read.ok(), c.reads) << (read.ok() ? std::string("read") : read.error().message);
        // Skipped when parsing failed, so a check can use the snapshot without testing for success
        // itself.
        if (read.ok() && c.check) c.check(*read);
    }
}

}  // namespace
}  // namespace evidence_upload
