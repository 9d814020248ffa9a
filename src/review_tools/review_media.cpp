/*
 * Opens private recordings and reads byte ranges of them from the panel, either with one
 * independent call per range or through a MediaRangeSession that holds its connection between
 * reads. open_review_media makes the first read to learn the size, then puts the context, the size
 * and the session flag into the ReviewMedia that later reads share.
 */
#include "review_tools/review_media.h"

#include <utility>

#include "api/http.h"

namespace review_tools {

api::ApiResult<api::MediaRange> read_media_range(const MediaReaderContext& context, std::uint64_t first,
                                                 std::uint64_t last) {
    return api::read_private_media_range(context.endpoint, context.access_token, context.kind, context.record_number,
                                         context.clip_id, first, last);
}

MediaRangeSession::MediaRangeSession(std::shared_ptr<ReviewMedia> media) : m_media(std::move(media)) {}
// The moves and the destructor are defaulted here because the header only forward-declares
// HttpSession, and unique_ptr needs the complete type to destroy it.
MediaRangeSession::MediaRangeSession(MediaRangeSession&&) noexcept = default;
MediaRangeSession& MediaRangeSession::operator=(MediaRangeSession&&) noexcept = default;
MediaRangeSession::~MediaRangeSession() = default;

api::ApiResult<api::MediaRange> MediaRangeSession::read_range(std::uint64_t first, std::uint64_t last) {
    // A recording with its own reader never opens a panel connection.
    if (m_media->has_own_reader()) return m_media->read_range(first, last);
    const MediaReaderContext& context = m_media->context();
    // Connects on the first read, and again on the first read after a failure; a failed connect
    // leaves this empty, so the next call tries afresh.
    if (!m_http) {
        auto opened = api::open_http_session(context.endpoint);
        if (!opened.ok()) return opened.take_error();
        m_http = std::make_unique<api::HttpSession>(std::move(opened).value());
    }
    auto range = api::read_private_media_range(*m_http, context.access_token, context.kind, context.record_number,
                                               context.clip_id, first, last);
    // After a failure the connection may be in any state: the next read
    // starts on a fresh one.
    if (!range.ok()) m_http.reset();
    return range;
}

core::Result<std::shared_ptr<ReviewMedia>, ReviewFailure> open_review_media(const api::Session& session,
                                                                            std::string_view kind,
                                                                            std::uint64_t record_number,
                                                                            std::string_view clip_id,
                                                                            const SessionFlag& session_open) {
    return open_review_media(api::PanelEndpoint::built_in(), session.access_token, kind, record_number, clip_id,
                             session_open);
}

core::Result<std::shared_ptr<ReviewMedia>, ReviewFailure> open_review_media(
    const api::PanelEndpoint& endpoint, std::string_view access_token, std::string_view kind,
    std::uint64_t record_number, std::string_view clip_id, const SessionFlag& session_open) {
    MediaReaderContext context{endpoint, std::string(access_token), std::string(kind), record_number,
                               std::string(clip_id)};
    // A null flag counts as closed.
    if (!session_open || !session_open->load()) return ReviewFailure{std::string("Review closed.")};
    // Both ends are inclusive, so 0 to 0 is one byte. For a recording of 5,000,000 bytes it brings
    // back byte 0 and the total 5,000,000.
    auto first = read_media_range(context, 0, 0);
    if (!first.ok()) return ReviewFailure{first.take_error()};
    // The context is moved only now, after the read above has used it. The flag is shared, not
    // copied by value, so clearing it later also makes this media report itself as no longer
    // alive.
    return std::make_shared<ReviewMedia>(std::move(context), first->total, session_open);
}

}  // namespace review_tools
