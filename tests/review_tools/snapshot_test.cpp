// The review document reader: types, presence, defaults, the positional
// form, and that the first failure anywhere fails the whole document.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/json.h"
#include "review_tools/snapshot.h"

namespace {

using core::Json;
using review_tools::deserialize_review_snapshot;

// Feeds JSON documents to the review snapshot reader and checks which are accepted, what values
// come out and which failure is reported. Small fixtures start from one minimal document with a
// member set or removed, while one large literal exercises the object and positional forms side by
// side. The table of cases serves two tests: one compares the outcome with the expected flag, the
// other wraps each document in an answer and compares the direct text reader with parsing to a
// tree first. A fixture that does not parse is recorded as a failure and replaced by a default
// value, so the running test carries on.
Json parse(const std::string& text) {
    auto value = core::parse_json(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : Json();
}

// Holds just the five members that have no default. Taking any one away must make the read fail,
// and each call parses afresh, so callers may change the result freely.
Json minimal() { return parse(R"({"kind":"CADET_TRAINING","recordId":12,"revision":3,"title":"T","subject":"S"})"); }

// `minimal()` with one member set to the JSON text.
Json with(const std::string& key, const std::string& value_text) {
    // The value goes through the JSON parser rather than being assigned as a C++ value, so the way
    // a number is written reaches the reader: "12" and "12.0" are different cases. A JSON string
    // needs its own quotes inside the argument, as in R"("12")".
    Json document = minimal();
    document[key] = parse(value_text);
    return document;
}

Json without(const std::string& key) {
    Json document = minimal();
    // Erasing leaves the key absent, which is a different case from setting it to null through
    // `with`.
    document.erase(key);
    return document;
}

// Lists such as clips, criteria and amendments mix an object with a positional array, so one read
// covers both forms. Some gaps are deliberate and the assertions below rely on them: the history
// entry has no summary, the second audit entry stops after its revision, and the comment carries
// an unknown "extra" member that must be skipped.
const char* const full_document = R"({
  "kind": "NCO_TRAINING", "recordId": 77, "revision": 9, "title": "NCO training", "subject": "Cpl Wren",
  "permissions": {"viewEvidence": true, "viewTeam": true, "viewAmendments": true, "viewHistory": true,
                  "viewAudit": true, "comment": true, "resolve": true, "linkCriterion": true,
                  "scoreCriterion": true, "assign": true, "handoff": true, "completeTask": true,
                  "requestAmendment": true, "respond": true},
  "clips": [{"id": "clip-1", "name": "Drill", "durationMs": 60000}, ["clip-2", "Radio", 1500]],
  "criteria": [
    {"id": "drill", "title": "Drill", "assessment": "Sharp", "moments": [{"clipId": "clip-1", "atMs": 1200}],
     "score": 7, "scoreMin": 0, "scoreMax": 10, "scoreStep": 0.5},
    ["radio", "Radio", "", [["clip-2", 5]], null, 1, 5, 1]
  ],
  "comments": [{"id": 4, "author": "Sgt Quell", "body": "Good", "resolved": false, "criterionId": "drill",
                "clipId": "clip-1", "atMs": 1500, "extra": {"x": [1]}}],
  "trainers": [{"id": 3001, "name": "Cpl Ada"}, [3002, "Pvt Bram"]],
  "tasks": [{"id": 8, "title": "Rerun drill", "assignee": "Cpl Ada", "complete": true}],
  "leadTrainer": "Sgt Quell",
  "amendments": [{"id": 5, "requestedBy": "Capt Varro", "request": "Fix the date", "response": null,
                  "resolved": false}, [6, "Capt Varro", "Add a clip", "Added", true]],
  "differences": [{"field": "title", "before": "A", "after": "B"}],
  "comparisonLabel": "Since the last submission",
  "history": [{"reference": "CT-1", "title": "Cadet training", "status": "Approved",
               "recordedAt": "2026-01-02", "trainer": "Sgt Quell"}],
  "audit": [{"at": "2026-02-01T10:00:00Z", "actor": "Sgt Quell", "event": "Clip added", "revision": 2,
             "clipName": "Drill"}, ["2026-02-02T10:00:00Z", "Capt Varro", "Viewed", 3]]
})";

TEST(ReviewSnapshot, ReadsEveryFieldInBothForms) {
    const auto read = deserialize_review_snapshot(parse(full_document));
    // A fatal assertion, because the snapshot is dereferenced next and there is none to look at
    // after a failed read.
    ASSERT_TRUE(read.ok()) << read.error().message;
    const auto& s = *read;
    EXPECT_EQ(s.kind, "NCO_TRAINING");
    EXPECT_EQ(s.record_id, 77u);
    EXPECT_EQ(s.revision, 9u);
    EXPECT_TRUE(s.permissions.view_audit);
    EXPECT_TRUE(s.permissions.respond);
    ASSERT_EQ(s.clips.size(), 2u);
    // Positional elements are taken in field order, so ["clip-2", "Radio", 1500] becomes id, name
    // and duration in milliseconds.
    EXPECT_EQ(s.clips[1], (review_tools::Clip{"clip-2", "Radio", 1500}));
    ASSERT_EQ(s.criteria.size(), 2u);
    EXPECT_EQ(s.criteria[0].score, 7.0);  // an integer read as a float
    EXPECT_EQ(s.criteria[0].score_step, 0.5);
    EXPECT_EQ(s.criteria[0].moments, (std::vector<review_tools::Moment>{{"clip-1", 1200}}));
    // The null in fifth place means no score, which is distinct from a score of 0. It still takes
    // up its position, so the 1 after it is read as the minimum.
    EXPECT_EQ(s.criteria[1].score, std::nullopt);
    EXPECT_EQ(s.criteria[1].score_min, 1.0);
    EXPECT_EQ(s.criteria[1].moments, (std::vector<review_tools::Moment>{{"clip-2", 5}}));
    ASSERT_EQ(s.comments.size(), 1u);
    EXPECT_EQ(s.comments[0].criterion_id, "drill");
    // In the JSON, clipId and atMs sit directly in the comment; the reader gathers the two into
    // one nested moment.
    EXPECT_EQ(s.comments[0].moment, (review_tools::Moment{"clip-1", 1500}));
    EXPECT_EQ(s.trainers[1].name, "Pvt Bram");
    EXPECT_TRUE(s.tasks[0].complete);
    EXPECT_EQ(s.lead_trainer, "Sgt Quell");
    // The first amendment gives null and the second gives "Added" in fourth place, so the optional
    // text is checked both empty and filled.
    EXPECT_EQ(s.amendments[0].response, std::nullopt);
    EXPECT_EQ(s.amendments[1].response, "Added");
    // Missing trailing elements take their defaults where they have one.
    EXPECT_EQ(s.history[0].summary, "");
    EXPECT_EQ(s.audit[1].clip_name, "");
    EXPECT_EQ(s.audit[1].revision, 3u);
}

TEST(ReviewSnapshot, RequiredMembersOnlyGiveDefaults) {
    const auto read = deserialize_review_snapshot(minimal());
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Compares with a value-initialised struct, so an absent permissions member must give the same
    // result as setting no flag at all.
    EXPECT_EQ(read->permissions, review_tools::Permissions{});
    EXPECT_TRUE(read->clips.empty());
    EXPECT_TRUE(read->criteria.empty());
    EXPECT_TRUE(read->comments.empty());
    EXPECT_TRUE(read->audit.empty());
    EXPECT_EQ(read->lead_trainer, "");
    EXPECT_EQ(read->comparison_label, "");
}

// One row of the table: the name is printed when the outcome differs, the document is handed to
// the reader as it stands, and `reads` says whether the read must succeed.
struct Case {
    const char* name;
    Json document;
    bool reads;
};

// In positional rows an element may be missing at the end only if it has a default. History may
// stop before its summary but not before its trainer, and a criterion must spell out its four
// numbers, as null if need be, although the object form may leave them out. Too many elements also
// fail: the permissions row gives 15 flags where there are 14.
std::vector<Case> table() {
    return {
        // Integers and the numbers that are not.
        {"recordId integer", with("recordId", "12"), true},
        {"recordId as float", with("recordId", "12.0"), false},
        {"recordId with exponent", with("recordId", "1e1"), false},
        {"recordId negative", with("recordId", "-1"), false},
        {"recordId as string", with("recordId", R"("12")"), false},
        {"recordId largest", with("recordId", "18446744073709551615"), true},
        {"recordId beyond 64 bits", with("recordId", "18446744073709551616"), false},
        {"revision null", with("revision", "null"), false},
        // Null is accepted only where a field is optional.
        {"permissions empty", with("permissions", "{}"), true},
        {"permissions null", with("permissions", "null"), false},
        {"permission as 1", with("permissions", R"({"comment":1})"), false},
        {"permissions positional", with("permissions", "[true,false,true]"), true},
        {"permissions too many",
         with("permissions",
              "[false,false,false,false,false,false,false,false,false,"
              "false,false,false,false,false,false]"),
         false},
        {"clips null", with("clips", "null"), false},
        {"clips object", with("clips", "{}"), false},
        {"leadTrainer null", with("leadTrainer", "null"), false},
        {"score integer", with("criteria", R"([{"id":"a","title":"A","score":4}])"), true},
        {"score null", with("criteria", R"([{"id":"a","title":"A","score":null}])"), true},
        {"score string", with("criteria", R"([{"id":"a","title":"A","score":"4"}])"), false},
        {"criterion positional all eight", with("criteria", R"([["a","A","",[],null,null,null,null]])"), true},
        {"criterion positional without numbers", with("criteria", R"([["a","A","",[]]])"), false},
        {"criterion positional nine", with("criteria", R"([["a","A","",[],null,null,null,null,1]])"), false},
        {"comment criterionId null",
         with("comments", R"([{"id":1,"author":"a","body":"b","resolved":false,"criterionId":null,"clipId":"c",)"
                          R"("atMs":0}])"),
         true},
        {"comment without atMs",
         with("comments", R"([{"id":1,"author":"a","body":"b","resolved":false,"clipId":"c"}])"), false},
        {"comment positional", with("comments", R"([[1,"a","b",false,null,"c",0]])"), false},
        {"comment atMs float",
         with("comments", R"([{"id":1,"author":"a","body":"b","resolved":false,"clipId":"c","atMs":1.5}])"), false},
        {"amendment response absent",
         with("amendments", R"([{"id":1,"requestedBy":"a","request":"r",)"
                            R"("resolved":true}])"),
         true},
        {"history without summary positional", with("history", R"([["r","t","s","2026","tr"]])"), true},
        {"history without trainer positional", with("history", R"([["r","t","s","2026"]])"), false},
        // Zero durations and empty ids read; the job refuses them afterwards.
        {"clip of 0 ms and empty id", with("clips", R"([{"id":"","name":"n","durationMs":0}])"), true},
        {"clip without name", with("clips", R"([{"id":"a","durationMs":1}])"), false},
        // Keys match byte for byte; others are skipped with their values.
        {"wrong-case recordId",
         [] {
             // The correct key has to go first. With both spellings present the document would
             // still have its recordId, and the other key would merely be skipped as unknown.
             Json d = without("recordId");
             d["RecordId"] = 12;
             return d;
         }(),
         false},
        {"wrong-case permission ignored", with("permissions", R"({"ViewEvidence":"yes"})"), true},
        {"unknown object skipped", with("extra", R"({"deep":{"x":[1,2,{"y":null}]}})"), true},
        {"unknown array skipped", with("extra", R"([null,"x",{}])"), true},
        {"unknown key in a clip", with("clips", R"([{"id":"a","name":"n","durationMs":1,"size":"big"}])"), true},
        // The first failure deep down fails the document.
        {"bad moment deep in the second criterion",
         with("criteria", R"([{"id":"a","title":"A"},{"id":"b","title":"B","moments":[{"clipId":"c","atMs":-5}]}])"),
         false},
        {"bad audit after good sections",
         with("audit", R"([{"at":"x","actor":"y","event":"z","revision":1},{"at":"x","actor":"y","event":"z"}])"),
         false},
        {"snapshot positional", parse(R"(["CO_TRAINING",5,1,"t","s"])"), true},
        {"snapshot positional short", parse(R"(["CO_TRAINING",5,1,"t"])"), false},
        {"review null", Json(nullptr), false},
        {"review string", Json("review"), false},
        {"review number", Json(12), false},
        {"missing title", without("title"), false},
    };
}

TEST(ReviewSnapshot, Table) {
    // Non-fatal checks let the remaining rows run after a mismatch. The error message is fetched
    // only when the read failed, since a successful result has no error to ask for.
    for (const Case& c : table()) {
        const auto read = deserialize_review_snapshot(c.document);
        EXPECT_EQ(read.ok(), c.reads) << c.name << (read.ok() ? "" : ": " + read.error().message);
    }
}

// A load reads the answer's text straight into the document: it must give
// what the JSON tree of the same text gives, refuse what the tree refuses (a
// key given twice anywhere, nesting too deep, bytes that are no JSON) even
// after the document has failed, and find the same failure.
TEST(ReviewSnapshot, AnAnswersTextReadsAsItsTree) {
    std::vector<std::string> texts;
    for (const Case& c : table()) {
        // Members before and after "review" make the text reader step over unrelated values on
        // both sides. The row's `reads` flag is not used here; what counts is that both routes
        // agree on the same text.
        texts.push_back(R"({"other":[1,{"x":null}],"review":)" + c.document.dump() + R"(,"z":true})");
    }
    texts.push_back(std::string(R"({"review":)") + full_document + "}");
    // The members without their braces, so that a case can append a repeated key, an unknown
    // member or a bad value and then close the object itself.
    const std::string document = R"("kind":"A","recordId":1,"revision":1,"title":"t","subject":"s")";
    // Several cases put a bad recordId first and broken JSON later, such as a repeated "id" or a
    // mismatched bracket, so the rest of the text must still be checked once the document has
    // failed. The bracket runs come in pairs around a depth of 64, counting enclosing objects: 1 +
    // 63 and 1 + 64 beside the review, then 2 + 62 and 2 + 63 inside it.
    const std::string more[] = {
        "",
        "nul",
        "[]",
        "12",
        "{}",
        R"({"review":null})",
        R"({"review":"x"})",
        R"({"Review":{}})",
        R"({"review":null} x)",
        R"({"review":null,"review":null})",
        R"({"review":{)" + document + R"(,"kind":"B"}})",
        R"({"review":{)" + document + R"(,"x":1,"x":2}})",
        R"({"review":{)" + document + R"(,"x":{"y":[{"z":1,"z":1}]}}})",
        R"({"review":{)" + document + R"(,"recordId":-1}})",
        R"({"review":{"recordId":-1,)" + document.substr(document.find("\"revision")) +
            R"(,"kind":"A","clips":[{"id":"a","id":"a"}]}})",
        R"({"review":{"recordId":"1","kind":"A","revision":1,"title":"t","subject":"s","x":[1,2}})",
        R"({"x":{"a":1,"a":2},"review":null})",
        R"({"review":{)" + document + R"(,"x":")" + std::string("\xff") + R"("}})",
        R"({"review":["A",1,1,"t","s",[true],[["c","n",5]],[["i","t","",[["c",1]],1,0,9,1]]]})",
        R"({"review":["A",1,1,"t","s",[true],[["c","n",5]],[["i","t","",[["c",1,2]],1,0,9,1]]]})",
        R"({"review":{)" + document + R"(,"comments":[[1,"a","b",false,null,"c",0]]}})",
        R"({"review":null,"x":)" + std::string(63, '[') + std::string(63, ']') + "}",
        R"({"review":null,"x":)" + std::string(64, '[') + std::string(64, ']') + "}",
        R"({"review":{)" + document + R"(,"x":)" + std::string(62, '[') + std::string(62, ']') + "}}",
        R"({"review":{)" + document + R"(,"x":)" + std::string(63, '[') + std::string(63, ']') + "}}",
    };
    texts.insert(texts.end(), std::begin(more), std::end(more));
    for (const std::string& text : texts) {
        // Names the text in any failure during this pass of the loop, cut to 300 characters
        // because the full document is long.
        SCOPED_TRACE(text.substr(0, 300));
        const auto tree = core::parse_json(text);
        // The answer has layers: `json` tells whether the whole text is valid, `review` is empty
        // when there is no document, and otherwise it holds either a snapshot or an error.
        const auto direct = review_tools::read_review_answer(text);
        ASSERT_EQ(direct.json, tree.ok());
        if (!tree.ok()) continue;
        // Only an object can be searched by key. For texts such as "[]" or "12" the end iterator
        // stands in, and it is never dereferenced because the next line tests for it first.
        const auto member = tree->is_object() ? tree->find("review") : tree->end();
        // A null review counts as no document, the same as a missing one or the key "Review". A
        // value of the wrong type, such as "x", does count and must then fail to read.
        const bool has_document = tree->is_object() && member != tree->end() && !member->is_null();
        ASSERT_EQ(direct.review.has_value(), has_document);
        if (!has_document) continue;
        const auto read = deserialize_review_snapshot(*member);
        // Must hold before going further, because the branches below take the value or the error
        // from both results on the strength of one of them.
        ASSERT_EQ(direct.review->ok(), read.ok());
        if (read.ok()) {
            EXPECT_TRUE(direct.review->value() == read.value());
        } else {
            // Comparing messages, not just failure, means that a document with several faults must
            // be reported for the same one by both routes.
            EXPECT_EQ(direct.review->error().message, read.error().message);
        }
    }
}

// The table checks only whether a document reads; here a few of the same documents are checked for
// what they yield.
TEST(ReviewSnapshot, ValuesOfTheTableCases) {
    const auto integer_score = deserialize_review_snapshot(with("criteria", R"([{"id":"a","title":"A","score":4}])"));
    ASSERT_TRUE(integer_score.ok());
    EXPECT_EQ(integer_score->criteria[0].score, 4.0);

    // Three elements fill the first three flags in order, giving true, false and true; the eleven
    // left out stay false.
    const auto positional = deserialize_review_snapshot(with("permissions", "[true,false,true]"));
    ASSERT_TRUE(positional.ok());
    EXPECT_TRUE(positional->permissions.view_evidence);
    EXPECT_FALSE(positional->permissions.view_team);
    EXPECT_TRUE(positional->permissions.view_amendments);
    EXPECT_FALSE(positional->permissions.respond);

    // The value "yes" is not a boolean, so a reader that matched keys without regard to case would
    // fail here. Success together with a false flag shows that the member was skipped.
    const auto wrong_case = deserialize_review_snapshot(with("permissions", R"({"ViewEvidence":"yes"})"));
    ASSERT_TRUE(wrong_case.ok());
    EXPECT_FALSE(wrong_case->permissions.view_evidence);
}

TEST(ReviewSnapshot, FailureNamesWhere) {
    const auto read = deserialize_review_snapshot(
        with("criteria", R"([{"id":"a","title":"A"},{"id":"b","title":"B","moments":[{"clipId":"c","atMs":-5}]}])"));
    ASSERT_FALSE(read.ok());
    // The path runs from the outermost member inwards with indexes counted from zero, so the
    // second criterion is [1] and its first moment is [0]. Searching for a substring leaves the
    // wording around the path free to change.
    EXPECT_NE(read.error().message.find("criteria.[1].moments.[0].atMs"), std::string::npos) << read.error().message;
}

}  // namespace
