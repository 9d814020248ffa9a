// The update check: versions, the release rules, the schedule (with an
// injected clock) and one whole check against the development panel.

#include "update_state/update_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/dev_panel.h"

namespace {

using namespace std::chrono_literals;
using core::Json;
using update_state::UpdateCheckResult;
using update_state::UpdateOffer;
using update_state::UpdateState;
using update_state::Version;
using Instant = std::chrono::steady_clock::time_point;

// Sixty-four lower-case hex digits, the form the digest rule accepts. The manifest and its
// download path both use it, because the path has to name the same digest.
const std::string digest = "9b2cd4131bd259044e0ec4a0bd8681008433060332672af02d5d3846212de899";
// The origin is what an accepted download URL starts with. The second field takes the CA
// certificate text, as endpoint() shows further down.
const api::PanelEndpoint test_panel{"https://panel.example", ""};

// Exactly three decimal parts are accepted, each within 64 bits: 18446744073709551615 parses and
// one more is refused. A part may be 0 but may not start with a zero, and signs, blanks and empty
// parts fail.
TEST(Version, Parsing) {
    struct Case {
        const char* text;
        std::optional<Version> version;
    } cases[] = {
        {"1.3.1", Version{1, 3, 1}},
        {"0.0.0", Version{0, 0, 0}},
        {"10.20.30", Version{10, 20, 30}},
        {"18446744073709551615.0.1", Version{UINT64_MAX, 0, 1}},
        {"1.3", std::nullopt},
        {"1.3.1.0", std::nullopt},
        {"01.3.1", std::nullopt},
        {"1.+3.1", std::nullopt},
        {"1..1", std::nullopt},
        {"1.3.a", std::nullopt},
        {"1.3.1 ", std::nullopt},
        {"18446744073709551616.0.0", std::nullopt},
        {"", std::nullopt},
        {"...", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = update_state::parse_version(c.text);
        if (c.version) {
            ASSERT_TRUE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed.value(), *c.version) << c.text;
            // Formatting gives back the exact input, which works because leading zeros were
            // refused: no two accepted texts mean the same version.
            EXPECT_EQ(update_state::format_version(parsed.value()), c.text);
        } else {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed.error().message, "Expected a numeric major.minor.patch version.") << c.text;
        }
    }
    // Parts compare as numbers. Compared as text, 1.3.10 would sort before 1.3.9 and the newer
    // release would be missed.
    EXPECT_LT((Version{1, 3, 9}), (Version{1, 3, 10}));
    EXPECT_LT((Version{1, 99, 99}), (Version{2, 0, 0}));
}

// Builds a manifest that passes the rules, so a test can break one field and know which rule
// answered. The announcement flag is separate from the manifest because the two can disagree.
api::Latest release(bool available, std::string version = "1.4.0") {
    api::Manifest manifest;
    manifest.version = std::move(version);
    manifest.published_at = "2026-03-05T14:02:11+01:00";
    manifest.notes = "Faster uploads.";
    // Exactly 46 MiB, well below the limit of 95 MiB tested further down.
    manifest.size = 48'234'496;
    manifest.sha256 = digest;
    manifest.download_path = "/companion/updates/" + digest + "/ostrel.exe";
    return api::Latest{available, manifest};
}

// Gives an empty text for an offer as well as for no update. A test that expects no update
// therefore has to check the held alternative too.
std::string failure_of(const UpdateCheckResult& result) {
    const auto* failed = std::get_if<UpdateCheckResult::Failed>(&result.value);
    return failed == nullptr ? "" : failed->message;
}

TEST(ReleaseRules, AnOfferOfANewerTrustedRelease) {
    const auto result = update_state::check_latest_release(release(true), Version{1, 3, 1}, test_panel);
    const auto* offer = std::get_if<UpdateOffer>(&result.value);
    ASSERT_NE(offer, nullptr) << failure_of(result);
    EXPECT_EQ(offer->version, (Version{1, 4, 0}));
    // The URL is the panel's origin followed by the manifest's path, so the host comes from the
    // endpoint and not from the answer.
    EXPECT_EQ(offer->download_url, "https://panel.example/companion/updates/" + digest + "/ostrel.exe");
    EXPECT_EQ(offer->notes, "Faster uploads.");
    EXPECT_EQ(offer->size, 48'234'496u);
    // The manifest says 14:02:11 at +01:00, which is 13:02:11 in UTC; the offset has to be
    // applied, not dropped.
    EXPECT_EQ(offer->published_at, *core::parse_rfc3339("2026-03-05T13:02:11Z"));
}

TEST(ReleaseRules, ReleasesThatBreakTheRules) {
    const Version installed{1, 3, 1};
    // Each call builds a new release and changes that copy, so one case cannot leak into the next.
    // The dereference relies on release() having filled in the manifest.
    const auto with = [](auto change, bool available = true) {
        api::Latest latest = release(available);
        change(*latest.release);
        return latest;
    };
    // The announced flag and the version must both speak for an update: 2.0.0 without an
    // announcement and an announced 1.2.9 both end as no update.
    struct Case {
        const char* name;
        api::Latest latest;
        std::string failure;  // empty: NoUpdate
    } cases[] = {
        {"no release, none announced", api::Latest{false, std::nullopt}, ""},
        {"update announced without a release", api::Latest{true, std::nullopt},
         "The panel announced an update without an installer."},
        {"the installed version", release(true, "1.3.1"), ""},
        {"an older version", release(true, "1.2.9"), ""},
        {"newer but not announced", release(false, "2.0.0"), ""},
        {"bad version", release(true, "1.4"), "Expected a numeric major.minor.patch version."},
        {"bad time", with([](api::Manifest& m) { m.published_at = "2026-03-05 14:02"; }),
         "The panel returned an invalid release timestamp."},
        {"time without offset", with([](api::Manifest& m) { m.published_at = "2026-03-05T14:02:11"; }),
         "The panel returned an invalid release timestamp."},
        {"size 0", with([](api::Manifest& m) { m.size = 0; }), "The panel returned an invalid installer size."},
        {"size above the limit", with([](api::Manifest& m) { m.size = 99'614'721; }),
         "The panel returned an invalid installer size."},
        {"digest in upper case, no update announced",
         with(
             [](api::Manifest& m) {
                 for (char& c : m.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 // The path follows the changed digest, so the path rule has nothing to object to
                 // and the digest rule must answer. With no update announced, this also shows that
                 // the manifest is checked before the flag can end the check.
                 m.download_path = "/companion/updates/" + m.sha256 + "/ostrel.exe";
             },
             false),
         "The panel returned an invalid installer digest."},
        {"short digest", with([](api::Manifest& m) { m.sha256.pop_back(); }),
         "The panel returned an invalid installer digest."},
        {"path names the version",
         with([](api::Manifest& m) { m.download_path = "/companion/updates/1.4.0/ostrel.exe"; }),
         "The panel returned an untrusted installer download path."},
        {"path names another file",
         with([](api::Manifest& m) { m.download_path = "/companion/updates/" + m.sha256 + "/setup.exe"; }),
         "The panel returned an untrusted installer download path."},
        {"path on another host", with([](api::Manifest& m) {
             // A path starting with two slashes names a host when resolved as a URL reference, so
             // it must not pass as a path on the panel.
             m.download_path = "//evil.example/companion/updates/" + m.sha256 + "/ostrel.exe";
         }),
         "The panel returned an untrusted installer download path."},
    };
    for (const auto& c : cases) {
        const auto result = update_state::check_latest_release(c.latest, installed, test_panel);
        if (c.failure.empty()) {
            // An unexpected offer would also have an empty failure text, hence the check of the
            // type itself.
            EXPECT_TRUE(std::holds_alternative<UpdateCheckResult::NoUpdate>(result.value))
                << c.name << ": " << failure_of(result);
        } else {
            EXPECT_EQ(failure_of(result), c.failure) << c.name;
        }
    }
    // The largest installer is accepted.
    const auto largest = with([](api::Manifest& m) { m.size = 99'614'720; });
    // 99,614,720 bytes is exactly 95 MiB and is still allowed; the case in the table with one byte
    // more is refused.
    EXPECT_TRUE(
        std::holds_alternative<UpdateOffer>(update_state::check_latest_release(largest, installed, test_panel).value));
}

// --- the schedule ----------------------------------------------------------

UpdateCheckResult failed_check() { return UpdateCheckResult{UpdateCheckResult::Failed{"offline"}}; }
UpdateCheckResult no_update() { return UpdateCheckResult{UpdateCheckResult::NoUpdate{}}; }
// The schedule tests look at the version and the URL; the size of 1 and the default time are
// fillers that the release rules never see here.
UpdateCheckResult offer(Version version) {
    return UpdateCheckResult{UpdateOffer{"notes", "https://panel.example/x", version, 1, {}}};
}

TEST(Schedule, FirstCheckAtOnceThenEveryHalfHour) {
    const Instant start{};
    // A new state is due at its start time, so the first check needs no waiting.
    UpdateState state = update_state::new_update_state(start);
    EXPECT_TRUE(update_state::update_check_may_start(state, start, {}));

    update_state::begin_update_check(state);
    EXPECT_TRUE(state.in_flight);
    EXPECT_FALSE(update_state::update_check_may_start(state, start + 1h, {}));
    // Forcing skips the waiting time but not a running check; otherwise two results could be
    // applied for one state.
    EXPECT_FALSE(update_state::update_check_may_start(state, start + 1h, {.forced = true}));

    update_state::apply_update_check_result(state, start + 2s, no_update());
    EXPECT_FALSE(state.in_flight);
    EXPECT_TRUE(state.checked);
    // The half hour counts from the arrival of the result, not from the start of the check: 2 s +
    // 1800 s makes 1802 s, and 1801 s is still too early.
    EXPECT_EQ(state.next_check, start + 2s + 1800s);
    EXPECT_FALSE(update_state::update_check_may_start(state, start + 1801s, {}));
    EXPECT_TRUE(update_state::update_check_may_start(state, start + 1802s, {}));
    // The member's button does not wait for the schedule.
    EXPECT_TRUE(update_state::update_check_may_start(state, start + 10s, {.forced = true}));
}

TEST(Schedule, NeverDuringACooldownOrWhileQuitting) {
    const Instant start{};
    const UpdateState state = update_state::new_update_state(start);
    // An hour after the start the check is long due, so the flag alone is what holds it back. The
    // next line shows that forcing does not override a cooldown either.
    EXPECT_FALSE(update_state::update_check_may_start(state, start + 1h, {.cooldown_running = true}));
    EXPECT_FALSE(update_state::update_check_may_start(state, start + 1h, {.forced = true, .cooldown_running = true}));
    EXPECT_FALSE(update_state::update_check_may_start(state, start + 1h, {.quitting = true}));
}

TEST(Schedule, FailuresBackOffAndASuccessResets) {
    const Instant start{};
    UpdateState state = update_state::new_update_state(start);
    // An offer comes first so that there is a visible notice and a stored result for the failures
    // to leave alone.
    update_state::apply_update_check_result(state, start, offer(Version{1, 4, 0}));
    ASSERT_TRUE(state.notice_visible);

    Instant now = start;
    // The wait doubles from 60 s with each failure in a row. The sixth would be 1920 s and is
    // capped at 1800 s, where it stays.
    for (const auto wait : {60s, 120s, 240s, 480s, 960s, 1800s, 1800s, 1800s}) {
        // Starting a check clears the failure mark of the one before, but not the failure count,
        // or the waits could not grow.
        update_state::begin_update_check(state);
        EXPECT_FALSE(state.last_failed);
        update_state::apply_update_check_result(state, now, failed_check());
        EXPECT_EQ(state.next_check, now + wait) << "after failure " << state.failures;
        EXPECT_TRUE(state.last_failed);
        // A failure keeps what the member sees.
        EXPECT_TRUE(state.notice_visible);
        EXPECT_TRUE(std::holds_alternative<UpdateOffer>(state.last_result.value));
        // Moves the clock to the due time, so each wait is measured from its own failure.
        now = state.next_check;
    }
    EXPECT_EQ(state.failures, 8u);

    // The count must stop at its maximum. Wrapping to 0 would make a long run of failures look
    // like none and shorten the wait.
    state.failures = UINT32_MAX;
    update_state::apply_update_check_result(state, now, failed_check());
    EXPECT_EQ(state.failures, UINT32_MAX);
    EXPECT_EQ(state.next_check, now + 1800s);

    // A successful answer clears the count even when it brings no update, and that answer also
    // takes down the notice for the earlier offer.
    update_state::apply_update_check_result(state, now, no_update());
    EXPECT_EQ(state.failures, 0u);
    EXPECT_EQ(state.next_check, now + 1800s);
    EXPECT_FALSE(state.notice_visible);
    EXPECT_FALSE(state.last_failed);
}

TEST(Schedule, ADismissedNoticeStaysDismissedUntilANewerVersion) {
    const Instant start{};
    UpdateState state = update_state::new_update_state(start);
    update_state::apply_update_check_result(state, start, offer(Version{1, 4, 0}));
    EXPECT_TRUE(state.notice_visible);
    EXPECT_EQ(update_state::offered_download_url(state, Version{1, 4, 0}), "https://panel.example/x");
    // The URL is given out only for the version that is on offer, so a request naming another
    // version gets nothing.
    EXPECT_EQ(update_state::offered_download_url(state, Version{1, 3, 9}), std::nullopt);

    state.notice_visible = false;  // dismissed
    // The same version is offered again half an hour later. It is not newer than the announced
    // one, so the notice stays hidden.
    update_state::apply_update_check_result(state, start + 1800s, offer(Version{1, 4, 0}));
    EXPECT_FALSE(state.notice_visible);
    update_state::apply_update_check_result(state, start + 3600s, offer(Version{1, 3, 9}));
    EXPECT_FALSE(state.notice_visible);
    // The older offer did not lower the announced version. Had it dropped to 1.3.9, the next offer
    // of 1.4.0 would count as newer and bring the dismissed notice back.
    EXPECT_EQ(state.announced_version, (Version{1, 4, 0}));

    update_state::apply_update_check_result(state, start + 5400s, offer(Version{1, 5, 0}));
    EXPECT_TRUE(state.notice_visible);
    EXPECT_EQ(state.announced_version, (Version{1, 5, 0}));
}

// --- against the development panel -----------------------------------------

class UpdateCheck : public ::testing::Test {
  protected:
    // One panel serves the whole suite and is reset before each test, so releases, faults and
    // logged requests do not carry over.
    static void SetUpTestSuite() { s_panel = std::make_unique<testing_support::DevPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override { panel().reset(); }
    static testing_support::DevPanel& panel() { return *s_panel; }
    // The panel's own CA certificate goes along with the origin, so that the client can verify its
    // TLS connection.
    api::PanelEndpoint endpoint() const { return {panel().origin(), panel().ca_pem()}; }
    static inline std::unique_ptr<testing_support::DevPanel> s_panel;
};

TEST_F(UpdateCheck, OffersTheNewerRelease) {
    Json body = {{"version", "1.4.2"}};
    // Publishes a release on the panel, which answers with the manifest; the digest is read from
    // there because the expected path contains it.
    const Json answer = panel().control("POST", "/updates/release", &body);
    const std::string sha = answer["release"]["sha256"];

    const auto result = update_state::perform_update_check(endpoint());
    const auto* offer = std::get_if<UpdateOffer>(&result.value);
    ASSERT_NE(offer, nullptr) << failure_of(result);
    EXPECT_EQ(offer->version, (Version{1, 4, 2}));
    EXPECT_EQ(offer->download_url, panel().origin() + "/companion/updates/" + sha + "/ostrel.exe");

    const auto log = panel().requests_to("/updates/latest");
    // One check makes one request, which reports the installed version in the query and carries no
    // Authorization header.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].query, "installedVersion=1.3.1");
    EXPECT_EQ(log[0].header_count("Authorization"), 0u);
    EXPECT_EQ(log[0].header("Accept"), "application/json");
}

TEST_F(UpdateCheck, AnswersThatFailTheCheck) {
    // 70,000 characters exceed 64 KiB (65,536 bytes) by themselves, whatever the JSON around them
    // adds.
    const std::string padding(70'000, 'x');
    struct Case {
        const char* name;
        Json fault;
        std::string failure;  // empty: NoUpdate
    } cases[] = {
        {"the default answer", nullptr, ""},
        {"over 64 KiB",
         {{"status", 200}, {"json", {{"updateAvailable", false}, {"pad", padding}}}},
         "The panel response exceeded the supported size."},
        {"not JSON",
         {{"status", 200}, {"body", "no"}, {"contentType", "text/plain"}},
         "The panel returned a non-JSON response."},
        {"missing updateAvailable",
         {{"status", 200}, {"json", {{"release", nullptr}}}},
         "The panel returned an unexpected response."},
        {"release missing a key",
         {{"status", 200}, {"json", {{"updateAvailable", true}, {"release", {{"version", "2.0.0"}}}}}},
         "The panel returned an unexpected response."},
    };
    for (const auto& c : cases) {
        // Faults from the case before would otherwise still be in place and could answer this
        // request.
        panel().clear_faults();
        if (!c.fault.is_null()) {
            // The cases are read as const, so the path is added to a copy. A null fault skips this
            // and leaves the panel's default answer.
            Json fault = c.fault;
            fault["path"] = "/updates/latest";
            panel().add_fault(fault);
        }
        const auto result = update_state::perform_update_check(endpoint());
        if (c.failure.empty()) {
            EXPECT_TRUE(std::holds_alternative<UpdateCheckResult::NoUpdate>(result.value))
                << c.name << ": " << failure_of(result);
        } else {
            EXPECT_EQ(failure_of(result), c.failure) << c.name;
        }
    }
}

}  // namespace
