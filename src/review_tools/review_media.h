#pragma once
// One private recording of a training record, read in byte ranges through
// the panel client and only while the review stays open. Never downloaded
// whole: the relay and the frame decoders read from it as FFmpeg asks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "api/media_range.h"
#include "api/sign_in.h"
#include "core/result.h"

namespace api {
class HttpSession;
}  // namespace api

namespace review_tools {

// True while the media of one review session may be read. The workspace
// clears it for good (closing, another recording, lost access) and gives
// new media a new flag; readers only ever read it.
using SessionFlag = std::shared_ptr<std::atomic<bool>>;
inline SessionFlag new_session_flag() { return std::make_shared<std::atomic<bool>>(true); }

// A finished sentence of our own, or the panel's error as the client made it.
using ReviewFailure = std::variant<std::string, api::ApiError>;

// What a range read needs; copied once when the media opens, never changed.
struct MediaReaderContext {
    api::PanelEndpoint endpoint;
    std::string access_token;  // never logged or shown
    std::string kind;          // "CADET_TRAINING", "NCO_TRAINING" or "CO_TRAINING"
    std::uint64_t record_number = 0;
    std::string clip_id;
};

// Bytes `first` to min(last, total - 1) with the total the panel reported,
// or the panel client's error. May run on several threads at once.
api::ApiResult<api::MediaRange> read_media_range(const MediaReaderContext& context, std::uint64_t first,
                                                 std::uint64_t last);

// Reads one range of a recording held elsewhere than the panel (tests, the
// benchmark): same contract as `read_media_range`.
using RangeReader = std::function<api::ApiResult<api::MediaRange>(std::uint64_t first, std::uint64_t last)>;

class ReviewMedia {
  public:
    ReviewMedia(MediaReaderContext context, std::uint64_t total, SessionFlag alive)
        : m_context(std::move(context)), m_total(total), m_alive(std::move(alive)) {}
    ReviewMedia(RangeReader reader, std::uint64_t total, SessionFlag alive)
        : m_reader(std::move(reader)), m_total(total), m_alive(std::move(alive)) {}

    const MediaReaderContext& context() const { return m_context; }
    // Fixed when the media opened: a later read reporting another total
    // means the recording changed.
    std::uint64_t total() const { return m_total; }
    const SessionFlag& alive_flag() const { return m_alive; }
    bool alive() const { return m_alive && m_alive->load(); }

    api::ApiResult<api::MediaRange> read_range(std::uint64_t first, std::uint64_t last) const {
        if (m_reader) return m_reader(first, last);
        return read_media_range(m_context, first, last);
    }
    // Held elsewhere than the panel: reads go through the reader given.
    bool has_own_reader() const { return static_cast<bool>(m_reader); }

  private:
    RangeReader m_reader;
    MediaReaderContext m_context;
    std::uint64_t m_total = 0;
    SessionFlag m_alive;
};

// Reads ranges of one recording one after another over one connection to
// the panel, kept open between reads (one TLS handshake, not one a chunk).
// One per relay connection; never shared between threads.
class MediaRangeSession {
  public:
    explicit MediaRangeSession(std::shared_ptr<ReviewMedia> media);
    MediaRangeSession(MediaRangeSession&&) noexcept;
    MediaRangeSession& operator=(MediaRangeSession&&) noexcept;
    ~MediaRangeSession();

    api::ApiResult<api::MediaRange> read_range(std::uint64_t first, std::uint64_t last);

  private:
    std::shared_ptr<ReviewMedia> m_media;
    std::unique_ptr<api::HttpSession> m_http;
};

// Opens a recording by reading its first byte, which also tells its total
// size. "Review closed." when the flag is already cleared (nothing is
// sent); the panel's error of that first read unchanged.
core::Result<std::shared_ptr<ReviewMedia>, ReviewFailure> open_review_media(const api::Session& session,
                                                                            std::string_view kind,
                                                                            std::uint64_t record_number,
                                                                            std::string_view clip_id,
                                                                            const SessionFlag& session_open);
core::Result<std::shared_ptr<ReviewMedia>, ReviewFailure> open_review_media(
    const api::PanelEndpoint& endpoint, std::string_view access_token, std::string_view kind,
    std::uint64_t record_number, std::string_view clip_id, const SessionFlag& session_open);

}  // namespace review_tools
