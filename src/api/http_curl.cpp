#include "api/http.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "api/curl_library.h"
#include "api/http_response.h"
#include "api/http_text.h"
#include "api/origin.h"
#include "api/status_message.h"
#include "core/text.h"
#include "core/time.h"
#include "platform/thread.h"

namespace api {
namespace detail {

using Clock = std::chrono::steady_clock;

// Name resolution (8 s) and connecting (10 s) are one phase for libcurl.
constexpr long connect_timeout_ms = 18'000;
// How long no byte may move before a request is given up.
constexpr Clock::duration send_stall_limit = std::chrono::seconds(20);
constexpr Clock::duration receive_stall_limit = std::chrono::seconds(45);
// libcurl's own upload buffer size, and the one large bodies get.
constexpr std::uint64_t default_upload_buffer = 65'536;
constexpr std::uint64_t large_upload_buffer = 524'288;
// A non-JSON body waiting for `read_body` is buffered up to this much
// before the transfer is paused.
constexpr std::size_t hold_limit = 256 * 1024;
// A header value longer than this many UTF-16 units reads as absent.
constexpr std::size_t header_value_limit = 255;

struct SessionState {
    PanelEndpoint endpoint;
    std::string origin;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool request_open = false;

    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;
    ~SessionState() {
        assert(!request_open && "a request outlived its session");
        if (easy != nullptr) curl().easy_cleanup(easy);
        if (multi != nullptr) curl().multi_cleanup(multi);
    }
};

enum class BodyMode { Hold, Json };

struct RequestState {
    SessionState* session = nullptr;
    std::string verb;
    std::string url;
    std::vector<std::string> extra_headers;
    curl_slist* header_list = nullptr;
    bool sent = false;
    bool added = false;

    // Sending.
    std::uint64_t body_length = 0;
    std::uint64_t body_written = 0;
    const std::uint8_t* pending = nullptr;
    std::size_t pending_size = 0;
    bool send_paused = false;
    bool wants_body = false;

    // Receiving.
    std::vector<std::string> header_lines;  // of the final answer
    bool headers_done = false;
    bool answered = false;  // `receive_response` has returned the answer
    std::uint32_t status = 0;
    std::string received;
    BodyMode mode = BodyMode::Hold;
    std::uint64_t json_limit = 0;
    bool overflow = false;
    bool receive_paused = false;

    // Outcome.
    bool finished = false;
    bool timed_out = false;
    bool past_deadline = false;  // the answer outlasted `answer_time_limit`
    bool stopped = false;        // the job making it was told to end
    CURLcode result = CURLE_OK;
    char error_text[CURL_ERROR_SIZE] = {};

    Clock::time_point last_progress = Clock::now();
    curl_off_t last_up = 0;
    curl_off_t last_down = 0;

    RequestState() = default;
    RequestState(const RequestState&) = delete;
    RequestState& operator=(const RequestState&) = delete;
    ~RequestState() {
        if (added) curl().multi_remove_handle(session->multi, session->easy);
        if (header_list != nullptr) curl().slist_free_all(header_list);
        if (session != nullptr) session->request_open = false;
    }

    CURL* easy() const { return session->easy; }
};

namespace {

std::string cause_of(const RequestState& state) {
    if (state.timed_out) return curl().easy_strerror(CURLE_OPERATION_TIMEDOUT);
    if (state.error_text[0] != '\0') return state.error_text;
    return curl().easy_strerror(state.result);
}

ApiError transfer_error(const RequestState& state) {
    if (state.stopped) return api_error_from_message(std::string(transfer_stopped_text));
    if (state.past_deadline) return api_error_from_message("The panel took too long to answer. Try again later.");
    // The panel closed the connection while the body was going out, or
    // before answering a body sent on a kept connection (the library would
    // resend it on a new one, but a streamed body cannot be rewound). Its own
    // words for that ("necessary data rewind wasn't possible") tell the
    // member nothing.
    if ((state.result == CURLE_SEND_ERROR && state.body_written < state.body_length) ||
        state.result == CURLE_SEND_FAIL_REWIND) {
        return api_error_from_message("The connection closed while sending data.");
    }
    return network_error(cause_of(state));
}

// The certificates a session trusts: the system's CAs, plus the endpoint's
// extra CA when it has one. Built once per process and shared by every
// connection; loading the system bundle for each session would cost more
// than the request itself.
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

X509_STORE* trust_store(const std::string& extra_ca_pem) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<X509_STORE, StoreFree>> stores;
    std::lock_guard lock(mutex);
    if (const auto found = stores.find(extra_ca_pem); found != stores.end()) return found->second.get();

    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    // libcurl's own defaults name the system bundle and folder.
    if (CURL* probe = curl().easy_init()) {
        char* file = nullptr;
        char* folder = nullptr;
        if (curl().easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file != nullptr) {
            X509_STORE_load_file(store, file);
        }
        if (curl().easy_getinfo(probe, CURLINFO_CAPATH, &folder) == CURLE_OK && folder != nullptr) {
            X509_STORE_load_path(store, folder);
        }
        curl().easy_cleanup(probe);
    }
    if (!extra_ca_pem.empty()) {
        BIO* bio = BIO_new_mem_buf(extra_ca_pem.data(), static_cast<int>(extra_ca_pem.size()));
        int added = 0;
        while (X509* cert = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) {
            if (X509_STORE_add_cert(store, cert) == 1) ++added;
            X509_free(cert);
        }
        BIO_free(bio);
        if (added == 0) {
            X509_STORE_free(store);
            store = nullptr;
        }
    }
    ERR_clear_error();  // the end of a PEM text and missing files leave errors behind
    stores.emplace(extra_ca_pem, std::unique_ptr<X509_STORE, StoreFree>(store));
    return store;
}

CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
    X509_STORE* store = trust_store(*static_cast<const std::string*>(user));
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
    return CURLE_OK;
}

void mark_progress(RequestState& state) { state.last_progress = Clock::now(); }

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<RequestState*>(user);
    const size_t total = size * count;
    mark_progress(state);
    std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // A new answer (after an interim 1xx one, too) starts afresh.
        state.header_lines.clear();
        state.headers_done = false;
        const auto blank = line.find(' ');
        state.status = 0;
        if (blank != std::string_view::npos) {
            for (std::size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                state.status = state.status * 10 + static_cast<std::uint32_t>(line[i] - '0');
            }
        }
        return total;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
        if (state.status >= 200) state.headers_done = true;
        return total;
    }
    if (!state.headers_done) state.header_lines.emplace_back(line);
    return total;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<RequestState*>(user);
    const size_t total = size * count;
    mark_progress(state);
    if (state.mode == BodyMode::Json) {
        if (state.received.size() + total > state.json_limit) {
            state.overflow = true;
            return 0;  // stops the transfer; nothing more is read
        }
    } else if (state.received.size() >= hold_limit) {
        state.receive_paused = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl hands the same bytes again later
    }
    state.received.append(data, total);
    return total;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto& state = *static_cast<RequestState*>(user);
    if (state.pending_size == 0) {
        state.wants_body = true;
        state.send_paused = true;
        return CURL_READFUNC_PAUSE;
    }
    const size_t n = std::min(size * count, state.pending_size);
    std::memcpy(buffer, state.pending, n);
    state.pending += n;
    state.pending_size -= n;
    state.body_written += n;
    mark_progress(state);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& state = *static_cast<RequestState*>(user);
    if (down != state.last_down || up != state.last_up) {
        state.last_down = down;
        state.last_up = up;
        mark_progress(state);
    }
    return 0;
}

void collect_finished(RequestState& state) {
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(state.session->multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == state.easy()) {
            state.finished = true;
            state.result = message->data.result;
        }
    }
}

void abandon(RequestState& state) {
    curl().multi_remove_handle(state.session->multi, state.easy());
    state.added = false;
    state.finished = true;
    state.timed_out = true;
    state.result = CURLE_OPERATION_TIMEDOUT;
}

// The job making the request was told to end: the transfer is dropped with
// its connection, whatever it waited for.
void abandon_stopped(RequestState& state) {
    if (state.added) curl().multi_remove_handle(state.session->multi, state.easy());
    state.added = false;
    state.finished = true;
    state.stopped = true;
    state.result = CURLE_ABORTED_BY_CALLBACK;
}

// Runs the transfer until `done()` holds or it finishes, fails, stalls,
// reaches the deadline or its job is told to end.
template <class Done>
ApiResult<void> drive(RequestState& state, Done done, Clock::duration stall_limit,
                      Clock::time_point deadline = Clock::time_point::max()) {
    CURLM* multi = state.session->multi;
    state.last_progress = Clock::now();
    const std::stop_token told = platform::job_stop_token();
    // Wakes the wait below at once when the job is told to end (libcurl
    // lets any thread wake it).
    const std::stop_callback wake(told, [multi] { curl().multi_wakeup(multi); });
    while (!done() && !state.finished) {
        if (told.stop_requested()) {
            abandon_stopped(state);
            break;
        }
        int running = 0;
        CURLMcode code = curl().multi_perform(multi, &running);
        if (code != CURLM_OK) return network_error(curl().multi_strerror(code));
        collect_finished(state);
        if (done() || state.finished) break;
        const auto now = Clock::now();
        if (now - state.last_progress > stall_limit) {
            abandon(state);
            break;
        }
        if (now >= deadline) {
            abandon(state);
            state.past_deadline = true;
            break;
        }
        const auto until_deadline = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const int wait_ms = static_cast<int>(std::min<decltype(until_deadline)>(200, until_deadline));
        code = curl().multi_poll(multi, nullptr, 0, wait_ms, nullptr);
        if (code != CURLM_OK) return network_error(curl().multi_strerror(code));
    }
    return {};
}

void resume_sending(RequestState& state) {
    if (!state.send_paused) return;
    state.send_paused = false;
    curl().easy_pause(state.easy(), state.receive_paused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
}

void resume_receiving(RequestState& state) {
    if (!state.receive_paused) return;
    state.receive_paused = false;
    curl().easy_pause(state.easy(), state.send_paused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
}

std::optional<std::string> header_value(const RequestState& state, std::string_view name) {
    if (!state.headers_done) return std::nullopt;
    for (const auto& line : state.header_lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || !ascii_iequals(std::string_view(line).substr(0, colon), name)) continue;
        const std::string_view raw = trim_ows(std::string_view(line).substr(colon + 1));
        std::string value;
        std::size_t utf16_units = 0;
        for (std::size_t pos = 0; pos < raw.size();) {
            const char32_t c = core::next_char(raw, pos);
            utf16_units += c > 0xFFFF ? 2 : 1;
            core::append_utf8(value, c);
        }
        if (utf16_units > header_value_limit) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

}  // namespace detail

using detail::curl;
using detail::RequestState;
using detail::SessionState;

// --- handles ---------------------------------------------------------------

HttpSession::HttpSession(std::unique_ptr<SessionState> state) : m_state(std::move(state)) {}
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;
HttpSession::~HttpSession() = default;
const PanelEndpoint& HttpSession::endpoint() const { return m_state->endpoint; }

PanelRequest::PanelRequest(std::unique_ptr<RequestState> state) : m_state(std::move(state)) {}
PanelRequest::PanelRequest(PanelRequest&&) noexcept = default;
PanelRequest& PanelRequest::operator=(PanelRequest&&) noexcept = default;
PanelRequest::~PanelRequest() = default;

detail::RequestState& request_state(PanelRequest& request) { return *request.m_state; }

// --- sessions and requests ----------------------------------------------------

ApiResult<HttpSession> open_http_session(const PanelEndpoint& endpoint) {
    if (!detail::load_curl()) return network_error(detail::curl_load_error());
    auto origin = detail::serialize_origin(endpoint.origin);
    if (!origin) return api_error_from_message("Invalid panel URL.");
    auto state = std::make_unique<SessionState>();
    state->endpoint = endpoint;
    state->origin = std::move(*origin);
    state->multi = curl().multi_init();
    state->easy = curl().easy_init();
    if (state->multi == nullptr || state->easy == nullptr) {
        return network_error(curl().easy_strerror(CURLE_FAILED_INIT));
    }
    return HttpSession(std::move(state));
}

ApiResult<PanelRequest> open_request(HttpSession& session, std::string_view verb, std::string_view path) {
    SessionState& owner = *session.m_state;
    assert(!owner.request_open && "one request at a time on a session");
    if (owner.request_open) return network_error("another request is still open on this session");
    if (!detail::is_header_text(verb) || !detail::is_header_text(path) || verb.empty()) {
        return network_error(curl().easy_strerror(CURLE_URL_MALFORMAT));
    }

    auto state = std::make_unique<RequestState>();
    state->session = &owner;
    owner.request_open = true;
    state->verb = std::string(verb);
    state->url = owner.origin + api_prefix + std::string(path);

    CURL* easy = owner.easy;
    // Keeps the session's connections, forgets the last request's options.
    curl().easy_reset(easy);
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl().easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, state->error_text);
    set(CURLOPT_URL, state->url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, user_agent);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    set(CURLOPT_CONNECTTIMEOUT_MS, detail::connect_timeout_ms);
    set(CURLOPT_HEADERFUNCTION, detail::on_header);
    set(CURLOPT_HEADERDATA, state.get());
    set(CURLOPT_WRITEFUNCTION, detail::on_write);
    set(CURLOPT_WRITEDATA, state.get());
    set(CURLOPT_READFUNCTION, detail::on_read);
    set(CURLOPT_READDATA, state.get());
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, detail::on_progress);
    set(CURLOPT_XFERINFODATA, state.get());
    // Verification uses the shared store set by `use_trust_store`, so
    // libcurl need not load the system bundle for every connection.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, detail::use_trust_store);
    set(CURLOPT_SSL_CTX_DATA, &owner.endpoint.extra_ca_pem);
    if (code != CURLE_OK) return network_error(curl().easy_strerror(code));
    return PanelRequest(std::move(state));
}

ApiResult<void> add_request_header(PanelRequest& request, std::string_view name, std::string_view value) {
    RequestState& state = request_state(request);
    assert(!state.sent && "headers go before send_request");
    if (name.empty() || name.find(':') != std::string_view::npos || !detail::is_header_text(name) ||
        !detail::is_header_text(value)) {
        return network_error("invalid request header");
    }
    state.extra_headers.push_back(std::string(name) + ": " + std::string(value));
    return {};
}

ApiResult<void> send_request(PanelRequest& request, std::optional<std::string_view> access_token,
                             std::optional<std::string_view> content_type, std::uint64_t body_length) {
    RequestState& state = request_state(request);
    assert(!state.sent);
    if ((access_token && !detail::is_header_text(*access_token)) ||
        (content_type && !detail::is_header_text(*content_type))) {
        return network_error("invalid request header");
    }
    std::vector<std::string> lines{"Accept: application/json"};
    if (access_token) lines.push_back("Authorization: Bearer " + std::string(*access_token));
    // "Content-Type:" with no value keeps libcurl from adding one of its own.
    lines.push_back(content_type ? "Content-Type: " + std::string(*content_type) : "Content-Type:");
    lines.push_back("Expect:");
    lines.insert(lines.end(), state.extra_headers.begin(), state.extra_headers.end());
    for (const auto& line : lines) {
        curl_slist* next = curl().slist_append(state.header_list, line.c_str());
        if (next == nullptr) return network_error(curl().easy_strerror(CURLE_OUT_OF_MEMORY));
        state.header_list = next;
    }

    CURL* easy = state.easy();
    CURLcode code = curl().easy_setopt(easy, CURLOPT_HTTPHEADER, state.header_list);
    const bool has_body = body_length > 0 || state.verb == "POST" || state.verb == "PUT";
    if (code == CURLE_OK && has_body) {
        // An upload with a known size: an exact Content-Length, never chunked.
        code = curl().easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        if (code == CURLE_OK) {
            code = curl().easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body_length));
        }
        // libcurl's default upload buffer is 64 KiB, a pass of its loop and
        // a read callback each; an evidence chunk is a whole megabyte.
        if (code == CURLE_OK && body_length > detail::default_upload_buffer) {
            const auto buffer = std::min<std::uint64_t>(body_length, detail::large_upload_buffer);
            code = curl().easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(buffer));
        }
    }
    if (code == CURLE_OK && state.verb != "GET")
        code = curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, state.verb.c_str());
    if (code != CURLE_OK) return network_error(curl().easy_strerror(code));

    state.body_length = body_length;
    state.sent = true;
    if (platform::told_to_end()) {
        // Nothing goes out for a job that is to end.
        detail::abandon_stopped(state);
        return detail::transfer_error(state);
    }
    if (const auto host = detail::reserved_invalid_host(state.session->origin)) {
        // The answer the resolver would give, without asking it: the default
        // build's placeholder host would otherwise cost a look-up on every
        // start, and a slow resolver holds the worker for seconds.
        state.finished = true;
        state.result = CURLE_COULDNT_RESOLVE_HOST;
        const std::string text = "Could not resolve host: " + std::string(*host);
        std::snprintf(state.error_text, sizeof state.error_text, "%s", text.c_str());
        // Where libcurl would report it: with the body, or with the answer.
        if (body_length == 0) return {};
        return detail::transfer_error(state);
    }
    const CURLMcode added = curl().multi_add_handle(state.session->multi, easy);
    if (added != CURLM_OK) return network_error(curl().multi_strerror(added));
    state.added = true;
    if (body_length == 0) return {};

    // Connect and send the headers; stop when libcurl asks for the body.
    TRY(detail::drive(
        state, [&] { return state.wants_body || state.headers_done; }, detail::send_stall_limit));
    if (state.finished && !state.headers_done) return detail::transfer_error(state);
    return {};
}

ApiResult<void> write_request_body(PanelRequest& request, std::span<const std::uint8_t> bytes) {
    RequestState& state = request_state(request);
    assert(state.sent && "write_request_body follows send_request");
    if (bytes.empty()) return {};
    assert(state.body_written + bytes.size() <= state.body_length && "more body than announced");
    if (state.body_written + bytes.size() > state.body_length) return network_error("more body than announced");
    // The panel answered before taking the whole body: its answer counts.
    if (state.headers_done) return {};
    if (state.finished) return detail::transfer_error(state);

    state.pending = bytes.data();
    state.pending_size = bytes.size();
    state.wants_body = false;
    detail::resume_sending(state);
    TRY(detail::drive(
        state, [&] { return state.pending_size == 0 || state.headers_done; }, detail::send_stall_limit));
    state.pending = nullptr;
    state.pending_size = 0;
    if (state.finished && !state.headers_done) return detail::transfer_error(state);
    return {};
}

ApiResult<PanelResponse> receive_response(PanelRequest& request, std::uint64_t body_limit) {
    RequestState& state = request_state(request);
    // The body must be complete, unless the panel answered before taking it all.
    assert(state.sent && (state.headers_done || state.body_written == state.body_length));
    if (!state.sent || (!state.headers_done && state.body_written != state.body_length)) {
        return network_error("the request body is incomplete");
    }

    // The answer's head and a JSON body come within one overall limit; a
    // media body is streamed afterwards by `read_body` with stall limits only.
    const auto deadline = detail::Clock::now() + state.session->endpoint.answer_time_limit;
    TRY(detail::drive(
        state, [&] { return state.headers_done; }, detail::receive_stall_limit, deadline));
    if (!state.headers_done) return detail::transfer_error(state);

    PanelResponse response =
        detail::response_head(state.status, [&](std::string_view name) { return detail::header_value(state, name); });
    state.answered = true;
    if (!response.is_json) return response;

    state.mode = detail::BodyMode::Json;
    state.json_limit = body_limit;
    if (state.received.size() > body_limit) state.overflow = true;
    if (!state.overflow) {
        detail::resume_receiving(state);
        TRY(detail::drive(
            state, [&] { return state.overflow; }, detail::receive_stall_limit, deadline));
    }
    const detail::JsonBodyEnd end = state.overflow                                ? detail::JsonBodyEnd::OverLimit
                                    : state.result != CURLE_OK || state.timed_out ? detail::JsonBodyEnd::Broken
                                                                                  : detail::JsonBodyEnd::Whole;
    std::string body = std::exchange(state.received, {});
    return detail::with_json_body(std::move(response), std::move(body), end,
                                  [&] { return detail::transfer_error(state); });
}

std::optional<std::string> query_header(PanelRequest& request, std::string_view name) {
    return detail::header_value(request_state(request), name);
}

ApiResult<std::size_t> read_body(PanelRequest& request, std::span<std::uint8_t> buffer) {
    RequestState& state = request_state(request);
    assert(state.answered && state.mode == detail::BodyMode::Hold);
    if (buffer.empty()) return std::size_t{0};
    if (state.received.empty() && !state.finished) {
        detail::resume_receiving(state);
        TRY(detail::drive(
            state, [&] { return !state.received.empty(); }, detail::receive_stall_limit));
    }
    if (state.received.empty()) {
        if (state.finished && (state.result != CURLE_OK || state.timed_out)) return detail::transfer_error(state);
        return std::size_t{0};
    }
    const std::size_t n = std::min(buffer.size(), state.received.size());
    std::memcpy(buffer.data(), state.received.data(), n);
    state.received.erase(0, n);
    return n;
}

}  // namespace api
