/*
 * Signs a member in through the browser. It sends the panel a hashed one-time key, opens the
 * approval page once its address has been checked, then polls until the panel trades the key
 * itself for a session, and with that session reads the member's profile. The parsers turn panel
 * answers into typed records and check little beyond their shape; the polling function judges
 * whether a token is acceptable. The approval's expiry becomes a monotonic deadline, and the
 * panel's requested waits are kept in one record that decides when to poll and what wait an error
 * reports. Failures travel as results, and a session obtained but not handed to the caller because
 * of a cancel or a failed profile read is revoked.
 */
#include "api/sign_in.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <thread>

#include "api/record_reader.h"
#include "api/status_message.h"
#include "core/base64.h"
#include "core/sha256.h"
#include "core/shell_helpers.h"
#include "core/text.h"
#include "platform/random.h"

namespace api {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Upper limit on polling however far ahead the panel sets the expiry, so a wrong local clock can't
// keep the worker waiting for hours.
constexpr auto kMaxBudget = 600s;
// Longest single sleep; the cancel flag is read between sleeps.
constexpr auto kCancelCheck = 100ms;

struct LoginRequest {
    std::string request_id;
    std::string browser_url;
    core::SystemTime expires_at{};
    std::uint64_t poll_interval_seconds = 0;
};

ApiResult<LoginRequest> parse_login_request(const PanelResponse& response, const PanelEndpoint& endpoint) {
    auto json = TRY(parse_json_response(response, {201}, endpoint));
    auto record = RecordReader::open(json, {"requestId", "browserUrl", "expiresAt", "pollIntervalSeconds"});
    LoginRequest login;
    // The test of `record` must stay first: the later operands dereference it.
    if (!record || !record->text("requestId", login.request_id) || !record->text("browserUrl", login.browser_url) ||
        !record->date_time("expiresAt", login.expires_at) ||
        !record->count("pollIntervalSeconds", login.poll_interval_seconds)) {
        return unexpected_response();
    }
    return login;
}

// Accepts 1 to 160 letters, digits, '_' or '-'. With no '/', '.' or '%' possible, the id stays a
// single path segment when it is joined to the approval path.
bool is_request_id(std::string_view id) {
    if (id.empty() || id.size() > 160) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Blanks, control characters and quotes are outside this set. So are bytes above 0x7F, which match
// no range whether char is signed or not.
bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '/' || c == '=' || c == '_' || c == '~';
}

// The panel's own waits during one sign-in: a wait replaces the record
// only when it ends later than what is left of the current one.
struct WaitRecord {
    // Empty until the first wait is recorded; `wait` means nothing before that.
    std::optional<Clock::time_point> start;
    Wait wait{0};

    // Gives either a positive duration or nothing, so callers can treat a value as "the panel
    // still wants us to hold off".
    std::optional<Wait> remaining(Clock::time_point now) const {
        if (!start) return std::nullopt;
        auto left = wait - std::chrono::duration_cast<Wait>(now - *start);
        if (left <= Wait::zero()) return std::nullopt;
        return left;
    }
    // With 30 s recorded and 10 s gone, 20 s are left: a new wait of 15 s is ignored, while one of
    // 25 s takes over and counts from `now`. A zero wait changes nothing.
    void extend(std::optional<Wait> next, Clock::time_point now) {
        if (!next) return;
        auto left = remaining(now).value_or(Wait::zero());
        if (*next > left) {
            start = now;
            wait = *next;
        }
    }
};

ApiError with_wait(std::string message, std::optional<Wait> wait) {
    ApiError error = api_error_from_message(std::move(message));
    error.retry_after = wait;
    return error;
}

// Changes A to Z only, independent of locale, so other bytes compare exactly.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

BrowserOpener default_browser_opener() {
    return [](const std::string& url) -> ApiResult<void> {
        auto opened = core::open_in_default_app(url);
        if (!opened) return api_error_from_message(opened.error().message);
        return {};
    };
}

ApiResult<std::string> check_approval_url(std::string_view browser_url, std::string_view request_id,
                                          const PanelEndpoint& endpoint) {
    const ApiError refused = api_error_from_message("The panel returned an invalid approval URL.");
    // Checked first because the expected path is built from this id; an empty one would otherwise
    // let a bare "/companion/connect/" match.
    if (!is_request_id(request_id)) return refused;
    // An absolute https URL: scheme, authority, then a path and nothing
    // after it. The scheme and host compare without regard to case.
    constexpr std::string_view scheme = "https://";
    if (browser_url.size() < scheme.size() || ascii_lower(browser_url.substr(0, scheme.size())) != scheme) {
        return refused;
    }
    std::string_view rest = browser_url.substr(scheme.size());
    std::size_t path_start = rest.find('/');
    // The first '/' ends the authority. A '?' or '#' placed before it therefore lands in the
    // authority and fails the origin comparison below.
    if (path_start == std::string_view::npos) return refused;
    std::string_view authority = rest.substr(0, path_start);
    std::string_view path = rest.substr(path_start);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return refused;
    if (path.find_first_of("?#\\") != std::string_view::npos) return refused;
    for (char c : browser_url) {
        // The cast matters: where char is signed, a byte above 0x7F is negative and would count as
        // a control character.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return refused;
    }
    std::string origin = "https://" + ascii_lower(authority);
    if (origin.ends_with(":443")) origin.resize(origin.size() - 4);
    if (origin != ascii_lower(endpoint.origin)) return refused;
    if (path != "/companion/connect/" + std::string(request_id)) return refused;
    // Rebuilt from the checked parts; callers should open this string and not the panel's own
    // spelling.
    return origin + std::string(path);
}

// Checks only that the fields are present and well formed. Token type, expiry and token characters
// are judged in `sign_in_with_browser`, so any other caller must do that itself.
ApiResult<Session> parse_session(const PanelResponse& response, const PanelEndpoint& endpoint) {
    auto json = TRY(parse_json_response(response, {200}, endpoint));
    auto record = RecordReader::open(json, {"tokenType", "accessToken", "expiresAt"});
    Session session;
    if (!record || !record->text("tokenType", session.token_type) ||
        !record->text("accessToken", session.access_token) || !record->date_time("expiresAt", session.expires_at)) {
        return unexpected_response();
    }
    return session;
}

ApiResult<Profile> parse_profile(const PanelResponse& response, const PanelEndpoint& endpoint) {
    auto json = TRY(parse_json_response(response, {200}, endpoint));
    auto record = RecordReader::open(json, {"id", "name", "panelPath"});
    Profile profile;
    if (!record || !record->text("name", profile.name) || !record->text("panelPath", profile.panel_path)) {
        return unexpected_response();
    }
    if (const core::Json* id = record->find("id")) profile.id = *id;
    // Shown as it is kept: the name is never sent back.
    profile.name = core::sanitize_display_text(profile.name, core::display_line_limit, core::LineFeeds::Drop);
    return profile;
}

ApiResult<SignedIn> sign_in_with_browser(const std::atomic<bool>& cancel) {
    return sign_in_with_browser(cancel, PanelEndpoint::built_in(), default_browser_opener());
}

ApiResult<SignedIn> sign_in_with_browser(const std::atomic<bool>& cancel, const PanelEndpoint& endpoint,
                                         const BrowserOpener& open_browser) {
    // The proof key (S256): the verifier never leaves this call except in
    // the exchange, so a stolen approval page alone signs nobody in.
    std::array<std::uint8_t, 32> key{};
    platform::fill_random(key);
    const std::string verifier = core::base64_encode(key, core::Base64Alphabet::UrlSafe, core::Base64Padding::Without);
    // The digest is taken over the verifier's 43 base64 characters, not the 32 raw bytes; the
    // panel must hash the same text for the exchange to match.
    const std::string challenge =
        core::base64_encode(core::sha256_digest(verifier), core::Base64Alphabet::UrlSafe, core::Base64Padding::Without);

    auto session = TRY(open_http_session(endpoint));
    auto requested = TRY(post_json(session, "/auth/request", std::nullopt,
                                   core::Json{{"challenge", challenge}, {"deviceName", "Ostrel Companion"}}));
    auto login = TRY(parse_login_request(requested, endpoint));
    auto approval_url = TRY(check_approval_url(login.browser_url, login.request_id, endpoint));

    const auto window = login.expires_at - core::now_utc();
    if (window < core::SystemTime::duration::zero()) {
        return api_error_from_message("Browser approval expired. Start a new sign-in.");
    }
    // The wall-clock expiry becomes a span on the steady clock, so later clock changes don't move
    // the deadline. An expiry 15 minutes ahead gives 10 minutes, one 5 minutes ahead gives 5.
    const auto budget = std::min<Wait>(std::chrono::duration_cast<Wait>(window), kMaxBudget);
    const auto deadline = Clock::now() + budget;
    if (cancel.load()) return api_error_from_message("Sign-in cancelled.");

    // An interval of 0 becomes 1 second, which keeps the loop from polling without pause.
    const Wait interval = std::chrono::seconds(std::max<std::uint64_t>(login.poll_interval_seconds, 1));
    TRY(open_browser(approval_url));

    WaitRecord waits;
    waits.extend(requested.retry_after, Clock::now());
    // The first poll already honours a wait sent with the request's answer: interval 5 s and wait
    // 8 s give 8 s.
    Wait wait = std::max(interval, requested.retry_after.value_or(Wait::zero()));
    const core::Json exchange_body{{"requestId", login.request_id}, {"verifier", verifier}};

    // A member may approve in the browser and then cancel here. The
    // approved request would stay exchangeable until it expires, so unless
    // the panel asked us to hold off, exchange it once more and end any
    // session that comes of it.
    auto cancelled = [&](Clock::time_point now) -> ApiError {
        // While a panel wait is running, nothing is sent and the remainder goes back with the
        // error, so the next attempt can respect it.
        auto left = waits.remaining(now);
        if (!left) {
            auto last = post_json(session, "/auth/exchange", std::nullopt, exchange_body);
            if (last && last->status == 200) {
                if (auto stray = parse_session(*last, endpoint)) (void)revoke_session_token(*stray, endpoint);
            }
        }
        return with_wait("Sign-in cancelled.", left);
    };

    for (;;) {
        auto now = Clock::now();
        // Gives up at once when the next poll can't fall before the deadline: with 20 s left and a
        // 30 s wait, sleeping would gain nothing.
        if (wait >= deadline - now) {
            return with_wait(
                "The panel's next sign-in check falls after this approval expires. Start a new sign-in after the wait.",
                waits.remaining(now));
        }
        const auto poll_at = now + wait;
        while ((now = Clock::now()) < poll_at) {
            if (cancel.load()) return cancelled(now);
            // A wait of 250 ms is slept as 100, 100 and 50, with the cancel flag read before each.
            std::this_thread::sleep_for(std::min<Clock::duration>(poll_at - now, kCancelCheck));
        }
        if (cancel.load()) return cancelled(Clock::now());
        // Sleeps can overrun, so the deadline is tested again before the exchange.
        if (Clock::now() >= deadline) return api_error_from_message("Browser approval expired. Start a new sign-in.");

        auto answer = TRY(post_json(session, "/auth/exchange", std::nullopt, exchange_body));
        std::optional<Wait> answer_wait;
        bool pending = false;
        if (answer.status == 202) {
            auto json = TRY(parse_json_response(answer, {202}, endpoint));
            const core::Json* error = json.is_object() && json.contains("error") ? &json["error"] : nullptr;
            if (error == nullptr || !error->is_string() || error->get<std::string>() != "authorization_pending") {
                return api_error_from_message("The panel returned an unrecognized authorization status.");
            }
            pending = true;
            answer_wait = answer.retry_after;
        } else if (answer.status == 400) {
            return api_error_from_message("This sign-in request could not be exchanged. Start a new sign-in.");
        } else if ((answer.status == 425 || answer.status == 503) && answer.retry_after) {
            pending = true;
            answer_wait = answer.retry_after;
        } else if (answer.status == 429) {
            // Pending even when no hint is found; the plain interval then applies.
            pending = true;
            answer_wait = retry_hint(answer);
        }
        if (pending) {
            waits.extend(answer_wait, Clock::now());
            // The panel can slow the polling down but never push it below the interval.
            wait = std::max(interval, answer_wait.value_or(Wait::zero()));
            continue;
        }

        auto new_session = TRY(parse_session(answer, endpoint));
        bool valid = new_session.token_type == "Bearer" && new_session.expires_at > core::now_utc() &&
                     !new_session.access_token.empty() &&
                     std::all_of(new_session.access_token.begin(), new_session.access_token.end(), is_token_char);
        if (!valid) return api_error_from_message("The panel returned an invalid session.");

        // Wrapped in a lambda so that a failing TRY leaves only the lambda; returning straight
        // from the sign-in would skip the revocation below.
        auto profile = [&]() -> ApiResult<Profile> {
            auto me = TRY(request_json(session, "GET", "/me", new_session.access_token, std::nullopt));
            return parse_profile(me, endpoint);
        }();
        if (!profile) {
            // The panel has issued a live token; end it rather than leave it
            // valid and unknown to the member.
            (void)revoke_session_token(new_session, endpoint);
            // The member sees why the profile failed; the outcome of the revocation is dropped.
            return profile.take_error();
        }
        return SignedIn{std::move(new_session), std::move(profile).value()};
    }
}

ApiResult<void> revoke_session_token(const Session& session) {
    return revoke_session_token(session, PanelEndpoint::built_in());
}

ApiResult<void> revoke_session_token(const Session& session, const PanelEndpoint& endpoint) {
    // Opens its own connection and uses only the access token, so it works after the sign-in's
    // HTTP session is gone, and a session is sent without a look at its expiry.
    auto http = TRY(open_http_session(endpoint));
    auto answer = TRY(request_json(http, "POST", "/auth/revoke", session.access_token, std::nullopt));
    return check_status(answer, {204}, endpoint);
}

}  // namespace api
