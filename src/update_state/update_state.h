// The update_state module. `perform_update_check` blocks the thread that
// runs it; everything else here is pure and runs on the UI thread.

#pragma once
// The update check: the program's own version, the panel's offer of a
// newer release, and the schedule and memory of the checks in one run.
//
// The program downloads nothing itself: a trusted offer only names the
// panel address of the installer, which the member opens in the browser.
// An installer path is trusted only when it is derived from the digest the
// panel announces. Nothing here is stored on disk; every run checks at once.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/endpoint.h"
#include "api/latest_release.h"
#include "core/result.h"
#include "core/time.h"

namespace update_state {

// The version of this build.
inline constexpr std::string_view installed_version_text = "1.3.1";

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Major, then minor, then patch.
    auto operator<=>(const Version&) const = default;
};

// "major.minor.patch": three runs of ASCII digits, no leading zero (except
// a lone 0), each within 64 bits. Otherwise "Expected a numeric
// major.minor.patch version."
core::Result<Version> parse_version(std::string_view text);
std::string format_version(const Version& version);

struct UpdateOffer {
    std::string notes;         // as the panel sent them
    std::string download_url;  // absolute, on the panel host
    Version version;
    std::uint64_t size = 0;
    core::SystemTime published_at{};
};

struct UpdateCheckResult {
    struct Failed {
        std::string message;
    };
    struct NoUpdate {};
    std::variant<Failed, NoUpdate, UpdateOffer> value;
};

struct UpdateState {
    std::optional<Version> announced_version;                      // newest release that raised the notice this run
    UpdateCheckResult last_result{UpdateCheckResult::NoUpdate{}};  // last result that did not fail
    std::chrono::steady_clock::time_point next_check{};
    std::uint32_t failures = 0;  // consecutive failed checks, saturating
    bool in_flight = false;
    bool checked = false;
    bool last_failed = false;
    bool notice_visible = false;
};

// The state at start-up: the first check is due at `now`.
UpdateState new_update_state(std::chrono::steady_clock::time_point now);

// The decision on the panel's answer, compared with `installed`. Release
// fields that break the rules fail the check even when no update is
// announced. `endpoint` is the panel whose host the download address names.
UpdateCheckResult check_latest_release(const api::Latest& latest, const Version& installed,
                                       const api::PanelEndpoint& endpoint = api::PanelEndpoint::built_in());

// One whole check against the program's panel (or `endpoint`, for tests).
// Blocking: runs on the update-check thread, which posts the result.
UpdateCheckResult perform_update_check();
UpdateCheckResult perform_update_check(const api::PanelEndpoint& endpoint);

// The schedule. On the UI thread when a check's result arrives: a success
// makes the next check due 30 minutes later; a failure after 60 s, doubled
// for each failure before it, at most 30 minutes. A failure keeps the last
// result and the notice; an offer raises the notice only for a version
// newer than any announced before in this run.
void apply_update_check_result(UpdateState& state, std::chrono::steady_clock::time_point now, UpdateCheckResult result);

// What the shell knows when it considers a check.
struct StartConditions {
    bool forced = false;  // the member asked: `next_check` does not matter
    bool quitting = false;
    bool cooldown_running = false;  // the panel's Retry-After wait
};
// Whether a check may start at `now`: never while quitting, during the
// panel's cooldown or while one runs; unless forced, only once due.
bool update_check_may_start(const UpdateState& state, std::chrono::steady_clock::time_point now,
                            const StartConditions& conditions);
// Marks a check as started.
void begin_update_check(UpdateState& state);

// The "Download update" target of version `version`: the address to open
// while the last result offers exactly that version, else nothing.
std::optional<std::string> offered_download_url(const UpdateState& state, const Version& version);

}  // namespace update_state
