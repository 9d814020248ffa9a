/*
 * Turns the panel's release answer into an offer, no update or a failure, and keeps when the next
 * check is due. A check runs in three steps: `update_check_may_start` and `begin_update_check` on
 * the UI thread, `perform_update_check` on its own thread, then `apply_update_check_result` back
 * on the UI thread. Only the last step clears `in_flight`, so each check that was begun must have
 * its result applied, a failed one too, or no further check starts. The address of an offer is
 * read back from the last result that did not fail.
 */
#include "update_state/update_state.h"

#include <algorithm>

#include "api/header_values.h"

namespace update_state {
namespace {

using namespace std::chrono_literals;

// 95 MiB (95 × 1,048,576 bytes); a release of exactly this size is still accepted.
constexpr std::uint64_t installer_size_limit = 99'614'720;
constexpr auto success_interval = 1800s;
constexpr auto first_retry = 60s;
// Five doublings make 60 s × 32 = 1920 s, already past the 1800 s cap, so a larger exponent would
// change nothing. The bound also keeps the shift below 64 bits however long the failures go on.
constexpr std::uint32_t max_doublings = 5;

core::Error bad_version() { return core::Error{"Expected a numeric major.minor.patch version."}; }

// One run of digits as a number. Empty text, a sign, a space and a leading zero are refused: "0"
// reads as 0, "01" as nothing.
std::optional<std::uint64_t> read_piece(std::string_view piece) {
    if (piece.empty() || (piece.size() > 1 && piece.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, as an unsigned overflow would wrap silently and give a
        // small, valid-looking number.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool is_lower_hex_digest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

UpdateCheckResult failed(std::string message) {
    return UpdateCheckResult{UpdateCheckResult::Failed{std::move(message)}};
}

}  // namespace

core::Result<Version> parse_version(std::string_view text) {
    std::uint64_t pieces[3] = {};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // A fourth piece is refused before it could be stored past the end of `pieces`. "1.2.3."
        // ends here too, since the text after its last dot counts as an empty fourth piece.
        if (count == 3) return bad_version();
        const auto value = read_piece(piece);
        if (!value) return bad_version();
        pieces[count++] = *value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 3) return bad_version();
    return Version{pieces[0], pieces[1], pieces[2]};
}

std::string format_version(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

UpdateState new_update_state(std::chrono::steady_clock::time_point now) {
    UpdateState state;
    state.next_check = now;
    return state;
}

UpdateCheckResult check_latest_release(const api::Latest& latest, const Version& installed,
                                       const api::PanelEndpoint& endpoint) {
    if (!latest.release) {
        if (latest.update_available) return failed("The panel announced an update without an installer.");
        return UpdateCheckResult{UpdateCheckResult::NoUpdate{}};
    }
    const api::Manifest& release = *latest.release;
    auto version = parse_version(release.version);
    if (!version) return failed(version.error().message);
    const auto published_at = core::parse_rfc3339(release.published_at);
    if (!published_at) return failed("The panel returned an invalid release timestamp.");
    if (release.size < 1 || release.size > installer_size_limit) {
        return failed("The panel returned an invalid installer size.");
    }
    // The digest is checked before the path, because the expected path is built from it: 64
    // lowercase hex digits can add no slash or dot to it.
    if (!is_lower_hex_digest(release.sha256)) return failed("The panel returned an invalid installer digest.");
    if (release.download_path != "/companion/updates/" + release.sha256 + "/ostrel.exe") {
        return failed("The panel returned an untrusted installer download path.");
    }
    auto url = api::panel_page_url(endpoint, release.download_path);
    if (!url) return failed(url.error().message);

    // Last, so that every release field has been checked by now. An equal version is no update:
    // with 1.3.1 installed, 1.3.1 and 1.3.0 give NoUpdate, and 1.3.2 an offer.
    if (!latest.update_available || !(installed < *version)) return UpdateCheckResult{UpdateCheckResult::NoUpdate{}};
    return UpdateCheckResult{UpdateOffer{release.notes, std::move(url.value()), *version, release.size, *published_at}};
}

UpdateCheckResult perform_update_check() { return perform_update_check(api::PanelEndpoint::built_in()); }

UpdateCheckResult perform_update_check(const api::PanelEndpoint& endpoint) {
    // The built-in version always parses; its text form is what the panel gets.
    const Version installed = parse_version(installed_version_text).value();
    auto latest = api::fetch_latest_release(endpoint, format_version(installed));
    if (!latest) return failed(latest.error().message);
    return check_latest_release(latest.value(), installed, endpoint);
}

void apply_update_check_result(UpdateState& state, std::chrono::steady_clock::time_point now,
                               UpdateCheckResult result) {
    state.in_flight = false;
    state.checked = true;
    state.last_failed = std::holds_alternative<UpdateCheckResult::Failed>(result.value);
    if (state.last_failed) {
        // `failures` still counts only the failures before this one, so the waits run 60, 120,
        // 240, 480, 960 and then 1800 s. Counting this one first would skip the 60 s step.
        const auto wait = std::min<std::chrono::seconds>(
            first_retry * (std::uint64_t{1} << std::min(state.failures, max_doublings)), success_interval);
        state.next_check = now + wait;
        if (state.failures != UINT32_MAX) ++state.failures;
        return;
    }
    state.next_check = now + success_interval;
    state.failures = 0;
    if (std::holds_alternative<UpdateCheckResult::NoUpdate>(result.value)) {
        // `announced_version` stays, so the same version offered again later does not raise the
        // notice a second time.
        state.notice_visible = false;
    } else if (const auto* offer = std::get_if<UpdateOffer>(&result.value)) {
        if (!state.announced_version || *state.announced_version < offer->version) {
            state.announced_version = offer->version;
            state.notice_visible = true;
        }
    }
    // Moved only here, after the last use of `offer`, which points into `result`.
    state.last_result = std::move(result);
}

bool update_check_may_start(const UpdateState& state, std::chrono::steady_clock::time_point now,
                            const StartConditions& conditions) {
    if (conditions.quitting || conditions.cooldown_running || state.in_flight) return false;
    return conditions.forced || now >= state.next_check;
}

void begin_update_check(UpdateState& state) {
    // `next_check` is left as it was; until the result sets it, `in_flight` is what holds back a
    // second check, a forced one included.
    state.in_flight = true;
    state.last_failed = false;
}

std::optional<std::string> offered_download_url(const UpdateState& state, const Version& version) {
    const auto* offer = std::get_if<UpdateOffer>(&state.last_result.value);
    // A newer offer may have replaced the one a button was drawn for; its version then differs and
    // nothing is opened.
    if (offer == nullptr || offer->version != version) return std::nullopt;
    return offer->download_url;
}

}  // namespace update_state
