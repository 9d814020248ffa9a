// The evidence library, whole-recording downloads and private byte ranges
// against the development panel, with real MP4 files made by FFmpeg.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/evidence_library.h"
#include "api/media_download.h"
#include "api/media_range.h"
#include "media_fixture.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"

namespace {

using core::Json;
using testing_support::DevPanel;
using testing_support::TempDir;

// Shares one development panel and one folder of generated clips across the suite, since both are
// made once. Tests get their isolation from SetUp, which resets the panel, so a test must add the
// clips and faults it needs itself.
class PanelMedia : public ::testing::Test {
  protected:
    // The folder has to exist before the clips are written into it. Tests treat both files as
    // read-only, because later tests serve and compare the same ones.
    static void SetUpTestSuite() {
        s_panel = std::make_unique<DevPanel>();
        s_files = std::make_unique<TempDir>();
        media_fixture::make_mp4(*s_files / "short.mp4", 1);
        // Longer than the largest range.
        media_fixture::make_mp4(*s_files / "long.mp4", 4);
    }
    // The panel goes first, so it is gone before the folder with the clips it was given is
    // deleted.
    static void TearDownTestSuite() {
        s_panel.reset();
        s_files.reset();
    }
    // The token is minted after the reset, so it belongs to the panel state the test runs against.
    // A test that resets the panel again mints its own.
    void SetUp() override {
        panel().reset();
        m_token = panel().mint_token();
    }
    static DevPanel& panel() { return *s_panel; }
    static std::filesystem::path file(const char* name) { return *s_files / name; }
    // Returned by value, so a test can change its copy, such as the time limit, without touching
    // the others.
    api::PanelEndpoint endpoint() const { return {panel().origin(), panel().ca_pem()}; }

    // Held by pointer so that the panel and the folder are created in SetUpTestSuite, not during
    // static initialisation.
    static inline std::unique_ptr<DevPanel> s_panel;
    static inline std::unique_ptr<TempDir> s_files;
    std::string m_token;
};

// --- library ----------------------------------------------------------------

TEST_F(PanelMedia, LibraryListsTheMembersClipsInOrder) {
    // The time carries a +01:00 offset on purpose: 14:02:11 there must come back as 13:02:11 UTC.
    media_fixture::add_clip(panel(), "first", file("short.mp4"),
                            {{"name", "Range day"}, {"createdAt", "2026-03-05T14:02:11+01:00"}});
    media_fixture::add_clip(panel(), "second", file("long.mp4"), {{"attached", true}});
    // Belongs to another member, so it must be absent from the answer; the expected count of two
    // below depends on it.
    media_fixture::add_clip(panel(), "other", file("short.mp4"), {{"memberId", 2001}});
    Json limit = {{"limitBytes", 262144000}};
    panel().control("PUT", "/evidence/limit", &limit);

    const auto library = api::fetch_evidence_library(endpoint(), m_token);
    ASSERT_TRUE(library.ok()) << library.error().message;
    EXPECT_EQ(library->limit_bytes, 262144000u);
    // Asserted rather than expected, because the lines below index both clips.
    ASSERT_EQ(library->clips.size(), 2u);
    EXPECT_EQ(library->clips[0].id, "first");
    EXPECT_EQ(library->clips[0].name, "Range day");
    EXPECT_EQ(library->clips[0].size, std::filesystem::file_size(file("short.mp4")));
    EXPECT_EQ(library->clips[0].created_at, *core::parse_rfc3339("2026-03-05T13:02:11Z"));
    EXPECT_FALSE(library->clips[0].attached);
    EXPECT_EQ(library->clips[1].id, "second");
    EXPECT_TRUE(library->clips[1].attached);

    // One library read must cost one request, and that request must carry the member's token.
    const auto log = panel().requests_to("/evidence");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + m_token);
}

// Pins how strict the library parser is. An empty list with a limit of 0, an unknown extra field,
// and an answer written as arrays in field order are accepted. A missing field, a negative size, a
// missing limit and a fractional limit are refused as unexpected, while an HTML body gets the
// separate non-JSON message.
TEST_F(PanelMedia, LibraryAnswersOfTheWrongShape) {
    const Json clip = {
        {"id", "a"}, {"name", "n"}, {"size", 10}, {"createdAt", "2026-03-05T14:02:11Z"}, {"attached", false}};
    // Each variant departs from the valid clip in one point, so a refusal can only come from that
    // point.
    Json without_attached = clip;
    without_attached.erase("attached");
    Json with_extra = clip;
    with_extra["thumbnail"] = "x";
    Json negative = clip;
    negative["size"] = -1;
    struct Case {
        Json fault;
        std::string message;  // empty: accepted
    } cases[] = {
        {{{"status", 200}, {"json", {{"clips", Json::array()}, {"limitBytes", 0}}}}, ""},
        {{{"status", 200}, {"json", {{"clips", {with_extra}}, {"limitBytes", 5}}}}, ""},
        {{{"status", 200}, {"json", Json::array({Json::array({clip}), 5})}}, ""},
        {{{"status", 200}, {"json", {{"clips", {without_attached}}, {"limitBytes", 5}}}},
         "The panel returned an unexpected response."},
        {{{"status", 200}, {"json", {{"clips", {negative}}, {"limitBytes", 5}}}},
         "The panel returned an unexpected response."},
        {{{"status", 200}, {"json", {{"clips", Json::array()}}}}, "The panel returned an unexpected response."},
        {{{"status", 200}, {"json", {{"clips", Json::array()}, {"limitBytes", 1.5}}}},
         "The panel returned an unexpected response."},
        {{{"status", 200}, {"body", "<html></html>"}, {"contentType", "text/html"}},
         "The panel returned a non-JSON response."},
    };
    // Faults are cleared before each case, so the answer of the previous one cannot be served
    // again.
    for (const auto& c : cases) {
        panel().clear_faults();
        Json fault = c.fault;
        fault["path"] = "/evidence";
        panel().add_fault(fault);
        const auto library = api::fetch_evidence_library(endpoint(), m_token);
        if (c.message.empty()) {
            EXPECT_TRUE(library.ok()) << c.fault.dump() << ": " << library.error().message;
        } else {
            ASSERT_FALSE(library.ok()) << c.fault.dump();
            EXPECT_EQ(library.error().message, c.message) << c.fault.dump();
            // The panel did answer 200, yet the error reports status 0: the status is not passed
            // on when the body is what was wrong.
            EXPECT_EQ(library.error().status, 0u);
        }
    }
}

// Clip names are painted on the Panel archive tab: they enter in their
// display form; the id stays as the panel wrote it.
TEST_F(PanelMedia, LibraryClipNamesAreKeptInTheirDisplayForm) {
    // The name mixes direction controls with line breaks and a tab. In the expected form the two
    // controls vanish, while CR LF and the tab followed by U+2028 each collapse to a single space.
    // The id carries a control too and must come back unchanged.
    const Json clip = {{"id", "a\u202E"},
                       {"name", "Mara \u202Eevil.exe\u202C\r\nQuill\t\u2028drill"},
                       {"size", 10},
                       {"createdAt", "2026-03-05T14:02:11Z"},
                       {"attached", false}};
    panel().clear_faults();
    panel().add_fault({{"path", "/evidence"}, {"status", 200}, {"json", {{"clips", {clip}}, {"limitBytes", 5}}}});
    const auto library = api::fetch_evidence_library(endpoint(), m_token);
    panel().clear_faults();
    ASSERT_TRUE(library.ok()) << library.error().message;
    ASSERT_EQ(library->clips.size(), 1u);
    EXPECT_EQ(library->clips[0].name, "Mara evil.exe Quill drill");
    EXPECT_EQ(library->clips[0].id, "a\u202E");
}

// The retry delay is scripted as text and must arrive as a duration of seconds next to the status,
// so that a caller can wait before asking again.
TEST_F(PanelMedia, LibraryRefusalCarriesTheStatus) {
    panel().add_fault({{"path", "/evidence"}, {"status", 503}, {"retryAfter", "7"}});
    const auto library = api::fetch_evidence_library(endpoint(), m_token);
    ASSERT_FALSE(library.ok());
    EXPECT_EQ(library.error().status, 503u);
    EXPECT_EQ(library.error().retry_after, std::chrono::seconds(7));
}

// --- whole recordings --------------------------------------------------------

TEST_F(PanelMedia, DownloadLandsExactlyTheServedBytes) {
    // The type has mixed case and a codecs parameter, and must still count as MP4.
    media_fixture::add_clip(panel(), "clip_1-A", file("long.mp4"), {{"contentType", "Video/MP4; codecs=\"avc1\""}});
    // A fresh folder for the destination makes the entry count below meaningful: the finished file
    // has to be the only entry.
    TempDir folder;
    const auto destination = folder / "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b.mp4";

    const auto done = api::download_panel_recording(endpoint(), m_token, "clip_1-A", destination);
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_EQ(media_fixture::read_bytes(destination), media_fixture::read_bytes(file("long.mp4")));
    EXPECT_EQ(media_fixture::count_entries(folder.path()), 1u) << "the temporary file was left behind";

    const auto log = panel().requests_to("/evidence/clip_1-A");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + m_token);
    // A GET without a body should not announce a content type.
    EXPECT_EQ(log[0].header_count("Content-Type"), 0u);
}

// Every failed download leaves the folder as it was.
TEST_F(PanelMedia, FailedDownloadsLeaveNoFile) {
    // Cases vary either the served clip or a fault on its path. The size case is one byte above
    // the limit of 104857600, which is 100 MiB. Only the JSON refusal expects an HTTP status;
    // failures found in the headers or the body report 0.
    struct Case {
        const char* name;
        Json clip;   // control keys of the served clip
        Json fault;  // a fault on its path, or null
        std::string message;
        std::uint32_t status = 0;
    } cases[] = {
        {"not MP4",
         {{"contentType", "application/octet-stream"}},
         nullptr,
         "The panel did not return an MP4 recording."},
        {"video/mp4v", {{"contentType", "video/mp4v"}}, nullptr, "The panel did not return an MP4 recording."},
        {"no Content-Type", {{"contentType", nullptr}}, nullptr, "The panel did not return an MP4 recording."},
        {"Content-Length above the limit",
         {{"contentLength", "104857601"}},
         nullptr,
         "The recording exceeds the supported size or is empty."},
        {"Content-Length 0",
         {{"contentLength", "0"}},
         nullptr,
         "The recording exceeds the supported size or is empty."},
        {"body one byte short of Content-Length", {{"bodyDelta", -1}}, nullptr, "The preview download was incomplete."},
        {"connection dropped mid-body",
         Json::object(),
         {{"dropAfterBytes", 100000}},
         "The preview download was incomplete."},
        // libcurl refuses a malformed Content-Length as a broken answer.
        {"Content-Length not a number", {{"contentLength", "abc"}}, nullptr, ""},
        {"JSON refusal", Json::object(), {{"status", 404}, {"error", "not_found"}}, "", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting per case drops the previous clip and fault, so the token from SetUp is not
        // used here; a new one is minted after the reset.
        panel().reset();
        const std::string token = panel().mint_token();
        // The long clip is served because the dropped connection needs a body larger than 100000
        // bytes to be cut in the middle.
        media_fixture::add_clip(panel(), "clip", file("long.mp4"), c.clip);
        if (!c.fault.is_null()) {
            Json fault = c.fault;
            fault["path"] = "/evidence/clip";
            panel().add_fault(fault);
        }
        TempDir folder;
        const auto done = api::download_panel_recording(endpoint(), token, "clip", folder / "copy.mp4");
        ASSERT_FALSE(done.ok());
        // An empty message means the text is not compared; the case then rests on the failure, the
        // status and the empty folder.
        if (!c.message.empty()) {
            EXPECT_EQ(done.error().message, c.message);
        }
        EXPECT_EQ(done.error().status, c.status);
        // Zero entries covers both the destination and any temporary file written on the way.
        EXPECT_EQ(media_fixture::count_entries(folder.path()), 0u);
    }
}

TEST_F(PanelMedia, SlowMediaBodiesKeepOnlyTheStallLimits) {
    // The answer limit of JSON calls does not reach a streamed recording:
    // with a limit of 2 s, a body that takes 6 s (a byte every 60 ms) lands whole.
    const std::string bytes(100, 'v');
    // The fault is the whole answer here, so no clip is added. One hundred bytes at 0.06 s each
    // make the 6 s.
    panel().add_fault(
        {{"path", "/evidence/slow"}, {"status", 200}, {"body", bytes}, {"contentType", "video/mp4"}, {"drip", 0.06}});
    api::PanelEndpoint impatient = endpoint();
    // Must stay well below the time the body takes, or the test would pass even if the limit did
    // apply to downloads.
    impatient.answer_time_limit = std::chrono::seconds(2);
    TempDir folder;
    const auto done = api::download_panel_recording(impatient, m_token, "slow", folder / "copy.mp4");
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_EQ(media_fixture::read_bytes(folder / "copy.mp4").size(), bytes.size());
}

// An existing destination must make the download fail, not be overwritten. The old text shows the
// file was left alone, and the count of one shows no temporary file stayed beside it.
TEST_F(PanelMedia, DownloadNeverReplacesAFile) {
    media_fixture::add_clip(panel(), "clip", file("short.mp4"));
    TempDir folder;
    testing_support::write_text(folder / "copy.mp4", "mine");
    const auto done = api::download_panel_recording(endpoint(), m_token, "clip", folder / "copy.mp4");
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, "Could not create the local preview.");
    EXPECT_EQ(testing_support::read_text(folder / "copy.mp4"), "mine");
    EXPECT_EQ(media_fixture::count_entries(folder.path()), 1u);
}

// The ids are one character too long, empty, or contain a dot, a slash or a percent sign, which
// could alter the request path.
TEST_F(PanelMedia, ClipIdsThatCouldChangeThePathAreRefusedBeforeAnyRequest) {
    TempDir folder;
    for (const std::string& id : {std::string(161, 'a'), std::string(), std::string("a.b"), std::string("a/b"),
                                  std::string(".."), std::string("a%2F")}) {
        const auto done = api::download_panel_recording(endpoint(), m_token, id, folder / "x.mp4");
        ASSERT_FALSE(done.ok()) << id;
        EXPECT_EQ(done.error().message, "Invalid clip ID.") << id;
    }
    // Looks at requests to any path, not just the evidence one, so an id that led somewhere else
    // would show up too.
    EXPECT_TRUE(panel().requests().empty());

    // 160 characters is a valid id: the request goes out (and finds nothing).
    const auto done = api::download_panel_recording(endpoint(), m_token, std::string(160, 'a'), folder / "x.mp4");
    // The 404 proves that the id passed the local check and the panel itself answered.
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().status, 404u);
    EXPECT_EQ(panel().requests().size(), 1u);
}

// --- byte ranges -------------------------------------------------------------

TEST_F(PanelMedia, RangesReturnExactlyTheBytesAsked) {
    media_fixture::add_clip(panel(), "rec", file("long.mp4"));
    const std::string whole = media_fixture::read_bytes(file("long.mp4"));
    const std::uint64_t total = whole.size();
    // Guards the cases below: the largest one ends at byte 262148, which must lie inside the file
    // for its full length to come back.
    ASSERT_GT(total, 300'000u);
    // Both ends are inclusive, so 0-0 is one byte and 5 to 5 + 262143 is 262144 bytes, the most a
    // single read may ask for. The case that starts 1000 before the end gets exactly 1000 bytes.
    struct Case {
        std::uint64_t first, last;
    } cases[] = {
        {0, 0},  // learns the total
        {1000, 1999},
        {5, 5 + 262'143},              // the largest range
        {total - 1000, total + 5000},  // runs past the end: cut at the end
        {total - 1, total - 1},
    };
    for (const auto& c : cases) {
        const auto range =
            api::read_private_media_range(endpoint(), m_token, "NCO_TRAINING", 42, "rec", c.first, c.last);
        ASSERT_TRUE(range.ok()) << c.first << "-" << c.last << ": " << range.error().message;
        EXPECT_EQ(range->total, total);
        // Repeats the expected cut: a last byte past the end becomes total - 1, and the + 1 below
        // accounts for the inclusive end.
        const std::uint64_t end = std::min(c.last, total - 1);
        EXPECT_EQ(range->bytes, whole.substr(c.first, end - c.first + 1)) << c.first << "-" << c.last;
    }

    const auto log = panel().requests_to("/training-reviews/NCO_TRAINING/42/clips/rec");
    // One request per case, in order, so log[1] belongs to the 1000-1999 case.
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[1].header("Range"), "bytes=1000-1999");
    // Asks for the bytes as stored; compressed content would no longer line up with the offsets in
    // the recording.
    EXPECT_EQ(log[1].header("Accept-Encoding"), "identity");
    EXPECT_EQ(log[1].header("Authorization"), "Bearer " + m_token);
}

// The review relay reads ranges from several connections at once.
TEST_F(PanelMedia, RangesFromSeveralThreadsAtOnce) {
    // Four threads read five ranges each, starting 10000 apart from 0 to 190000. At 65536 bytes a
    // range overlaps its neighbours, so answers swapped between threads would differ from the
    // expected slice.
    media_fixture::add_clip(panel(), "rec", file("long.mp4"));
    const std::string whole = media_fixture::read_bytes(file("long.mp4"));
    std::vector<std::thread> threads;
    // Workers only count mismatches; the check runs on the main thread once all of them have
    // joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. The rest is captured by reference and outlives them, as they are joined
        // before the test ends.
        threads.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < 5; ++i) {
                const std::uint64_t first = (static_cast<std::uint64_t>(t) * 5 + i) * 10'000;
                const auto range = api::read_private_media_range(endpoint(), m_token, "CADET_TRAINING", 3, "rec", first,
                                                                 first + 65'535);
                if (!range.ok() || range->bytes != whole.substr(first, 65'536)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Each case breaks one rule: an unknown kind, a kind in lower case, record 0, a bad or empty clip
// id, and a last byte before the first. 0-262144 is one byte too long, and offset 104857600 is the
// first one past the 100 MiB limit. They share one message, so the stream below names the case.
TEST_F(PanelMedia, InvalidRangeRequestsAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* kind;
        std::uint64_t record;
        std::string clip;
        std::uint64_t first, last;
    } cases[] = {
        {"PROMOTION", 42, "rec", 0, 0},          {"nco_training", 42, "rec", 0, 0},
        {"NCO_TRAINING", 0, "rec", 0, 0},        {"NCO_TRAINING", 42, "a/b", 0, 0},
        {"NCO_TRAINING", 42, "", 0, 0},          {"NCO_TRAINING", 42, "rec", 10, 9},
        {"NCO_TRAINING", 42, "rec", 0, 262'144}, {"NCO_TRAINING", 42, "rec", 104'857'600, 104'857'600},
    };
    for (const auto& c : cases) {
        const auto range =
            api::read_private_media_range(endpoint(), m_token, c.kind, c.record, c.clip, c.first, c.last);
        ASSERT_FALSE(range.ok());
        EXPECT_EQ(range.error().message, "Invalid training review recording.")
            << c.kind << " " << c.record << " " << c.clip << " " << c.first << "-" << c.last;
    }
    EXPECT_TRUE(panel().requests().empty());
}

TEST_F(PanelMedia, WrongRangeAnswersAreRefused) {
    media_fixture::add_clip(panel(), "rec", file("short.mp4"));
    // Uses the file's real size, so the cases with a shifted window or another last byte are wrong
    // in that point alone.
    const std::string total = std::to_string(std::filesystem::file_size(file("short.mp4")));
    const std::string invalid = "The panel returned an invalid private media byte range.";
    const std::string encoded = "The panel did not return an unencoded MP4 byte range.";
    // Each answer alters one property of the reply to a request for bytes 100-199. The expected
    // length is 100, so "99" is refused, and so is "1e2", although it would read as 100 in
    // floating-point notation.
    struct Case {
        const char* name;
        Json answer;  // a scripted answer of the panel for bytes 100-199
        std::string message;
    } cases[] = {
        {"whole file with 200",
         {{"status", 200}},
         "The panel returned a full recording. Private playback requires HTTP byte-range support (206 Partial "
         "Content)."},
        {"gzip", {{"contentEncoding", "gzip"}}, encoded},
        {"not MP4", {{"contentType", "application/octet-stream"}}, encoded},
        {"no Content-Type", {{"contentType", nullptr}}, encoded},
        {"shifted window", {{"contentRange", "bytes 101-200/" + total}}, invalid},
        {"other last byte", {{"contentRange", "bytes 100-198/" + total}}, invalid},
        {"unit in upper case", {{"contentRange", "Bytes 100-199/" + total}}, invalid},
        {"unknown total", {{"contentRange", "bytes 100-199/*"}}, invalid},
        {"total beyond the limit", {{"contentRange", "bytes 100-199/104857601"}}, invalid},
        {"no Content-Range", {{"contentRange", nullptr}}, invalid},
        {"Content-Length of another length",
         {{"contentLength", "99"}},
         "The panel reported a mismatched media range length."},
        {"Content-Length not a number",
         {{"contentLength", "1e2"}},
         "The panel reported a mismatched media range length."},
        {"body shorter than the range",
         {{"bodyDelta", -1}},
         "The panel returned incomplete or oversized private media data."},
    };
    for (const auto& c : cases) {
        // The answer is scripted before the read it is meant for; the clip itself stays the same
        // through all cases.
        panel().control("POST", "/evidence/range-answers", &c.answer);
        const auto range = api::read_private_media_range(endpoint(), m_token, "CADET_TRAINING", 7, "rec", 100, 199);
        ASSERT_FALSE(range.ok()) << c.name;
        EXPECT_EQ(range.error().message, c.message) << c.name;
        // Even the case where the panel answers 200 reports status 0: these are answers the client
        // rejects, not refusals by the panel.
        EXPECT_EQ(range.error().status, 0u) << c.name;
    }
}

TEST_F(PanelMedia, RangeRefusalsByStatus) {
    media_fixture::add_clip(panel(), "rec", file("short.mp4"));
    const std::uint64_t total = std::filesystem::file_size(file("short.mp4"));

    // The first byte asked for equals the file size. Offsets start at 0, so it lies just past the
    // end and there is nothing to cut the range down to.
    auto range = api::read_private_media_range(endpoint(), m_token, "CO_TRAINING", 7, "rec", total, total + 10);
    ASSERT_FALSE(range.ok());
    EXPECT_EQ(range.error().message, "The panel could not satisfy this media byte range. Refresh the training record.");

    // This clip was never added, so the panel's own 404 must come through.
    range = api::read_private_media_range(endpoint(), m_token, "CO_TRAINING", 7, "gone", 0, 0);
    ASSERT_FALSE(range.ok());
    EXPECT_EQ(range.error().status, 404u);

    // The wildcard covers the clip path, so a clip that exists is now refused, and the error's
    // code must be taken from the JSON body.
    panel().add_fault({{"path", "/training-reviews/*"}, {"status", 403}, {"error", "forbidden"}});
    range = api::read_private_media_range(endpoint(), m_token, "CO_TRAINING", 7, "rec", 0, 0);
    ASSERT_FALSE(range.ok());
    EXPECT_EQ(range.error().status, 403u);
    EXPECT_EQ(range.error().code, "forbidden");
}

// Parses the header against the range that was asked for. Asking 4000-9999 of 5000 bytes accepts
// an answer ending at 4999, length 1000, but not one claiming 9999. A start other than the one
// asked for is refused, as are a total of 0 or above 104857600, a sign, a doubled space and a
// number of 2^64, which does not fit 64 bits.
TEST(ContentRange, Rules) {
    const std::string invalid = "The panel returned an invalid private media byte range.";
    struct Case {
        const char* text;
        std::uint64_t first, last;
        std::uint64_t length, total;  // length 0: refused
    } cases[] = {
        {"bytes 0-0/5000", 0, 0, 1, 5000},
        {"bytes 4000-4999/5000", 4000, 9999, 1000, 5000},
        {"bytes 4000-9999/5000", 4000, 9999, 0, 0},
        {"bytes 0-262143/104857600", 0, 262143, 262144, 104857600},
        {"bytes 0-0/104857601", 0, 0, 0, 0},
        {"bytes 0-0/0", 0, 0, 0, 0},
        {"bytes 5000-5000/5000", 5000, 5000, 0, 0},
        {"Bytes 0-0/5000", 0, 0, 0, 0},
        {"bytes  0-0/5000", 0, 0, 0, 0},
        {"bytes 0-0/*", 0, 0, 0, 0},
        {"bytes +0-0/5000", 0, 0, 0, 0},
        {"bytes 0-0", 0, 0, 0, 0},
        {"bytes 00", 0, 0, 0, 0},
        {"bytes 1-1/5000", 0, 1, 0, 0},
        {"bytes 0-18446744073709551616/5000", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = api::parse_content_range(c.text, c.first, c.last);
        // Zero can serve as the mark for a refusal because an accepted range holds at least one
        // byte.
        if (c.length == 0) {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed.error().message, invalid) << c.text;
        } else {
            ASSERT_TRUE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed->length, c.length) << c.text;
            EXPECT_EQ(parsed->total, c.total) << c.text;
        }
    }
}

// The type is compared without regard to case, after cutting the parameters and trimming spaces
// and tabs. The match must be exact: "video/mp4v" shares the prefix and is still refused, and so
// are an empty value and an absent header.
TEST(MediaType, Mp4Rule) {
    EXPECT_TRUE(api::is_mp4_content_type("video/mp4"));
    EXPECT_TRUE(api::is_mp4_content_type(" Video/MP4 ; codecs=\"avc1.64001f\""));
    EXPECT_FALSE(api::is_mp4_content_type("video/mp4v"));
    EXPECT_FALSE(api::is_mp4_content_type("video/mp"));
    EXPECT_FALSE(api::is_mp4_content_type(""));
    EXPECT_FALSE(api::is_mp4_content_type(std::nullopt));
    EXPECT_EQ(api::media_type_of("  video/mp4\t;x=1"), "video/mp4");
}

}  // namespace
