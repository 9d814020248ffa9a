// The preview's PNG stream reader over bytes in memory, and the pump that
// hands decoded frames and errors to the workspace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "review_fixtures.h"
#include "review_tools/preview_playback.h"
#include "testing/review_setup.h"

namespace {

using review_tools::ReviewWorkspace;

// Exercises the PNG stream reader and the playback pump with bytes and messages held in memory.
// Hand-built chunk strings pass through MemoryStream into PngStreamReader, which must return
// images byte for byte, report the end, or give the error text that belongs to the damage. The
// pump tests bypass that reader: Playing fills a workspace's fields directly and keeps the sending
// end of the player's channel. A test sends a message, calls pump_review_playback with a time it
// picks, and reads the outcome from the view, so nothing here sleeps.
const std::string signature("\x89PNG\r\n\x1a\n", 8);

// The declared length and the bytes that follow are set apart, so a header can promise data that
// is never there. The length goes out high byte first, as PNG has it: 100 becomes 00 00 00 64.
std::string chunk(std::string_view type, std::uint32_t length, std::size_t data_bytes) {
    std::string c;
    for (int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<char>((length >> shift) & 0xFF));
    c += type;
    c += std::string(data_bytes, 'd');
    return c;
}
// The extra 4 bytes fill the checksum's place with the letter d, so these images pass only while
// the reader leaves checksums unchecked.
std::string whole_chunk(std::string_view type, std::uint32_t length) { return chunk(type, length, length + 4); }
// With the default this is 8 + 25 + 112 + 12 = 157 bytes; image(20) is 7 longer, which lets a test
// tell two images in one stream apart.
std::string image(std::uint32_t data = 13) {
    return signature + whole_chunk("IHDR", data) + whole_chunk("IDAT", 100) + whole_chunk("IEND", 0);
}

// Hands out the stream in pieces of at most `piece` bytes; counts what was
// asked for.
struct MemoryStream {
    std::string bytes;
    // Seven is shorter than the 8-byte signature and the 8-byte chunk header, so the reader has to
    // join several reads to get either.
    std::size_t piece = 7;
    std::size_t at = 0;
    // The returned function points at this object, which must outlive the reader and stay where it
    // is.
    media::ReadSome reader() {
        return [this](std::span<std::uint8_t> buffer) -> core::Result<std::size_t> {
            // Once the bytes run out this is 0, a successful empty read that stands for the end of
            // the stream.
            const std::size_t n = std::min({buffer.size(), piece, bytes.size() - at});
            std::memcpy(buffer.data(), bytes.data() + at, n);
            at += n;
            return n;
        };
    }
};

TEST(ReviewPngStream, ReadsImagesOneByOne) {
    MemoryStream stream{image() + image(20)};
    media::PngStreamReader reader(stream.reader(), review_tools::review_png_limits);
    auto first = reader.next_image();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(**first, image());
    auto second = reader.next_image();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(**second, image(20));
    // An end that falls between two images is a success holding no image, not an error.
    auto end = reader.next_image();
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(*end);
}

TEST(ReviewPngStream, RefusesBadStreams) {
    // The last row's chunk length is below two million by itself, but signature, header, data and
    // checksum come to 8 + 8 + 1,999,981 + 4 = 2,000,001, one byte more than the image accepted at
    // the end of this test.
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"not a PNG", "GIF89a..........", "The review video decoder returned an invalid frame."},
        {"cut in a chunk header", signature + whole_chunk("IHDR", 13) + "\0\0", "The review video frame ended early."},
        {"cut in the signature", signature.substr(0, 5), "The review video frame ended early."},
        {"a chunk over the limit", signature + chunk("IDAT", 2'000'001, 0),
         "The review video preview exceeds its frame limit."},
        {"an image reaching the limit", signature + chunk("IDAT", 1'999'981, 0),
         "The review video preview exceeds its frame limit."},
    };
    for (const auto& c : cases) {
        MemoryStream stream{c.bytes};
        auto result = media::PngStreamReader(stream.reader(), review_tools::review_png_limits).next_image();
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().message, c.text) << c.what;
        // An over-long chunk is refused from its header, before its data.
        EXPECT_LE(stream.at, 16u + 17u + 8u) << c.what;
    }
    // The largest image that fits: 8 + 8 + h + 4 + 12 bytes, exactly 2,000,000.
    MemoryStream fits{signature + whole_chunk("IDAT", 1'999'968) + whole_chunk("IEND", 0)};
    // Pieces of 7 bytes would take at least 285,715 reads for this image.
    fits.piece = 1 << 20;
    auto big = media::PngStreamReader(fits.reader(), review_tools::review_png_limits).next_image();
    ASSERT_TRUE(big.ok()) << big.error().message;
    EXPECT_EQ((*big)->size(), 2'000'000u);
}

// A workspace playing a preview whose frames the test sends itself.
struct Playing {
    ReviewWorkspace w = review_tools::new_review_workspace();
    // Optional so that a test can destroy the sender, which the pump sees as the decoder having
    // ended.
    std::optional<core::ChannelSender<review_tools::PreviewPlayer::Message>> sender;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();

    Playing() {
        test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
        test_setup::review_fields(w).record_number = 501;
        test_setup::review_fields(w).snapshot =
            std::make_unique<review_tools::Snapshot>(review_fixtures::full_snapshot());
        test_setup::review_fields(w).selected_clip = "drill-1";
        // The media shares the workspace's own session flag, as the error test expects one flag to
        // be cleared and then replaced.
        test_setup::review_fields(w).clip_media = std::make_shared<review_tools::ReviewMedia>(
            review_tools::MediaReaderContext{}, 1000, w.view().session_open);
        test_setup::review_fields(w).draft = review_fixtures::draft(review_tools::ReviewChangeType::Comment, "x");
        // Room for one message: a test pumps the waiting one out before it sends the next.
        auto [tx, rx] = core::make_bounded_channel<review_tools::PreviewPlayer::Message>(1);
        sender.emplace(std::move(tx));
        // The last frame is dated 100 ms back, past the 80 ms spacing, so a pump at t0 can take a
        // frame at once.
        test_setup::review_fields(w).playback = review_tools::Playback{
            review_tools::PreviewPlayer::fed_by(std::move(rx)), t0 - std::chrono::milliseconds(100), 0};
    }
};

TEST(ReviewPump, TakesAFrameEvery80MsAndStopsAtTheEnd) {
    Playing p;
    // Nothing waiting: nothing happens.
    EXPECT_FALSE(review_tools::pump_review_playback(p.w, p.t0));
    ASSERT_TRUE(p.sender->send(media::player_message::Frame{1, {1}}));
    EXPECT_TRUE(review_tools::pump_review_playback(p.w, p.t0));
    // Frame numbers turn into time at twelve a second, rounded down: 1 × 1000 / 12 gives 83, and
    // frame 2 gives 166.
    EXPECT_EQ(p.w.view().position_ms, 83u);
    ASSERT_TRUE(p.sender->send(media::player_message::Frame{2, {2}}));
    // Refusing at 50 ms must leave the frame in the channel, because the next call takes that same
    // frame at exactly 80 ms.
    EXPECT_FALSE(review_tools::pump_review_playback(p.w, p.t0 + std::chrono::milliseconds(50)));
    EXPECT_TRUE(review_tools::pump_review_playback(p.w, p.t0 + std::chrono::milliseconds(80)));
    EXPECT_EQ(p.w.view().position_ms, 166u);
    EXPECT_EQ(p.w.view().frame, std::vector<std::uint8_t>{2});
    p.sender.reset();  // the decoder ended
    // True here means the view changed, though no frame arrived: playback was removed.
    EXPECT_TRUE(review_tools::pump_review_playback(p.w, p.t0 + std::chrono::seconds(1)));
    EXPECT_FALSE(p.w.view().playback);
    EXPECT_EQ(p.w.view().frame, std::vector<std::uint8_t>{2});  // the last frame stays
}

// The watchdog counts from the start and from each frame shown, and only
// while nothing waits: a frame that came meanwhile is taken however late
// the screen comes for it, and restarts the count.
TEST(ReviewPump, StopsAPreviewThatShowedNoFrameForItsLimit) {
    using std::chrono::milliseconds;
    Playing p;
    const auto limit = review_tools::preview_stall_limit;
    const auto started = p.t0;
    test_setup::review_fields(p.w).playback->stall_deadline = started + limit;  // as started at t0
    EXPECT_FALSE(review_tools::pump_review_playback(p.w, started + limit - milliseconds(1)));
    ASSERT_TRUE(p.w.view().playback);
    ASSERT_TRUE(p.sender->send(media::player_message::Frame{0, {7}}));
    // The deadline has been reached, yet the waiting frame wins; checking the deadline first would
    // stop a preview whose screen was merely slow.
    EXPECT_TRUE(review_tools::pump_review_playback(p.w, started + limit));
    ASSERT_TRUE(p.w.view().playback);
    const auto shown = started + limit;
    // The first deadline is long past by now, so this holds only if the shown frame moved it.
    EXPECT_FALSE(review_tools::pump_review_playback(p.w, shown + limit - milliseconds(1)));
    ASSERT_TRUE(p.w.view().playback);
    EXPECT_EQ(p.w.view().message, "");

    // The limit is inclusive: one millisecond earlier the preview still played.
    EXPECT_TRUE(review_tools::pump_review_playback(p.w, shown + limit));
    EXPECT_FALSE(p.w.view().playback);
    EXPECT_EQ(p.w.view().message, "The preview stopped responding.");
    // What the member needs to start it again stays.
    EXPECT_EQ(p.w.view().frame, std::vector<std::uint8_t>{7});
    EXPECT_TRUE(p.w.view().clip_media);
    EXPECT_TRUE(p.w.view().snapshot);
}

TEST(ReviewPump, AppliesTheDecodersErrors) {
    const auto error = [](std::uint32_t status) {
        api::ApiError e = api::api_error_from_message("Gone from the panel.");
        e.status = status;
        return e;
    };
    for (const std::uint32_t status : {401u, 403u, 404u, 410u, 428u, 503u}) {
        SCOPED_TRACE(status);
        // A fresh workspace for each status, since a lost session empties the one it hits.
        Playing p;
        // Holding the old flag keeps it readable after the workspace swaps in another, so both the
        // clearing and the swap can be checked.
        const auto old_flag = p.w.view().session_open;
        ASSERT_TRUE(p.sender->send(review_tools::ReviewFailure{error(status)}));
        EXPECT_TRUE(review_tools::pump_review_playback(p.w, p.t0));
        EXPECT_FALSE(p.w.view().playback);
        EXPECT_EQ(p.w.view().message, "Gone from the panel.");
        ASSERT_TRUE(p.w.view().media_error);
        EXPECT_EQ(p.w.view().media_error->status, status);
        // The other five statuses drop snapshot, media and draft and close the session; 503 ends
        // playback but keeps them all for another try.
        const bool lost = status != 503;
        EXPECT_EQ(!p.w.view().snapshot, lost);
        EXPECT_EQ(!p.w.view().clip_media, lost);
        EXPECT_EQ(!p.w.view().draft, lost);
        EXPECT_EQ(old_flag->load(), !lost);
        EXPECT_EQ(p.w.view().session_open != old_flag, lost);
    }
    Playing p;
    // A failure given as plain text carries no status, so it ends playback and shows its message
    // without costing the member the snapshot.
    ASSERT_TRUE(p.sender->send(review_tools::ReviewFailure{"The video decoder could not finish this recording."}));
    EXPECT_TRUE(review_tools::pump_review_playback(p.w, p.t0));
    EXPECT_FALSE(p.w.view().playback);
    EXPECT_EQ(p.w.view().message, "The video decoder could not finish this recording.");
    EXPECT_TRUE(p.w.view().snapshot);
}

}  // namespace
