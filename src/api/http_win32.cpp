// The transport on Windows: WinHTTP in its asynchronous mode, each step
// waited for on the calling thread. A wait that the calling job is told to
// end (`platform::told_to_end`) stops waiting at once and closes the
// request, which cancels the step; WinHTTP may still finish it on a thread
// of its own, so what it writes into or reads from belongs to an
// `Exchange` that lives until WinHTTP has let go of the request too. (Used
// synchronously, a step cannot be stopped: under Wine closing the handle
// from another thread leaves the read waiting for its time-out.)
#include "api/http.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stop_token>
#include <vector>

#include <fmt/format.h>

#include "api/header_values.h"
#include "api/http_response.h"
#include "api/http_text.h"
#include "api/origin.h"
#include "api/status_message.h"
#include "core/time.h"
#include "platform/thread.h"
#include "platform/windows_text.h"

namespace api {
namespace detail {

using Clock = std::chrono::steady_clock;

// Each a stall limit: how long one step (resolving, connecting, a send, a
// receive) may go without progress; none bounds a whole large transfer.
constexpr int resolve_timeout_ms = 8'000;
constexpr int connect_timeout_ms = 10'000;
constexpr int send_timeout_ms = 20'000;
constexpr int receive_timeout_ms = 45'000;
constexpr DWORD json_read_block = 8'192;
// The most one read or write hands WinHTTP at a time (it goes through a
// buffer of the exchange's own).
constexpr std::size_t write_block = 1 << 20;
// 255 UTF-16 units and the terminating zero.
constexpr DWORD header_buffer_bytes = 512;

// UTF-16 at WinHTTP's edge; unpaired surrogates read back as U+FFFD.
std::wstring wide(std::string_view text) { return platform::wide_from_utf8(text); }
std::string narrow(std::wstring_view text) { return platform::utf8_from_wide(text); }

ApiError windows_error(DWORD code) {
    const std::uint32_t hresult = code == 0 ? 0 : ((code & 0xFFFFu) | 0x80070000u);
    return api_error_from_message(fmt::format("Could not reach the Ostrel panel (Windows error 0x{:08X}).", hresult));
}

ApiError last_windows_error() { return windows_error(GetLastError()); }

struct Internet {
    HINTERNET handle = nullptr;
    Internet() = default;
    explicit Internet(HINTERNET h) : handle(h) {}
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    ~Internet() { close(); }
    void close() {
        if (handle != nullptr) WinHttpCloseHandle(handle);
        handle = nullptr;
    }
};

// The development panel's CA, trusted through a chain check of our own:
// a chain engine whose only root is that CA.
struct ExtraTrust {
    HCERTSTORE roots = nullptr;
    HCERTCHAINENGINE engine = nullptr;
    ExtraTrust() = default;
    ExtraTrust(const ExtraTrust&) = delete;
    ExtraTrust& operator=(const ExtraTrust&) = delete;
    ~ExtraTrust() {
        if (engine != nullptr) CertFreeCertificateChainEngine(engine);
        if (roots != nullptr) CertCloseStore(roots, 0);
    }
};

struct SessionState {
    PanelEndpoint endpoint;
    std::string origin;
    std::wstring host;
    INTERNET_PORT port = 443;
    bool reserved_host = false;
    // Set when the endpoint has an extra CA; shared with the requests'
    // exchanges, whose certificate check may run after the session is gone.
    std::shared_ptr<ExtraTrust> trust;
    // Declared after the trust: closed first.
    Internet session;
    Internet connect;
    bool request_open = false;

    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;
    ~SessionState() {
        assert(!request_open && "a request outlived its session");
        connect.close();
        session.close();
    }
};

// What one request shares with WinHTTP's callbacks: the request's handle,
// the step waited for and how it ended, and the buffer its reads and writes
// go through. Held by the request's owner and, once the handle carries it as
// its context, by WinHTTP until the handle's closing is announced; the last
// to let go frees it.
struct Exchange {
    std::atomic<int> holders{1};
    HINTERNET handle = nullptr;
    std::atomic<bool> closed{false};
    // Set by the callback once the step ended (auto-reset).
    HANDLE step_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Written by the callback before `step_done` is set, read by the owner
    // after its wait.
    DWORD completed = 0;  // the status that ended the step
    DWORD error = 0;      // a failed step's error code
    DWORD count = 0;      // bytes read, written or available
    std::vector<char> buffer;
    // For the certificate check before the request goes out.
    std::shared_ptr<ExtraTrust> trust;
    std::wstring host;
    std::atomic<bool> refused_certificate{false};

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() {
        if (step_done != nullptr) CloseHandle(step_done);
    }

    // Closes the handle once, whoever asks first: the owner, or the
    // certificate check while the owner waits for the send.
    void close() {
        if (handle != nullptr && !closed.exchange(true)) WinHttpCloseHandle(handle);
    }
    void release() {
        if (holders.fetch_sub(1) == 1) delete this;
    }
};

struct RequestState {
    SessionState* session = nullptr;
    // The owner's hold; released with the request.
    Exchange* exchange = new Exchange;
    std::string verb;
    std::vector<std::wstring> extra_headers;
    bool sent = false;
    std::uint64_t body_length = 0;
    std::uint64_t body_written = 0;
    bool answered = false;
    bool is_json = false;
    // The answer's Content-Length when it has one, and the body bytes read.
    std::optional<std::uint64_t> expected_length;
    std::uint64_t received = 0;
    // The job making it was told to end: every step after it fails so.
    bool stopped = false;

    RequestState() = default;
    RequestState(const RequestState&) = delete;
    RequestState& operator=(const RequestState&) = delete;
    ~RequestState() {
        exchange->close();
        exchange->release();
        if (session != nullptr) session->request_open = false;
    }

    // The request's handle while it is open; none once closed.
    HINTERNET handle() const { return exchange->closed.load() ? nullptr : exchange->handle; }
    // Our own chain check refused the server's certificate: every step
    // after it fails with a TLS error, whatever WinHTTP itself reports (Wine
    // reports a refusal in its own way, or goes on).
    bool refused_certificate() const { return exchange->refused_certificate.load(); }
};

namespace {

ApiError refused_certificate_error() { return windows_error(ERROR_WINHTTP_SECURE_FAILURE); }

// Host and port of a serialized origin ("https://host[:port]").
bool split_origin(std::string_view origin, std::wstring& host, INTERNET_PORT& port) {
    std::string_view rest = origin.substr(std::string_view("https://").size());
    std::string_view port_text;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 < rest.size()) port_text = rest.substr(close + 2);
        rest = rest.substr(0, close + 1);
    } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        port_text = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
    }
    unsigned value = 443;
    if (!port_text.empty()) {
        value = 0;
        for (const char c : port_text) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 65535) return false;
        }
    }
    host = wide(rest);
    port = static_cast<INTERNET_PORT>(value);
    return !host.empty();
}

// Every certificate of a PEM text into a memory store; false when none.
bool load_pem_certificates(HCERTSTORE store, std::string_view pem) {
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    int added = 0;
    for (std::size_t at = pem.find(begin); at != std::string_view::npos; at = pem.find(begin, at)) {
        const auto stop = pem.find(end, at);
        if (stop == std::string_view::npos) break;
        const std::string block(pem.substr(at, stop + end.size() - at));
        at = stop + end.size();
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr))
            continue;
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                  der.data(), &size, nullptr, nullptr))
            continue;
        if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                             nullptr))
            ++added;
    }
    return added > 0;
}

bool make_extra_trust(ExtraTrust& trust, std::string_view pem) {
    trust.roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (trust.roots == nullptr || !load_pem_certificates(trust.roots, pem)) return false;
    CERT_CHAIN_ENGINE_CONFIG config{};
    // The size that ends with the exclusive stores (Windows 7's): later
    // systems read it as well, and Wine knows no larger one.
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    config.hExclusiveRoot = trust.roots;
    return CertCreateCertificateChainEngine(&config, &trust.engine) != FALSE;
}

// The server's chain under `engine` (nullptr: the system's roots) and the
// SSL policy for `host`.
bool chain_is_trusted(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, const std::wstring& host) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &chain))
        return false;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The chain's own errors count too: Wine's SSL policy passes a chain
    // that ends short of any trusted root.
    const bool trusted = chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR &&
                         CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
                         status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

// Runs before the request goes out on a connection whose certificate
// WinHTTP accepted without knowing its CA: the chain must end at the extra
// CA (or at a root the system trusts), for the panel's host name. A refused
// one closes the request, so that nothing (the bearer token above all)
// is sent.
void check_certificate(HINTERNET handle, Exchange& exchange) {
    PCCERT_CONTEXT certificate = nullptr;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the option writes the context pointer itself.
    DWORD size = sizeof certificate;
    bool trusted = false;
    if (WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) && certificate != nullptr) {
        trusted = chain_is_trusted(exchange.trust->engine, certificate, exchange.host) ||
                  chain_is_trusted(nullptr, certificate, exchange.host);
        CertFreeCertificateContext(certificate);
    }
    if (!trusted) {
        exchange.refused_certificate = true;
        exchange.close();
    }
}

// WinHTTP's word on a request, on a thread of its own: the end of the step
// the owner waits for, the certificate check, and the handle's closing, its
// last word, after which the exchange is no longer WinHTTP's.
void CALLBACK on_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
    if (context == 0) return;
    auto& exchange = *reinterpret_cast<Exchange*>(context);
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
            if (exchange.trust) check_certificate(handle, exchange);
            return;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            exchange.release();
            return;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            exchange.error = static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError;
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
            exchange.count = *static_cast<const DWORD*>(information);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            exchange.count = length;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        default:
            return;
    }
    exchange.completed = status;
    SetEvent(exchange.step_done);
}

// Runs one step of the request: `begin` starts it, and its end comes as
// `completion`. None when it ended so; else the error code. A job told to
// end (before the step, or while it waits) closes the request and fails
// the step with `stopped` set.
// How often a step's wait looks whether its job was told to end.
constexpr DWORD told_look_ms = 20;

template <class Begin>
std::optional<DWORD> run_step(RequestState& state, DWORD completion, Begin begin) {
    Exchange& exchange = *state.exchange;
    const std::stop_token told = platform::job_stop_token();
    if (!state.stopped && told.stop_requested()) state.stopped = true;
    if (state.stopped || state.handle() == nullptr) {
        state.stopped = state.stopped || !state.refused_certificate();
        exchange.close();
        return ERROR_WINHTTP_OPERATION_CANCELLED;
    }
    if (!begin(state.handle())) return GetLastError();
    // The stop is looked at between short waits rather than heard through a
    // stop callback: the Windows build's C++ library can lose the wake-up
    // that lets a callback's owner go on while the callback still runs on
    // the telling thread, and this thread would then never return.
    bool told_now = false;
    while (WaitForSingleObject(exchange.step_done, told_look_ms) == WAIT_TIMEOUT) {
        if (told.stop_requested()) {
            told_now = true;
            break;
        }
    }
    if (told_now) {
        state.stopped = true;
        exchange.close();
        return ERROR_WINHTTP_OPERATION_CANCELLED;
    }
    if (exchange.completed == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return exchange.error;
    if (exchange.completed != completion) return ERROR_WINHTTP_INTERNAL_ERROR;
    return std::nullopt;
}

ApiError stopped_error() { return api_error_from_message(std::string(transfer_stopped_text)); }

std::optional<std::string> header_value(RequestState& state, std::string_view name) {
    if (!state.answered || state.handle() == nullptr) return std::nullopt;
    const std::wstring wide_name = wide(name);
    wchar_t buffer[header_buffer_bytes / sizeof(wchar_t)];
    DWORD size = sizeof buffer;
    if (!WinHttpQueryHeaders(state.handle(), WINHTTP_QUERY_CUSTOM, wide_name.c_str(), buffer, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    const std::wstring_view value(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
    return narrow(value);
}

bool set_dword_option(HINTERNET handle, DWORD option, DWORD value) {
    return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// A connection the panel dropped under a body, or before answering one.
bool is_dropped_connection(DWORD code) {
    // Wine passes the socket's own error up.
    return code == ERROR_WINHTTP_CONNECTION_ERROR || code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE ||
           code == ERROR_BROKEN_PIPE || code == ERROR_NETNAME_DELETED || code == WSAECONNRESET ||
           code == WSAECONNABORTED;
}

// The body ended before the length its answer announced: the connection
// was cut, which WinHTTP may report as a plain end.
bool cut_short(const RequestState& state) { return state.expected_length && state.received < *state.expected_length; }

}  // namespace

}  // namespace detail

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
    auto origin = detail::serialize_origin(endpoint.origin);
    if (!origin) return api_error_from_message("Invalid panel URL.");
    auto state = std::make_unique<SessionState>();
    state->endpoint = endpoint;
    state->origin = std::move(*origin);
    if (!detail::split_origin(state->origin, state->host, state->port))
        return api_error_from_message("Invalid panel URL.");
    state->reserved_host = detail::reserved_invalid_host(state->origin).has_value();
#ifdef NDEBUG
    // A release build trusts the system's CAs alone, whatever it was
    // configured with: it never relaxes WinHTTP's own check.
    state->endpoint.extra_ca_pem.clear();
#endif
    if (!state->endpoint.extra_ca_pem.empty()) {
        state->trust = std::make_shared<detail::ExtraTrust>();
        if (!detail::make_extra_trust(*state->trust, state->endpoint.extra_ca_pem))
            return detail::windows_error(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
    }

    const std::wstring agent = detail::wide(user_agent);
    state->session.handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (state->session.handle == nullptr) {
        // Before Windows 8.1 there is no automatic proxy: the system's setting.
        state->session.handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                            WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (state->session.handle == nullptr) return detail::last_windows_error();
    if (!WinHttpSetTimeouts(state->session.handle, detail::resolve_timeout_ms, detail::connect_timeout_ms,
                            detail::send_timeout_ms, detail::receive_timeout_ms))
        return detail::last_windows_error();
    state->connect.handle = WinHttpConnect(state->session.handle, state->host.c_str(), state->port, 0);
    if (state->connect.handle == nullptr) return detail::last_windows_error();
    return HttpSession(std::move(state));
}

ApiResult<PanelRequest> open_request(HttpSession& session, std::string_view verb, std::string_view path) {
    SessionState& owner = *session.m_state;
    assert(!owner.request_open && "one request at a time on a session");
    if (owner.request_open) return network_error("another request is still open on this session");
    if (!detail::is_header_text(verb) || !detail::is_header_text(path) || verb.empty())
        return detail::windows_error(ERROR_WINHTTP_INVALID_URL);

    auto state = std::make_unique<RequestState>();
    state->session = &owner;
    owner.request_open = true;
    state->verb = std::string(verb);
    const std::wstring object = detail::wide(std::string(api_prefix) + std::string(path));
    const std::wstring wide_verb = detail::wide(verb);
    detail::Exchange& exchange = *state->exchange;
    if (exchange.step_done == nullptr) return detail::last_windows_error();
    exchange.handle = WinHttpOpenRequest(owner.connect.handle, wide_verb.c_str(), object.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (exchange.handle == nullptr) return detail::last_windows_error();
    HINTERNET request = exchange.handle;
    // WinHTTP's hold on the exchange, given back with the handle's closing.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&exchange);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
        return detail::last_windows_error();
    if (WinHttpSetStatusCallback(
            request, detail::on_status,
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_HANDLES,
            0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return detail::last_windows_error();
    exchange.holders.fetch_add(1);
    if (!detail::set_dword_option(request, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) ||
        !detail::set_dword_option(request, WINHTTP_OPTION_DISABLE_FEATURE,
                                  WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS) ||
        !detail::set_dword_option(request, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH))
        return detail::last_windows_error();
    // WinHTTP's receive timeout covers reads; waiting for the answer's head
    // has a limit of its own.
    if (!detail::set_dword_option(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                                  static_cast<DWORD>(std::min<std::int64_t>(detail::receive_timeout_ms,
                                                                            owner.endpoint.answer_time_limit.count()))))
        return detail::last_windows_error();
    if (owner.trust) {
        // Only the unknown CA is let through WinHTTP's check (names, dates
        // and usage stay its own); the sending callback checks the chain.
        if (!detail::set_dword_option(request, WINHTTP_OPTION_SECURITY_FLAGS, SECURITY_FLAG_IGNORE_UNKNOWN_CA))
            return detail::last_windows_error();
        exchange.trust = owner.trust;
        exchange.host = owner.host;
    }
    return PanelRequest(std::move(state));
}

ApiResult<void> add_request_header(PanelRequest& request, std::string_view name, std::string_view value) {
    RequestState& state = request_state(request);
    assert(!state.sent && "headers go before send_request");
    if (name.empty() || name.find(':') != std::string_view::npos || !detail::is_header_text(name) ||
        !detail::is_header_text(value))
        return network_error("invalid request header");
    const std::wstring line = detail::wide(std::string(name) + ": " + std::string(value) + "\r\n");
    if (!WinHttpAddRequestHeaders(state.handle(), line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD))
        return detail::last_windows_error();
    return {};
}

ApiResult<void> send_request(PanelRequest& request, std::optional<std::string_view> access_token,
                             std::optional<std::string_view> content_type, std::uint64_t body_length) {
    RequestState& state = request_state(request);
    assert(!state.sent);
    if ((access_token && !detail::is_header_text(*access_token)) ||
        (content_type && !detail::is_header_text(*content_type)))
        return network_error("invalid request header");
    // WinHTTP counts the body in 32 bits.
    if (body_length > 0xFFFFFFFFu) return detail::windows_error(ERROR_INVALID_PARAMETER);
    std::string block = "Accept: application/json\r\n";
    if (access_token) block += "Authorization: Bearer " + std::string(*access_token) + "\r\n";
    if (content_type) block += "Content-Type: " + std::string(*content_type) + "\r\n";
    const std::wstring headers = detail::wide(block);
    state.body_length = body_length;
    state.sent = true;
    if (state.session->reserved_host) return detail::windows_error(ERROR_WINHTTP_NAME_NOT_RESOLVED);
    const auto failed = detail::run_step(state, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, [&](HINTERNET handle) {
        return WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA,
                                  0, static_cast<DWORD>(body_length), reinterpret_cast<DWORD_PTR>(state.exchange));
    });
    if (state.refused_certificate()) return detail::refused_certificate_error();
    if (state.stopped) return detail::stopped_error();
    if (failed) return detail::windows_error(*failed);
    return {};
}

ApiResult<void> write_request_body(PanelRequest& request, std::span<const std::uint8_t> bytes) {
    RequestState& state = request_state(request);
    assert(state.sent && "write_request_body follows send_request");
    if (bytes.empty()) return {};
    assert(state.body_written + bytes.size() <= state.body_length && "more body than announced");
    if (state.body_written + bytes.size() > state.body_length) return network_error("more body than announced");
    if (state.refused_certificate()) return detail::refused_certificate_error();
    detail::Exchange& exchange = *state.exchange;
    while (!bytes.empty()) {
        const std::size_t part = std::min(bytes.size(), detail::write_block);
        exchange.buffer.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part));
        const auto failed = detail::run_step(state, WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE, [&](HINTERNET handle) {
            return WinHttpWriteData(handle, exchange.buffer.data(), static_cast<DWORD>(part), nullptr);
        });
        if (state.stopped) return detail::stopped_error();
        if (failed) {
            if (detail::is_dropped_connection(*failed))
                return api_error_from_message("The connection closed while sending data.");
            return detail::windows_error(*failed);
        }
        const DWORD written = exchange.count;
        if (written == 0) return api_error_from_message("The connection closed while sending data.");
        state.body_written += written;
        bytes = bytes.subspan(std::min<std::size_t>(written, part));
    }
    return {};
}

ApiResult<PanelResponse> receive_response(PanelRequest& request, std::uint64_t body_limit) {
    RequestState& state = request_state(request);
    assert(state.sent && state.body_written == state.body_length);
    if (!state.sent || state.body_written != state.body_length) return network_error("the request body is incomplete");
    if (state.refused_certificate()) return detail::refused_certificate_error();

    const auto deadline = detail::Clock::now() + state.session->endpoint.answer_time_limit;
    const auto no_answer = detail::run_step(state, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE,
                                            [](HINTERNET handle) { return WinHttpReceiveResponse(handle, nullptr); });
    if (state.refused_certificate()) return detail::refused_certificate_error();
    if (state.stopped) return detail::stopped_error();
    if (no_answer) {
        const DWORD code = *no_answer;
        // A body sent whole on a kept connection that the panel dropped
        // unanswered: it cannot be sent again from here.
        if (state.body_length > 0 && detail::is_dropped_connection(code))
            return api_error_from_message("The connection closed while sending data.");
        if (code == ERROR_WINHTTP_TIMEOUT && detail::Clock::now() >= deadline)
            return api_error_from_message("The panel took too long to answer. Try again later.");
        return detail::windows_error(code);
    }
    state.answered = true;

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(state.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return detail::last_windows_error();
    PanelResponse response =
        detail::response_head(status, [&](std::string_view name) { return detail::header_value(state, name); });
    state.is_json = response.is_json;
    state.expected_length = parse_content_length(detail::header_value(state, "Content-Length"));
    if (!response.is_json) return response;

    detail::Exchange& exchange = *state.exchange;
    std::string body;
    detail::JsonBodyEnd end = detail::JsonBodyEnd::Whole;
    DWORD broken_code = 0;
    for (;;) {
        if (detail::Clock::now() >= deadline)
            return api_error_from_message("The panel took too long to answer. Try again later.");
        // Only what has arrived is read, so that a body dripping in never
        // holds a read past the answer's time limit.
        auto failed = detail::run_step(state, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE,
                                       [](HINTERNET handle) { return WinHttpQueryDataAvailable(handle, nullptr); });
        const DWORD available = failed ? 0 : exchange.count;
        DWORD read = 0;
        if (!failed && available > 0) {
            const DWORD part = std::min(available, detail::json_read_block);
            exchange.buffer.resize(part);
            failed = detail::run_step(state, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, [&](HINTERNET handle) {
                return WinHttpReadData(handle, exchange.buffer.data(), part, nullptr);
            });
            if (!failed) read = exchange.count;
        }
        if (state.stopped) return detail::stopped_error();
        if (failed) {
            broken_code = *failed;
            if (detail::Clock::now() >= deadline)
                return api_error_from_message("The panel took too long to answer. Try again later.");
            end = detail::JsonBodyEnd::Broken;
            break;
        }
        if (read == 0) {
            if (detail::cut_short(state)) {
                broken_code = ERROR_WINHTTP_CONNECTION_ERROR;
                end = detail::JsonBodyEnd::Broken;
            }
            break;
        }
        state.received += read;
        if (body.size() + read > body_limit) {
            end = detail::JsonBodyEnd::OverLimit;
            break;
        }
        body.append(exchange.buffer.data(), read);
    }
    return detail::with_json_body(std::move(response), std::move(body), end,
                                  [&] { return detail::windows_error(broken_code); });
}

std::optional<std::string> query_header(PanelRequest& request, std::string_view name) {
    return detail::header_value(request_state(request), name);
}

ApiResult<std::size_t> read_body(PanelRequest& request, std::span<std::uint8_t> buffer) {
    RequestState& state = request_state(request);
    assert(state.answered && !state.is_json);
    if (buffer.empty()) return std::size_t{0};
    detail::Exchange& exchange = *state.exchange;
    // What has arrived first, and then no more than that: a read of more
    // would wait for it where no stop reaches (Wine reads on the calling
    // thread once some bytes are there).
    auto failed = detail::run_step(state, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE,
                                   [](HINTERNET handle) { return WinHttpQueryDataAvailable(handle, nullptr); });
    DWORD read = 0;
    if (!failed && exchange.count > 0) {
        const DWORD part =
            static_cast<DWORD>(std::min<std::size_t>({buffer.size(), exchange.count, detail::write_block}));
        exchange.buffer.resize(part);
        failed = detail::run_step(state, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, [&](HINTERNET handle) {
            return WinHttpReadData(handle, exchange.buffer.data(), part, nullptr);
        });
        if (!failed) read = exchange.count;
    }
    if (state.stopped) return detail::stopped_error();
    if (failed) return detail::windows_error(*failed);
    if (read == 0 && detail::cut_short(state)) return detail::windows_error(ERROR_WINHTTP_CONNECTION_ERROR);
    std::memcpy(buffer.data(), exchange.buffer.data(), read);
    state.received += read;
    return std::size_t{read};
}

}  // namespace api
