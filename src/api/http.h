// The api module: the program's only HTTP client and the panel's companion
// API on top of it (sign-in, records, evidence, uploads, downloads, the
// update manifest). Every call blocks the thread that makes it; the shell
// runs them on workers.
//
// The panel is fixed at build time (endpoint.h): nothing read at run time
// changes the host or relaxes TLS. On Linux the transport is libcurl over
// OpenSSL; libcurl is opened on the first session (curl_library.h), so it
// and the libraries it needs are not loaded at start-up. On Windows it is
// WinHTTP, used synchronously with the same limits as the steps' time-outs.

#pragma once
// The program's only HTTP client: HTTPS requests to the panel's companion
// API. Every call blocks the worker thread that makes it; nothing here
// starts a thread or keeps anything between operations.
//
// One `HttpSession` serves one operation: opened, used for one or more
// requests in turn (a sign-in's polls, a clip upload's chunks), closed. A
// `PanelRequest` lives from `open_request` until its answer has been read
// (or its body streamed with `read_body`) and must end before its session.
// Redirects are never followed, cookies are never stored or sent, and no
// credentials are offered; bodies go out with an exact Content-Length.
//
// A request made by a job that is told to end (`platform::told_to_end`)
// stops at once, whatever it waits for, and fails with
// `transfer_stopped_text`; one not yet sent is never sent.
//
// Limits: connecting (name resolution, TCP and TLS) may take 18 s; after
// that a request fails when no byte moves for 20 s while sending or 45 s
// while waiting for or reading the answer. From the end of the request, the
// answer's head and a JSON body must arrive within the endpoint's
// `answer_time_limit` (2 minutes), else "The panel took too long to answer.
// Try again later."; a request body and a streamed media body have no
// limit on their total time, so a large upload or download is never cut.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "core/json.h"

namespace api {

// Body limits in use.
inline constexpr std::uint64_t json_body_limit = 2'097'152;
inline constexpr std::uint64_t update_body_limit = 65'536;
inline constexpr std::uint64_t media_error_body_limit = 16'384;

struct PanelResponse {
    // The whole answer body when the answer is JSON (within the limit);
    // otherwise empty, and the body waits on the request for `read_body`.
    std::string body;
    // What the Retry-After header asks for; nothing when absent or unreadable.
    std::optional<Wait> retry_after;
    std::uint32_t status = 0;
    // The media type is application/json (any case, parameters allowed).
    bool is_json = false;
};

namespace detail {
struct SessionState;
struct RequestState;
}  // namespace detail

class PanelRequest;

class HttpSession {
  public:
    HttpSession(HttpSession&&) noexcept;
    HttpSession& operator=(HttpSession&&) noexcept;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    ~HttpSession();

    const PanelEndpoint& endpoint() const;

  private:
    explicit HttpSession(std::unique_ptr<detail::SessionState> state);
    std::unique_ptr<detail::SessionState> m_state;

    friend ApiResult<HttpSession> open_http_session(const PanelEndpoint&);
    friend ApiResult<PanelRequest> open_request(HttpSession&, std::string_view, std::string_view);
};

class PanelRequest {
  public:
    PanelRequest(PanelRequest&&) noexcept;
    PanelRequest& operator=(PanelRequest&&) noexcept;
    PanelRequest(const PanelRequest&) = delete;
    PanelRequest& operator=(const PanelRequest&) = delete;
    // Abandons whatever is left of the exchange.
    ~PanelRequest();

  private:
    explicit PanelRequest(std::unique_ptr<detail::RequestState> state);
    std::unique_ptr<detail::RequestState> m_state;

    friend ApiResult<PanelRequest> open_request(HttpSession&, std::string_view, std::string_view);
    friend detail::RequestState& request_state(PanelRequest&);
};

// A session to the program's panel, or to `endpoint` (tests).
ApiResult<HttpSession> open_http_session();
ApiResult<HttpSession> open_http_session(const PanelEndpoint& endpoint);

// `verb` is "GET", "POST", "PUT" or "DELETE"; `path` is relative to the API
// prefix and may carry a query. The session must outlive the request.
ApiResult<PanelRequest> open_request(HttpSession& session, std::string_view verb, std::string_view path);

// Adds one request header line ("Idempotency-Key", "Range", ...). Call
// before `send_request`.
ApiResult<void> add_request_header(PanelRequest& request, std::string_view name, std::string_view value);
// "Range: bytes={first}-{last}" and "Accept-Encoding: identity".
ApiResult<void> set_range_headers(PanelRequest& request, std::uint64_t first, std::uint64_t last);

// Sends the request line and headers: "Accept: application/json", the
// bearer token when given, the content type when given, and a
// Content-Length of `body_length` for a request that has a body.
ApiResult<void> send_request(PanelRequest& request, std::optional<std::string_view> access_token,
                             std::optional<std::string_view> content_type, std::uint64_t body_length);
// Sends the next part of the body; may be called several times until
// `body_length` bytes have gone. An empty part sends nothing.
ApiResult<void> write_request_body(PanelRequest& request, std::span<const std::uint8_t> bytes);
ApiResult<void> write_request_body(PanelRequest& request, std::string_view bytes);

// Waits for the answer. A JSON body is read whole: beyond `body_limit`
// bytes a 2xx answer fails with "The panel response exceeded the supported
// size." while any other status is reported with an empty body.
ApiResult<PanelResponse> receive_response(PanelRequest& request, std::uint64_t body_limit);

// The first value of an answer header (name in any case), or nothing when
// it is absent or longer than 255 UTF-16 units.
std::optional<std::string> query_header(PanelRequest& request, std::string_view name);

// Streams a non-JSON answer body after `receive_response`: fills the front
// of `buffer` and returns how many bytes it holds; 0 means the body ended.
ApiResult<std::size_t> read_body(PanelRequest& request, std::span<std::uint8_t> buffer);

// One whole request on an open session: body limit 2,097,152 bytes, and
// "Content-Type: application/json" only when a body is given.
ApiResult<PanelResponse> request_json(HttpSession& session, std::string_view verb, std::string_view path,
                                      std::optional<std::string_view> access_token,
                                      std::optional<std::string_view> body);
// POST of `value` written as compact JSON.
ApiResult<PanelResponse> post_json(HttpSession& session, std::string_view path,
                                   std::optional<std::string_view> access_token, const core::Json& value);

// Nobody reads it: the job that made the request is ending.
inline constexpr std::string_view transfer_stopped_text = "The request was stopped.";
inline constexpr std::string_view non_json_response_text = "The panel returned a non-JSON response.";
inline constexpr std::string_view unexpected_response_text = "The panel returned an unexpected response.";

// The typed reader of any JSON answer: `check_status` with `accepted`,
// then "The panel returned a non-JSON response." or "The panel returned an
// unexpected response." when the body is not JSON text.
ApiResult<core::Json> parse_json_response(const PanelResponse& response, std::initializer_list<std::uint32_t> accepted,
                                          const PanelEndpoint& endpoint = PanelEndpoint::built_in());

}  // namespace api
