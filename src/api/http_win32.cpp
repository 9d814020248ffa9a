// The Windows build's transport until the WinHTTP client lands: every
// session is refused with a clear cause, so what is built above it (the
// workflow, the upload and review logic) links and reports the failure as
// any network failure.
#include "api/http.h"

namespace api {
namespace detail {

struct SessionState {
    PanelEndpoint endpoint;
};
struct RequestState {};

}  // namespace detail

namespace {

ApiError not_built() { return network_error("this Windows build has no panel client yet"); }

}  // namespace

HttpSession::HttpSession(std::unique_ptr<detail::SessionState> state) : m_state(std::move(state)) {}
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;
HttpSession::~HttpSession() = default;
const PanelEndpoint& HttpSession::endpoint() const { return m_state->endpoint; }

PanelRequest::PanelRequest(std::unique_ptr<detail::RequestState> state) : m_state(std::move(state)) {}
PanelRequest::PanelRequest(PanelRequest&&) noexcept = default;
PanelRequest& PanelRequest::operator=(PanelRequest&&) noexcept = default;
PanelRequest::~PanelRequest() = default;

ApiResult<HttpSession> open_http_session(const PanelEndpoint&) { return not_built(); }
ApiResult<PanelRequest> open_request(HttpSession&, std::string_view, std::string_view) { return not_built(); }
ApiResult<void> add_request_header(PanelRequest&, std::string_view, std::string_view) { return not_built(); }
ApiResult<void> send_request(PanelRequest&, std::optional<std::string_view>, std::optional<std::string_view>,
                             std::uint64_t) {
    return not_built();
}
ApiResult<void> write_request_body(PanelRequest&, std::span<const std::uint8_t>) { return not_built(); }
ApiResult<PanelResponse> receive_response(PanelRequest&, std::uint64_t) { return not_built(); }
std::optional<std::string> query_header(PanelRequest&, std::string_view) { return std::nullopt; }
ApiResult<std::size_t> read_body(PanelRequest&, std::span<std::uint8_t>) { return not_built(); }

}  // namespace api
