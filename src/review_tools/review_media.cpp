#include "review_tools/review_media.h"

#include <utility>

namespace review_tools {

api::ApiResult<api::MediaRange> read_media_range(const MediaReaderContext& context, std::uint64_t first,
                                                 std::uint64_t last) {
    return api::read_private_media_range(context.endpoint, context.access_token, context.kind, context.record_number,
                                         context.clip_id, first, last);
}

api::ApiResult<api::MediaRange> read_media_range_once(MediaReaderContext context, std::uint64_t first,
                                                      std::uint64_t last) {
    return read_media_range(context, first, last);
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
    if (!session_open || !session_open->load()) return ReviewFailure{std::string("Review closed.")};
    auto first = read_media_range(context, 0, 0);
    if (!first.ok()) return ReviewFailure{first.take_error()};
    return std::make_shared<ReviewMedia>(std::move(context), first->total, session_open);
}

}  // namespace review_tools
