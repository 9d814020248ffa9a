/*
 * Checks the client side of report clip uploads, from single pieces up to whole transfers. The
 * first tests call the pure functions directly: the multipart text, the target rules, and the
 * checks and parsers for the panel's answers. The ReportUpload tests then run real uploads against
 * the development panel, where upload() returns the result together with the progress calls and
 * the requests that upload caused. Faults added to the panel replace or drop one answer, which
 * steers an upload into resuming, falling back to one multipart request, or stopping. Every target
 * shares one batch id and clip key, so a second upload in a test resumes the first unless the
 * panel is reset in between.
 */
#include "api/report_upload.h"
#include "panel_suite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "testing/dev_panel.h"
#include "testing/no_new_threads.h"
#include "testing/temp_dir.h"

namespace {

using core::Json;
using testing_support::DevPanel;

// For literals in this file only: the parse result is unwrapped without a check.
core::Uuid uuid(std::string_view text) { return core::Uuid::parse(text).value(); }

// The defaults form a valid update of record 4711, so a test changes just the part it is about.
// Batch id and clip key are fixed because expected paths, boundaries and manifests below spell
// them out.
api::ReportUploadTarget target(std::optional<std::uint64_t> record_id = 4711, std::string kind = "NCO_TRAINING",
                               std::string operation = "UPDATE") {
    // Order matters here: the batch id comes first, then the clip key.
    return {record_id, std::move(kind), std::move(operation), uuid("0b9c1a2e-3f4d-4a5b-8c6d-7e8f9a0b1c2d"),
            uuid("a1b2c3d4-e5f6-4789-9abc-def012345678")};
}

// Makes clip contents that are the same on each run for a given size and seed. Different seeds
// stand for different recordings, as in the test that swaps the file during an upload.
std::string pattern_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Unsigned 32-bit arithmetic wraps, so large seeds and the steps below are well defined.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low byte of such a generator repeats every 256 steps.
        // 1048576 is a multiple of 256, so with the low byte all full chunks would be identical
        // and a swapped or repeated chunk would go unnoticed.
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string sha256(std::string_view bytes) { return core::sha256_hex(bytes); }

// --- the protocol's pieces --------------------------------------------------

TEST(Multipart, PreambleAndClosingAreExactlyTheForm) {
    const auto t = target();
    const std::string boundary = api::multipart_boundary(t);
    // The boundary is a six-letter prefix and the clip key's 32 hex digits without hyphens, 38
    // characters in all. It depends on the target alone, so a retry of the same clip uses the same
    // one.
    EXPECT_EQ(boundary, "Ostrela1b2c3d4e5f647899abcdef012345678");
    EXPECT_EQ(boundary.size(), 38u);
    const std::string field_head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"";
    // Compared as one string, so the order of the parts and each CRLF count. The text ends with
    // the blank line after the clip part's headers, because the clip's bytes follow it directly.
    EXPECT_EQ(api::write_multipart_fields(t, boundary).value(),
              field_head + "kind\"\r\n\r\nNCO_TRAINING\r\n" +     //
                  field_head + "recordId\"\r\n\r\n4711\r\n" +     //
                  field_head + "operation\"\r\n\r\nUPDATE\r\n" +  //
                  field_head + "batchId\"\r\n\r\n0b9c1a2e-3f4d-4a5b-8c6d-7e8f9a0b1c2d\r\n" + field_head +
                  "clipKey\"\r\n\r\na1b2c3d4-e5f6-4789-9abc-def012345678\r\n" + "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"clip\"; filename=\"gmod-recording.mp4\"\r\n"
                  "Content-Type: video/mp4\r\n\r\n");
    const std::string closing = api::multipart_closing(boundary);
    // The leading CRLF ends the clip's bytes, which bring no line ending of their own. The length
    // is 2 + 2 + 38 + 2 + 2 = 46, and it has to be exact because it is part of the Content-Length
    // of the single request.
    EXPECT_EQ(closing, "\r\n--" + boundary + "--\r\n");
    EXPECT_EQ(closing.size(), 46u);

    // Without a record number there is no recordId part.
    const auto draft = api::write_multipart_fields(target(std::nullopt, "CADET_TRAINING", "DRAFT"), boundary);
    ASSERT_TRUE(draft.ok());
    EXPECT_EQ(draft.value().find("recordId"), std::string::npos);
}

// UPDATE and AUTHORIZE need a record number, while DRAFT and SUBMIT go without one. A number that
// is given must not be 0, even for DRAFT: absent and 0 are different things. Kinds and operations
// are matched exactly, including case, and both ids must be set.
TEST(Multipart, TargetRules) {
    const std::string invalid = "Select a valid training report and operation before sending a recording.";
    struct Case {
        const char* what;
        api::ReportUploadTarget target;
        bool valid;
    } cases[] = {
        {"update with record", target(), true},
        {"draft without record", target(std::nullopt, "CADET_TRAINING", "DRAFT"), true},
        {"submit without record", target(std::nullopt, "CO_TRAINING", "SUBMIT"), true},
        {"send training with record", target(9, "NCO_TRAINING", "SEND_TRAINING"), true},
        {"update without record", target(std::nullopt, "NCO_TRAINING", "UPDATE"), false},
        {"authorize without record", target(std::nullopt, "CADET_TRAINING", "AUTHORIZE"), false},
        {"record number 0", target(0, "NCO_TRAINING", "DRAFT"), false},
        {"personnel kind", target(1, "PROMOTION", "DRAFT"), false},
        {"lower-case kind", target(1, "nco_training", "DRAFT"), false},
        {"unknown operation", target(1, "NCO_TRAINING", "DELETE"), false},
        {"nil clip key",
         [] {
             // Starts from a valid target and clears one id, so the refusal can only come from
             // that id.
             auto t = target();
             t.clip_key = core::Uuid();
             return t;
         }(),
         false},
        {"nil batch",
         [] {
             auto t = target();
             t.batch_id = core::Uuid();
             return t;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fields = api::write_multipart_fields(c.target, api::multipart_boundary(c.target));
        EXPECT_EQ(fields.ok(), c.valid);
        if (!c.valid) {
            // All broken rules share one message, so the caller can't tell from it which rule
            // failed.
            EXPECT_EQ(fields.error(), api::api_error_from_message(invalid));
        }
    }
}

// The receipt becomes one flag per manifest chunk, placed by the acknowledged index and not by
// arrival order. Here chunks 2 and 0 are acknowledged in that order and the flags read true,
// false, true.
TEST(ChunkReceipt, EveryAcknowledgementMustMatchTheManifest) {
    const std::vector<std::string> digests{std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c')};
    const auto ok = api::check_chunk_receipt(digests, {{2, std::string(64, 'c')}, {0, std::string(64, 'a')}});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), (std::vector<bool>{true, false, true}));
    // No acknowledgements is a valid receipt: nothing is held yet and every chunk has to be sent.
    EXPECT_EQ(api::check_chunk_receipt(digests, {}).value(), (std::vector<bool>{false, false, false}));

    // One bad entry fails the whole receipt instead of being skipped. That holds for a repeated
    // index too, even when both digests are right.
    const std::vector<std::vector<api::ChunkAck>> bad{
        {{1, std::string(64, 'b')}, {1, std::string(64, 'b')}},  // twice
        {{3, std::string(64, 'a')}},                             // past the last chunk
        {{0, std::string(64, 'A')}},                             // upper-case digest
        {{0, std::string(64, 'b')}},                             // another chunk's digest
    };
    for (const auto& acks : bad) {
        const auto result = api::check_chunk_receipt(digests, acks);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "The panel returned an inconsistent chunk receipt.");
    }
}

// The defaults describe a clip that passes check_staged_clip for an expected size of 10.
api::Clip staged(std::string id = "clip_1", std::uint64_t size = 10, bool attached = false) {
    return {std::move(id), "gmod-recording.mp4", size, core::SystemTime{}, attached};
}

// An id may have up to 160 characters, but not be empty or contain a slash. The size must equal
// the local file's, and the clip must not be attached yet.
TEST(StagedClip, IdSizeAndAttachedFlagAreChecked) {
    EXPECT_TRUE(api::check_staged_clip(staged(), 10).ok());
    EXPECT_TRUE(api::check_staged_clip(staged(std::string(160, 'x')), 10).ok());
    const std::string invalid =
        "The panel returned an invalid staged recording. Retry the same selection before sending the report.";
    // Each entry breaks one rule. The last two keep a good id, so only the size of 11 and the
    // attached flag can fail them.
    for (const auto& clip :
         {staged(""), staged(std::string(161, 'x')), staged("a/b"), staged("clip_1", 11), staged("clip_1", 10, true)}) {
        SCOPED_TRACE(clip.id);
        EXPECT_EQ(api::check_staged_clip(clip, 10).error().message, invalid);
    }
}

// Marks the answer as JSON even when the body is empty, so that the 405 and 501 cases below show
// the status deciding the message before the body is looked at.
api::PanelResponse json_answer(std::uint32_t status, std::string body) {
    api::PanelResponse response;
    response.status = status;
    response.body = std::move(body);
    response.is_json = true;
    return response;
}

TEST(UploadReceipt, StatusesAndShapes) {
    const std::string clip =
        R"({"id":"clip_9","name":"a.mp4","size":10,"createdAt":"2026-03-05T14:02:11+01:00","attached":false})";
    // Both 201 and 200 count as success. The offset in createdAt is applied when it is read:
    // 14:02:11 at +01:00 is 13:02:11 UTC.
    const auto good = api::parse_upload_receipt(json_answer(201, R"({"clip":)" + clip + "}"), 10);
    ASSERT_TRUE(good.ok()) << good.error().message;
    EXPECT_EQ(good->id, "clip_9");
    EXPECT_EQ(core::format_rfc3339_utc(good->created_at), "2026-03-05T13:02:11Z");
    // The array form of both records.
    EXPECT_TRUE(
        api::parse_upload_receipt(json_answer(200, R"([["clip_9","a.mp4",10,"2026-03-05T14:02:11Z",false]])"), 10)
            .ok());

    // The code is the panel's own error word, and is empty when the answer carried none. The cases
    // with status 200 or 201 have a success status but an unusable body: a null clip, a negative
    // size, a time without the T and the zone, and a clip key given twice.
    struct Case {
        api::PanelResponse response;
        std::string message;
        std::optional<std::string> code;
    } cases[] = {
        {json_answer(404, R"({"error":"not_found"})"),
         "The panel could not find the training record or its report-upload service.", "not_found"},
        {json_answer(405, ""),
         "Report uploads are unavailable on this panel. The report and its local selections can be retried after "
         "the panel is updated.",
         {}},
        {json_answer(501, ""),
         "Report uploads are unavailable on this panel. The report and its local selections can be retried after "
         "the panel is updated.",
         {}},
        {json_answer(409, R"({"error":"report_upload_pending"})"),
         "The panel is still validating this recording. Retry the same report and clip.", "report_upload_pending"},
        {json_answer(409, R"({"error":"report_upload_key_conflict"})"),
         "The selected recording changed after this request began. Start a new report attempt with the intended "
         "clip.",
         "report_upload_key_conflict"},
        {json_answer(409, R"({"error":"report_upload_scope_mismatch"})"),
         "This recording belongs to a different report attempt. Review the selected recordings and report.",
         "report_upload_scope_mismatch"},
        {json_answer(409, R"({"error":"evidence_quota_exceeded"})"),
         "Your evidence storage is full. Free space before retrying this report.", "evidence_quota_exceeded"},
        {json_answer(409, R"({"error":"clip_attached"})"), "The clip is attached to a training record.",
         "clip_attached"},
        {json_answer(410, R"({"error":"report_upload_expired"})"),
         "This report\u2019s staged recordings expired. Check the report before starting a new upload attempt.",
         "report_upload_expired"},
        {[] {
             // json_answer marks every answer as JSON, so the flag is taken back here.
             auto r = json_answer(200, R"({"clip":1})");
             r.is_json = false;
             r.body.clear();
             return r;
         }(),
         "The panel returned a non-JSON response.",
         {}},
        {json_answer(200, R"({"clip":null})"), "The panel returned an unexpected response.", {}},
        {json_answer(
             200,
             R"({"clip":{"id":"clip_9","name":"a.mp4","size":-10,"createdAt":"2026-03-05T14:02:11Z","attached":false}})"),
         "The panel returned an unexpected response.",
         {}},
        {json_answer(
             200,
             R"({"clip":{"id":"clip_9","name":"a.mp4","size":10,"createdAt":"2026-03-05 14:02:11","attached":false}})"),
         "The panel returned an unexpected response.",
         {}},
        {json_answer(201, R"({"clip":)" + clip + R"(,"clip":)" + clip + "}"),
         "The panel returned an unexpected response.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.response.status) + " " + c.response.body);
        const auto result = api::parse_upload_receipt(c.response, 10);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(result.error().code, c.code);
        // A status is reported only when the panel refused. A 409 gives 409, but a 201 with an
        // unreadable body gives 0, so a nonzero status can be read as the panel's refusal.
        EXPECT_EQ(result.error().status, c.response.status >= 300 ? c.response.status : 0u);
    }
}

// This parser checks shape only. The digest "x" passes here because comparing digests with the
// manifest is the work of check_chunk_receipt. A null clip and unknown keys are accepted too.
TEST(ChunkStatusReader, ClipIsOptionalChunksRequired) {
    EXPECT_TRUE(api::parse_chunk_status(json_answer(200, R"({"verifiedChunks":[]})")).ok());
    EXPECT_TRUE(api::parse_chunk_status(
                    json_answer(201, R"({"clip":null,"verifiedChunks":[{"index":0,"sha256":"x"}],"extra":1})"))
                    .ok());
    // The clip may be left out or null, but one that is present must be complete: an id alone is
    // refused. The same goes for each entry in verifiedChunks, which needs a digest and an index
    // that is not negative.
    for (const char* body :
         {R"({})", R"({"clip":null})", R"({"verifiedChunks":[{"index":-1,"sha256":"x"}]})",
          R"({"verifiedChunks":[{"index":0}]})", R"({"clip":{"id":"x"},"verifiedChunks":[]})", R"([])"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(api::parse_chunk_status(json_answer(200, body)).error().message,
                  "The panel returned an unexpected response.");
    }
}

// --- against the development panel --------------------------------------------

class ReportUpload : public PanelSuite {
  protected:
    // Calling this again with the same name puts the contents back at the same path, which tests
    // use to restore a clip.
    std::filesystem::path write_clip(const std::string& bytes, const char* name = "clip.mp4") {
        const auto path = m_dir / name;
        testing_support::write_text(path, bytes);
        return path;
    }

    // What one upload did, as seen from both ends: the client's result and progress calls, and the
    // panel's log.
    struct Run {
        api::ApiResult<api::Clip> result;
        // Pairs of bytes done and total bytes, in the order they were reported.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
        // Logged without bodies. A test that needs a body asks the panel with requests_to.
        std::vector<testing_support::LoggedRequest> requests;
    };
    Run upload(const std::filesystem::path& path, const api::ReportUploadTarget& t) {
        const auto before = panel().requests(0, DevPanel::Bodies::Without);
        // The number of the last request logged before the upload. Asking for requests after it
        // leaves out earlier uploads in the same test, and 0 stands for an empty log.
        const std::int64_t since = before.empty() ? 0 : before.back().seq;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
        auto result = api::upload_report_clip(
            endpoint(), m_token, path, t,
            [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });
        // The members of a braced list are evaluated in order, and the upload has returned by now,
        // so the log holds all its requests.
        return {std::move(result), std::move(progress), panel().requests(since, DevPanel::Bodies::Without)};
    }

    // Gives the chunk numbers in the order the panel received them. A chunk sent twice would
    // appear twice, so comparing with an exact list also rules out hidden retries.
    static std::vector<std::uint64_t> chunk_indices(const std::vector<testing_support::LoggedRequest>& requests) {
        std::vector<std::uint64_t> indices;
        for (const auto& r : requests) {
            const auto at = r.path.rfind("/chunks/");
            // 8 is the length of "/chunks/", so a path ending in "/chunks/7" gives 7. Resume,
            // complete and multipart requests have no such part and are passed over.
            if (r.method == "PUT" && at != std::string::npos) indices.push_back(std::stoull(r.path.substr(at + 8)));
        }
        return indices;
    }

    // The panel's own record of uploads. It also lists unfinished ones, whose clip is null.
    Json uploads() { return panel().control("GET", "/report-uploads").at("uploads"); }

    // googletest builds a new fixture for each test, so each test has a directory object of its
    // own.
    testing_support::TempDir m_dir;
};

TEST_F(ReportUpload, TwentyFiveMebibytesArriveIntact) {
    // 25 full chunks and a last one of 123 bytes, so both a full and a short chunk are sent.
    const std::string bytes = pattern_bytes(25 * 1024 * 1024 + 123, 1);
    const auto run = upload(write_clip(bytes), target());
    ASSERT_TRUE(run.result.ok()) << run.result.error().message;
    EXPECT_EQ(run.result->size, bytes.size());
    EXPECT_FALSE(run.result->attached);

    const auto stored = uploads();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at("via"), "chunks");
    // The digest the panel reports is compared with one made here from the original bytes, which
    // catches chunks that were mixed up or cut short.
    EXPECT_EQ(stored[0].at("storedSha256"), sha256(bytes));
    EXPECT_EQ(stored[0].at("storedSize"), bytes.size());

    // resume, 26 chunks in order, complete.
    ASSERT_EQ(run.requests.size(), 28u);
    EXPECT_EQ(run.requests.front().api_path, "/evidence/report-uploads/resume");
    EXPECT_EQ(
        run.requests.back().api_path,
        "/evidence/report-uploads/0b9c1a2e-3f4d-4a5b-8c6d-7e8f9a0b1c2d/a1b2c3d4-e5f6-4789-9abc-def012345678/complete");
    std::vector<std::uint64_t> all(26);
    for (std::uint64_t i = 0; i < 26; ++i) all[i] = i;
    EXPECT_EQ(chunk_indices(run.requests), all);
    // Request 0 is the resume, so request 1 carries chunk 0 and request 26 carries chunk 25, the
    // short one.
    EXPECT_EQ(run.requests[1].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(run.requests[1].header("Content-Length"), "1048576");
    EXPECT_EQ(run.requests[26].header("Content-Length"), "123");

    // Progress: once before any chunk, then after each chunk, ending at the size.
    ASSERT_EQ(run.progress.size(), 27u);
    EXPECT_EQ(run.progress.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{bytes.size()}));
    EXPECT_EQ(run.progress.back(), std::make_pair(std::uint64_t{bytes.size()}, std::uint64_t{bytes.size()}));
}

TEST_F(ReportUpload, ManifestListsEveryChunk) {
    // Sizes at and around the chunk boundaries, and one of many chunks, past
    // the few buffers the hashing pass cycles through.
    for (std::size_t size : {std::size_t{1}, std::size_t{1048575}, std::size_t{1048576}, std::size_t{1048577},
                             std::size_t{9 * 1048576 + 1}}) {
        SCOPED_TRACE(size);
        // Each size uses the same batch id and clip key, so without a reset the panel would see a
        // different file under a known key. The reset comes before the new token, as in SetUp.
        panel().reset();
        m_token = panel().mint_token();
        const std::string bytes = pattern_bytes(size, 2);
        const auto run = upload(write_clip(bytes), target(std::nullopt, "CADET_TRAINING", "DRAFT"));
        ASSERT_TRUE(run.result.ok()) << run.result.error().message;
        const auto manifest = panel().requests_to("/evidence/report-uploads/resume").at(0).body;
        std::string expected = R"({"batchId":"0b9c1a2e-3f4d-4a5b-8c6d-7e8f9a0b1c2d","chunkSize":1048576,"chunks":[)";
        // The sizes give 1, 1, 1, 2 and 10 chunks. Stopping at at < size means a file of exactly
        // 1048576 bytes has no empty second chunk.
        for (std::size_t at = 0; at < size; at += 1048576) {
            if (at > 0) expected += ",";
            expected += "\"" + sha256(std::string_view(bytes).substr(at, 1048576)) + "\"";
        }
        // The manifest is compared as text: keys in alphabetical order and no spaces. A missing
        // record number is written as null here, whereas the multipart form leaves the part out.
        expected +=
            R"(],"clipKey":"a1b2c3d4-e5f6-4789-9abc-def012345678","kind":"CADET_TRAINING","operation":"DRAFT","recordId":null,"sha256":")" +
            sha256(bytes) + R"(","size":)" + std::to_string(size) + "}";
        EXPECT_EQ(manifest, expected);
    }
}

TEST_F(ReportUpload, ResumeSendsOnlyTheChunksThePanelLacks) {
    const std::string bytes = pattern_bytes(12 * 1024 * 1024, 3);
    const auto path = write_clip(bytes);
    // The fault is spent on one request, so the second upload can send chunk 7 and get an answer.
    panel().add_fault({{"method", "PUT"}, {"path", "/evidence/report-uploads/*/chunks/7"}, {"drop", true}});

    const auto broken = upload(path, target());
    ASSERT_FALSE(broken.result.ok());
    // Dropped unanswered after the chunk went out: said in the member's words.
    EXPECT_EQ(broken.result.error(), api::api_error_from_message("The connection closed while sending data."));
    // Chunks go one after another and the first failure ends the upload: chunk 7 is not tried
    // again and 8 to 11 are never sent.
    EXPECT_EQ(chunk_indices(broken.requests), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    const auto resumed = upload(path, target());
    ASSERT_TRUE(resumed.result.ok()) << resumed.result.error().message;
    // Chunk 7 goes again because the panel never acknowledged it, although its bytes had left the
    // client.
    EXPECT_EQ(chunk_indices(resumed.requests), (std::vector<std::uint64_t>{7, 8, 9, 10, 11}));
    // Progress starts at what the panel already holds, 7 * 1048576 = 7340032 bytes, and not at 0.
    EXPECT_EQ(resumed.progress.front(), std::make_pair(std::uint64_t{7 * 1048576}, std::uint64_t{bytes.size()}));
    EXPECT_EQ(uploads().at(0).at("storedSha256"), sha256(bytes));
}

TEST_F(ReportUpload, WrongEchoedDigestIsNeverCountedAsVerified) {
    const std::string bytes = pattern_bytes(5 * 1048576, 4);
    panel().add_fault({{"method", "PUT"},
                       {"path", "/evidence/report-uploads/*/chunks/3"},
                       {"status", 200},
                       {"json", {{"index", 3}, {"sha256", std::string(64, '0')}}}});
    const auto run = upload(write_clip(bytes), target());
    ASSERT_FALSE(run.result.ok());
    // A 200 status is not enough. The answer to a chunk must repeat its index and its digest, or
    // the upload stops there.
    EXPECT_EQ(run.result.error(), api::api_error_from_message("The panel did not verify the uploaded chunk."));
    // Progress never counted chunk 3, and nothing was completed.
    EXPECT_EQ(run.progress.back().first, 3u * 1048576);
    EXPECT_EQ(chunk_indices(run.requests), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(uploads().at(0).at("clip").is_null());

    // An acknowledgement naming another chunk is refused the same way.
    panel().add_fault(
        {{"method", "PUT"},
         {"path", "/evidence/report-uploads/*/chunks/3"},
         {"status", 200},
         {"json", {{"index", 4}, {"sha256", sha256(std::string_view(bytes).substr(3 * 1048576, 1048576))}}}});
    // Chunks 0 to 2 are held from the first try, so this upload starts at chunk 3 and meets the
    // fault at once. The digest is the right one for chunk 3, which leaves the index 4 as the only
    // reason to refuse.
    EXPECT_EQ(upload(write_clip(bytes), target()).result.error().message,
              "The panel did not verify the uploaded chunk.");
}

TEST_F(ReportUpload, AllChunksHeldButNotCompletedPostsOnlyTheCompletion) {
    const std::string bytes = pattern_bytes(3 * 1048576 + 5, 5);
    const auto path = write_clip(bytes);
    panel().add_fault({{"method", "POST"}, {"path", "/evidence/report-uploads/*/complete"}, {"drop", true}});
    // All four chunks arrive, but the answer to the completion is lost, so the client has no clip
    // to return.
    ASSERT_FALSE(upload(path, target()).result.ok());

    const auto run = upload(path, target());
    ASSERT_TRUE(run.result.ok()) << run.result.error().message;
    EXPECT_TRUE(chunk_indices(run.requests).empty());
    EXPECT_EQ(run.requests.size(), 2u);  // resume and complete
    // With nothing left to send there is one progress call, which already says 3145733 of 3145733.
    EXPECT_EQ(run.progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{bytes.size(), bytes.size()}}));

    // Once staged, a third call gets the clip from the resume answer alone.
    const auto again = upload(path, target());
    ASSERT_TRUE(again.result.ok());
    EXPECT_EQ(again.result->id, run.result->id);
    EXPECT_EQ(again.requests.size(), 1u);
    // A clip in the resume answer ends the upload before progress is reported, so a caller can't
    // rely on the callback being called on success.
    EXPECT_TRUE(again.progress.empty());
}

TEST_F(ReportUpload, ResumeAnswersThatStopTheUpload) {
    const std::string bytes = pattern_bytes(2 * 1048576, 6);
    const auto path = write_clip(bytes);

    // An attached clip in the resume answer.
    panel().add_fault({{"path", "/evidence/report-uploads/resume"},
                       {"status", 200},
                       {"json",
                        {{"clip",
                          {{"id", "clip_x"},
                           {"name", "n"},
                           {"size", bytes.size()},
                           {"createdAt", "2026-01-01T00:00:00Z"},
                           {"attached", true}}},
                         {"verifiedChunks", Json::array()}}}});
    // The id and size in this answer are good, so the attached flag alone causes the refusal.
    // check_staged_clip applies to a clip from the resume answer as well.
    EXPECT_EQ(upload(path, target()).result.error().message,
              "The panel returned an invalid staged recording. Retry the same selection before sending the report.");

    // An inconsistent receipt, even with a finished clip.
    panel().add_fault(
        {{"path", "/evidence/report-uploads/resume"},
         {"status", 200},
         {"json", {{"clip", nullptr}, {"verifiedChunks", {{{"index", 2}, {"sha256", std::string(64, 'a')}}}}}}});
    // The file has two chunks, 0 and 1, so an acknowledgement for index 2 is past the end.
    EXPECT_EQ(upload(path, target()).result.error().message, "The panel returned an inconsistent chunk receipt.");

    // 403: the status message, and no fall-back.
    panel().add_fault({{"path", "/evidence/report-uploads/resume"}, {"status", 403}, {"error", "forbidden"}});
    const auto refused = upload(path, target());
    EXPECT_EQ(refused.result.error().message,
              "The panel denied access. Check your panel permissions and linked Discord account.");
    // A single request shows that 403 ends the upload, while a 404 on the same path leads to the
    // multipart request.
    EXPECT_EQ(refused.requests.size(), 1u);
}

// Builds the whole body without the api functions, boundary included, so that a mistake in the
// client's writer can't also appear in the expected text.
std::string expected_multipart(const api::ReportUploadTarget& t, const std::string& bytes) {
    const std::string b = "Ostrel" + t.clip_key.simple();
    std::string body;
    const auto field = [&](const std::string& name, const std::string& value) {
        body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    field("kind", t.kind);
    // The part is left out when there is no record number. Sending it empty would be a different
    // body.
    if (t.record_id) field("recordId", std::to_string(*t.record_id));
    field("operation", t.operation);
    field("batchId", t.batch_id.hyphenated());
    field("clipKey", t.clip_key.hyphenated());
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"clip\"; filename=\"gmod-recording.mp4\"\r\n";
    body += "Content-Type: video/mp4\r\n\r\n" + bytes + "\r\n--" + b + "--\r\n";
    return body;
}

TEST_F(ReportUpload, PanelWithoutChunkedServiceGetsOneMultipartRequest) {
    const std::string bytes = pattern_bytes(200'000, 7);
    const auto path = write_clip(bytes);
    // One target with a record number and one without, so both forms of the field list go over the
    // wire.
    for (const auto& t : {target(), target(std::nullopt, "CADET_TRAINING", "SUBMIT")}) {
        SCOPED_TRACE(t.operation);
        panel().reset();
        m_token = panel().mint_token();
        // A 404 for resume is how the client learns that the panel has no chunked service.
        panel().add_fault({{"path", "/evidence/report-uploads/resume"}, {"status", 404}, {"error", "not_found"}});
        const auto run = upload(path, t);
        ASSERT_TRUE(run.result.ok()) << run.result.error().message;
        ASSERT_EQ(run.requests.size(), 2u);
        EXPECT_TRUE(chunk_indices(run.requests).empty());

        const auto sent = panel().requests_to("/evidence/report-uploads").at(0);
        const std::string expected = expected_multipart(t, bytes);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, some 200 kB of
        // binary data, on a mismatch.
        EXPECT_TRUE(sent.body == expected) << "the multipart body differs";
        EXPECT_EQ(sent.header("Content-Type"), "multipart/form-data; boundary=Ostrel" + t.clip_key.simple());
        // The full length is announced up front and covers the fields, the clip and the closing.
        EXPECT_EQ(sent.header("Content-Length"), std::to_string(expected.size()));
        const auto stored = uploads().at(0);
        EXPECT_EQ(stored.at("via"), "multipart");
        EXPECT_EQ(stored.at("multipartExact"), true);
        EXPECT_EQ(stored.at("storedSha256"), sha256(bytes));
        // Progress after each 64 KiB block only.
        ASSERT_EQ(run.progress.size(), 4u);
        // 200000 bytes are three blocks of 65536 and a last one of 3392, hence four calls. Unlike
        // the chunked path there is no first call with 0.
        EXPECT_EQ(run.progress.front().first, 65536u);
        EXPECT_EQ(run.progress.back().first, bytes.size());
    }
}

TEST_F(ReportUpload, TheSingleRequestSendsOnlyTheBytesThatWereHashed) {
    const std::string bytes = pattern_bytes(200'000, 11);
    const std::string other = pattern_bytes(200'000, 12);
    // The bytes sent are checked either against a digest the caller passes in or, without one,
    // against the digest from the upload's own hashing pass. A change must be caught in both
    // cases.
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "against the pinned digest" : "against the hashing pass");
        // Written again in each round because the previous round overwrote the file.
        const auto path = write_clip(bytes);
        panel().reset();
        m_token = panel().mint_token();
        panel().add_fault({{"path", "/evidence/report-uploads/resume"}, {"status", 404}, {"error", "not_found"}});
        // Another program rewrites the copy in place once the first block
        // has gone out.
        bool rewritten = false;
        const auto result = api::upload_report_clip(
            endpoint(), m_token, path, target(),
            [&](std::uint64_t, std::uint64_t) {
                // Progress is reported after every block, but the file is to be changed only once.
                if (rewritten) return;
                rewritten = true;
                // Opening for both reading and writing keeps the file instead of truncating it.
                // The new contents have the same length, so a check of the size alone would not
                // notice the change. The stream closes before the callback returns, which puts the
                // bytes in the file.
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.write(other.data(), static_cast<std::streamsize>(other.size()));
            },
            pinned ? sha256(bytes) : std::string());
        // Without this the test could pass for another reason, with the file never changed.
        ASSERT_TRUE(rewritten);
        ASSERT_FALSE(result.ok()) << "a receipt for bytes nobody recorded";
        EXPECT_EQ(result.error(), api::api_error_from_message(std::string(api::prepared_copy_changed_text)));
        // An error at the client is not enough: the panel must not have kept a clip made of old
        // and new bytes either.
        EXPECT_TRUE(uploads().empty()) << "the panel stored the changed bytes";
    }
}

TEST_F(ReportUpload, FileLimitsAreCheckedBeforeAnyRequest) {
    const std::string limits = "The selected recording exceeds the panel's file limits.";
    const auto empty = write_clip("", "empty.mp4");
    const auto too_large = m_dir / "large.mp4";
    { std::ofstream(too_large).put('x'); }
    // Growing a one-byte file gives the size without writing 100 MiB of data. One byte over the
    // limit is the smallest size that must fail.
    std::filesystem::resize_file(too_large, api::upload_size_limit + 1);
    std::filesystem::create_directory(m_dir / "folder.mp4");
    const auto real = write_clip("abc", "real.mp4");

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    // Anything that is not a regular file counts as a limit error, links included, even when the
    // link leads to a good clip. Only a path that can't be read at all has its own message.
    std::vector<Case> cases = {
        {empty, limits},
        {too_large, limits},
        {m_dir / "folder.mp4", limits},
        {m_dir / "missing.mp4", "Could not read the local clip."},
    };
    // Wine makes no symbolic links: docs/wine-gaps.md, "symbolic links".
    if (!testing_support::running_under_wine()) {
        std::filesystem::create_symlink(real, m_dir / "link.mp4");
        cases.push_back({m_dir / "link.mp4", limits});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const auto run = upload(c.path, target());
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error(), api::api_error_from_message(c.message));
        // These checks come before the resume request, so a bad selection leaves no trace on the
        // panel.
        EXPECT_TRUE(run.requests.empty());
    }
    auto invalid = target();
    invalid.kind = "PROMOTION";
    // The file is a good one here, so the refusal comes from the target.
    EXPECT_EQ(upload(real, invalid).result.error().message,
              "Select a valid training report and operation before sending a recording.");

    // The multipart path words its limit differently.
    const auto multipart = api::upload_report_clip_multipart(endpoint(), m_token, empty, target(), {});
    EXPECT_EQ(multipart.error(), api::api_error_from_message("Select a nonempty MP4 at or below 100 MiB."));
    EXPECT_TRUE(panel().requests().empty());
}

#ifdef __linux__
// No thread of the hashing pass can be made: the upload fails with the
// system's text before any request, and returns, every hasher it made
// stopped and joined (none left waiting for chunks nobody reads).
TEST_F(ReportUpload, AHashingPassWithoutThreadsFailsBeforeAnyRequest) {
    const auto clip = write_clip(pattern_bytes(3 * 1048576 + 5, 3));
    // Optional so that it can be filled while threads are refused and examined after the guard is
    // gone.
    std::optional<api::ApiResult<api::Clip>> result;
    {
        const testing_support::NoNewThreads refused;
        // Makes sure the refusal is really in force. Otherwise the upload would simply succeed and
        // the failure below would point at the wrong cause.
        ASSERT_TRUE(refused.refusing());
        result = api::upload_report_clip(endpoint(), m_token, clip, target(), {});
    }
    ASSERT_FALSE(result->ok()) << "a receipt without a hashing pass";
    EXPECT_TRUE(result->error().message.starts_with("Could not start the upload-hasher thread"))
        << result->error().message;
    // 0 marks an error from this side, with no answer from the panel behind it.
    EXPECT_EQ(result->error().status, 0);
    EXPECT_TRUE(panel().requests().empty());
    // Threads again: the same clip goes.
    EXPECT_TRUE(upload(clip, target()).result.ok());
}
#endif

TEST_F(ReportUpload, ExactlyTheSizeLimitIsAccepted) {
    const auto path = m_dir / "limit.mp4";
    { std::ofstream(path).put('x'); }
    // The limit itself is allowed, and limit + 1 is refused in
    // FileLimitsAreCheckedBeforeAnyRequest. Change the two tests together.
    std::filesystem::resize_file(path, api::upload_size_limit);
    // The panel claims the whole clip already: only the manifest is sent.
    panel().add_fault({{"path", "/evidence/report-uploads/resume"},
                       {"status", 200},
                       {"json",
                        {{"clip",
                          {{"id", "clip_big"},
                           {"name", "n"},
                           {"size", api::upload_size_limit},
                           {"createdAt", "2026-01-01T00:00:00Z"},
                           {"attached", false}}},
                         {"verifiedChunks", Json::array()}}}});
    const auto run = upload(path, target());
    ASSERT_TRUE(run.result.ok()) << run.result.error().message;
    EXPECT_EQ(run.result->id, "clip_big");
    const auto manifest = core::parse_json(panel().requests_to("/evidence/report-uploads/resume").at(0).body).value();
    // The file is still hashed in full for the manifest: 100 MiB in chunks of 1 MiB gives exactly
    // 100 digests, with no empty one at the end.
    EXPECT_EQ(manifest.at("chunks").size(), 100u);
}

TEST_F(ReportUpload, CompletionErrorsCarryTheirCodes) {
    // 1000 bytes make one chunk, so the upload soon reaches the completion, where the fault waits.
    const std::string bytes = pattern_bytes(1000, 8);
    const auto path = write_clip(bytes);
    panel().add_fault({{"path", "/evidence/report-uploads/*/complete"},
                       {"status", 409},
                       {"error", "evidence_quota_exceeded"},
                       {"retryAfter", "9"}});
    const auto run = upload(path, target());
    ASSERT_FALSE(run.result.ok());
    // The waiting time from the panel's answer is added to the text for the error code. The code
    // and the status stay available separately, so callers need not read the message.
    EXPECT_EQ(run.result.error().message,
              "Your evidence storage is full. Free space before retrying this report. Try again in 9 seconds.");
    EXPECT_EQ(run.result.error().code, "evidence_quota_exceeded");
    EXPECT_EQ(run.result.error().status, 409u);
}

TEST_F(ReportUpload, CancelBatch) {
    const auto batch = target().batch_id;
    // A staged clip must exist first, so that the empty list below shows the cancellation removed
    // it.
    ASSERT_TRUE(upload(write_clip(pattern_bytes(1000, 9)), target()).result.ok());
    ASSERT_TRUE(api::cancel_report_batch(endpoint(), m_token, batch).ok());
    const auto state = panel().control("GET", "/report-uploads");
    EXPECT_TRUE(state.at("uploads").empty());
    EXPECT_EQ(state.at("batches").at(0).at("cancelled"), true);
    const auto sent = panel().requests_to("/evidence/report-uploads/" + batch.hyphenated()).at(0);
    EXPECT_EQ(sent.method, "DELETE");
    // The DELETE has no body, and so no content type either.
    EXPECT_EQ(sent.header("Content-Type"), std::nullopt);
    EXPECT_EQ(sent.body_length, 0u);

    const std::string short_refusal = "The panel did not confirm cancellation. Local recovery was kept.";
    const std::string long_refusal = short_refusal + " The panel controls when its unused staged clips expire.";
    // One forced answer to the DELETE and what the client makes of it. The faults carry no path,
    // which the loop fills in because it contains the batch id.
    struct Case {
        Json fault;
        std::optional<std::string> message;  // none: cancelled
        std::uint32_t status;
    } cases[] = {
        {{{"status", 200}, {"json", {{"cancelled", true}}}}, {}, 0},
        {{{"status", 200}, {"json", {{"cancelled", true}, {"batchId", batch.hyphenated()}}}}, {}, 0},
        {{{"status", 200}, {"json", {{"cancelled", true}, {"batchId", "0B9C1A2E-3F4D-4A5B-8C6D-7E8F9A0B1C2D"}}}},
         {},
         0},
        {{{"status", 200}, {"json", {{"cancelled", true}, {"batchId", "a1b2c3d4-e5f6-4789-9abc-def012345678"}}}},
         short_refusal,
         0},
        {{{"status", 200}, {"json", {{"cancelled", false}}}}, short_refusal, 0},
        {{{"status", 200}, {"json", {{"cancelled", "true"}}}}, short_refusal, 0},
        {{{"status", 200}, {"json", Json::array()}}, short_refusal, 0},
        {{{"status", 200}, {"body", "ok"}, {"contentType", "text/plain"}},
         "The panel returned a non-JSON response.",
         0},
        {{{"status", 404}, {"error", "not_found"}}, long_refusal, 404},
        {{{"status", 405}}, long_refusal, 405},
        {{{"status", 501}}, long_refusal, 501},
        {{{"status", 500}}, "The panel returned HTTP 500.", 500},
    };
    // Success needs cancelled to be the JSON value true, not the string. A batchId in the answer
    // is optional, but when present it must name this batch, in upper or lower case. 404, 405 and
    // 501 add a sentence about expiry, while a 500 keeps the general text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        // Copied because the cases are const and the path has to be added.
        Json fault = c.fault;
        fault["path"] = "/evidence/report-uploads/" + batch.hyphenated();
        panel().add_fault(fault);
        const auto result = api::cancel_report_batch(endpoint(), m_token, batch);
        if (!c.message) {
            EXPECT_TRUE(result.ok()) << result.error().message;
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, *c.message);
        // As with upload receipts, a 200 answer that doesn't confirm gives status 0, and only a
        // refusal carries its HTTP status.
        EXPECT_EQ(result.error().status, c.status);
    }

    // Empties the log of the requests made above, so that the check below sees only what the nil
    // batch id causes. It is refused before anything is sent.
    panel().clear_requests();
    EXPECT_EQ(api::cancel_report_batch(endpoint(), m_token, core::Uuid()).error(),
              api::api_error_from_message("The staged report batch is invalid."));
    EXPECT_TRUE(panel().requests().empty());
}

}  // namespace
