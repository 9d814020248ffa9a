// The Settings page through the regions it records, the texts it chooses
// and, where only colour tells a state apart, the pixels it paints.

#include <gtest/gtest.h>

#include <chrono>

#include "config_ui/settings_page.h"
#include "paint/primitives.h"

namespace {

namespace sc = settings::settings_change;
using namespace config_ui::settings_layout;

// Builds the target that a settings control is expected to record. Lookups compare the whole
// target, payload included, so CaptureShortcut{1} does not match CaptureShortcut{3}.
ui::UiTarget change(settings::SettingsChange change) {
    return ui::action_target(ui::app_action::ChangeSetting{change});
}

// Keeps the surface alongside the UI state so that a test can read pixels after paint has
// returned. Each paint replaces the surface and the regions together, so both describe the same
// drawing.
struct Page {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;
    std::optional<paint::Surface> surface;

    void paint(const config_ui::SettingsPageInputs& in, float w = 1020, float h = 690) {
        auto made = paint::create_surface(static_cast<int>(w), static_cast<int>(h));
        ASSERT_TRUE(made.ok());
        surface.emplace(std::move(made).value());
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        ui.hit_regions.clear();
        config_ui::draw_settings_page(ui, *painter, w, h, in);
        painter->end();
    }
    // Returns the first match in recording order, or null when the control was not recorded. The
    // pointer leads into the region list, so it must not be used after the next paint on the same
    // Page, which clears that list.
    const ui::HitRegion* find(const ui::UiTarget& t) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == t) return &r;
        return nullptr;
    }
    bool has(const ui::UiTarget& t) const { return find(t) != nullptr; }
    // Unwraps three layers: the target must be an Action, the action a ChangeSetting, and its
    // change must hold the requested alternative. The payload is ignored, so this gives the number
    // of buttons of one kind, while find checks which one.
    template <class Change>
    int count() const {
        int n = 0;
        for (const auto& r : ui.hit_regions)
            if (const auto* a = r.target.get<ui::target::Action>())
                if (const auto* s = std::get_if<ui::app_action::ChangeSetting>(&a->action);
                    s && std::holds_alternative<Change>(s->change))
                    ++n;
        return n;
    }
};

// The baseline in which no row has a status line to show: signed in, default bindings, every
// shortcut registered. Tests take a copy and spoil one condition at a time, so a changed result
// can be put down to that condition.
config_ui::SettingsPageInputs signed_in_and_registered() {
    config_ui::SettingsPageInputs in;
    in.settings = settings::default_settings();
    in.signed_in = true;
    in.registered.fill(true);
    return in;
}

update_state::UpdateOffer offer_140() {
    update_state::UpdateOffer offer;
    offer.version = {1, 4, 0};
    offer.size = 13'107'200;  // 12.5 MiB
    offer.notes = "Faster uploads.\nFixes the overlay on second monitors.";
    // 23:30 UTC on 5 March: the date must not move with the local zone.
    offer.published_at = core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}} +
                         std::chrono::hours(23) + std::chrono::minutes(30);
    offer.download_url = "https://panel.example/download/1.4.0";
    return offer;
}

// Ten actions at four a page give pages 0 to 2, the last with only two rows. A request for page 5
// must draw the same rows as page 2, and its previous button must lead to 1, not 4, so the button
// is worked out from the capped page. Row positions restart at the top on each page because k
// counts within the page.
TEST(SettingsPage, ShortcutPagingShowsFourActionsAPageAndCapsAtTheLast) {
    struct Case {
        std::uint64_t asked;
        std::vector<std::uint8_t> actions;
        std::optional<std::uint64_t> previous, next;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}, std::nullopt, 1},
        {1, {4, 5, 6, 7}, 0, 2},
        {2, {8, 9}, 1, std::nullopt},
        {5, {8, 9}, 1, std::nullopt},  // past the end: the last page, "‹" to the one before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Page p;
        auto in = signed_in_and_registered();
        in.shortcut_page = c.asked;
        p.paint(in);
        EXPECT_EQ(p.count<sc::CaptureShortcut>(), static_cast<int>(c.actions.size()));
        for (std::size_t k = 0; k < c.actions.size(); ++k) {
            const auto* r = p.find(change(sc::CaptureShortcut{c.actions[k]}));
            ASSERT_NE(r, nullptr);
            EXPECT_FLOAT_EQ(r->y, kShortcutRowsTop + kShortcutRowPitch * static_cast<float>(k) + kShortcutButtonTop);
        }
        EXPECT_EQ(p.count<sc::ShortcutPage>(), (c.previous ? 1 : 0) + (c.next ? 1 : 0));
        if (c.previous) {
            EXPECT_TRUE(p.has(change(sc::ShortcutPage{*c.previous})));
        }
        if (c.next) {
            EXPECT_TRUE(p.has(change(sc::ShortcutPage{*c.next})));
        }
    }
}

// Rows 1, 2 and 3 each lose a different condition while row 0 stays intact as the control. The
// retry button of row 3 is expected at y = 180 + 39 × 3 + 19 = 316, written in plain numbers so
// that a change to the layout constants shows up here.
TEST(SettingsPage, RowStatusFollowsBindingEnabledSignInAndRegistration) {
    auto in = signed_in_and_registered();
    in.settings.bindings[1].reset();
    in.settings.enabled_shortcuts[2] = false;
    in.registered[3] = false;
    using S = config_ui::ShortcutRowStatus;
    EXPECT_EQ(config_ui::shortcut_row_status(in, 0), S::None);
    EXPECT_EQ(config_ui::shortcut_row_status(in, 1), S::None);  // unassigned: no status line at all
    EXPECT_EQ(config_ui::shortcut_row_status(in, 2), S::Disabled);
    EXPECT_EQ(config_ui::shortcut_row_status(in, 3), S::InUseOrReserved);
    EXPECT_EQ(config_ui::shortcut_row_status_text(S::InUseOrReserved), "In use or reserved");
    EXPECT_EQ(config_ui::shortcut_binding_label(in, 1), "Unassigned");
    EXPECT_EQ(config_ui::shortcut_binding_label(in, 0), "Ctrl + Shift + F9");

    Page p;
    p.paint(in);
    // Only the unregistered action offers a retry, under its binding button.
    EXPECT_EQ(p.count<sc::RetryShortcut>(), 1);
    const auto* retry = p.find(change(sc::RetryShortcut{3}));
    const auto* bind = p.find(change(sc::CaptureShortcut{3}));
    ASSERT_TRUE(retry && bind);
    EXPECT_FLOAT_EQ(retry->x, bind->x - 59);
    EXPECT_FLOAT_EQ(retry->y, 180 + 39 * 3 + 19);
    // Enable and Clear need a binding.
    EXPECT_FALSE(p.has(change(sc::ToggleShortcut{1})));
    EXPECT_FALSE(p.has(change(sc::ClearShortcut{1})));
    EXPECT_TRUE(p.has(change(sc::CaptureShortcut{1})));
    EXPECT_TRUE(p.has(change(sc::ToggleShortcut{2})));

    // Signed out: every enabled binding waits for sign-in, and nothing is
    // offered for a retry even though nothing is registered.
    in.signed_in = false;
    in.registered.fill(false);
    EXPECT_EQ(config_ui::shortcut_row_status(in, 0), S::SignInToActivate);
    // Row 2 is now disabled, signed out and unregistered at once, and Disabled must win. Row 0,
    // enabled and bound, reports the missing sign-in rather than the missing registration.
    EXPECT_EQ(config_ui::shortcut_row_status(in, 2), S::Disabled);
    // All three shortcut pages are painted, since a single paint would cover four of the ten
    // actions.
    for (std::uint64_t page = 0; page < 3; ++page) {
        in.shortcut_page = page;
        p.paint(in);
        EXPECT_EQ(p.count<sc::RetryShortcut>(), 0);
    }
}

// Row 1 is left unregistered on purpose: without a capture in progress it would offer a retry, so
// the zero count below shows that capturing in row 3 suppresses retries in other rows too. Cancel
// takes the place of the binding button at the same height, which leaves three of the four visible
// rows with a capture button.
TEST(SettingsPage, CapturingTurnsTheBindingButtonIntoCancelAndHidesRetry) {
    auto in = signed_in_and_registered();
    in.registered[1] = false;
    in.capturing = 3;
    EXPECT_EQ(config_ui::shortcut_binding_label(in, 3), "Press a key\u2026");
    EXPECT_EQ(config_ui::shortcut_binding_label(in, 2), "Ctrl + Shift + F8");
    Page p;
    p.paint(in);
    EXPECT_FALSE(p.has(change(sc::CaptureShortcut{3})));
    const auto* cancel = p.find(change(sc::CancelShortcutCapture{}));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FLOAT_EQ(cancel->y, kShortcutRowsTop + kShortcutRowPitch * 3 + kShortcutButtonTop);
    EXPECT_EQ(p.count<sc::RetryShortcut>(), 0);
    // The other rows can still start a capture of their own.
    EXPECT_EQ(p.count<sc::CaptureShortcut>(), 3);
}

// The widths sit on both sides of the clamp. At 700, 0.32 × 436 = 139.52 is raised to 145; at 720,
// 0.32 × 456 = 145.92 passes through; at 1020, 0.32 × 756 = 241.92 is cut to 186. The toggle,
// clear and defaults buttons hang at fixed distances from the right content edge, so only the
// binding button changes width and grows to the left.
TEST(SettingsPage, ColumnsFollowThePageWidth) {
    struct Case {
        float w;
        float binding_width;
    };
    // o = w − 264; f = clamp(0.32 × o, 145, 186).
    for (const Case c : {Case{400, 145}, Case{700, 145}, Case{720, 145.92f}, Case{1020, 186}}) {
        SCOPED_TRACE(c.w);
        Page p;
        p.paint(signed_in_and_registered(), c.w, 690);
        const float m = paint::theme::content_right(c.w);
        const auto* bind = p.find(change(sc::CaptureShortcut{0}));
        const auto* toggle = p.find(change(sc::ToggleShortcut{0}));
        const auto* clear = p.find(change(sc::ClearShortcut{0}));
        ASSERT_TRUE(bind && toggle && clear);
        EXPECT_NEAR(bind->width, c.binding_width, 0.01);
        EXPECT_FLOAT_EQ(toggle->x, m - 140);
        EXPECT_NEAR(bind->x, m - 140 - c.binding_width - 6, 0.01);
        EXPECT_FLOAT_EQ(clear->x, m - 70);
        const auto* defaults = p.find(change(sc::RestoreDefaults{}));
        ASSERT_NE(defaults, nullptr);
        EXPECT_FLOAT_EQ(defaults->x, m - 117);
    }
}

// The figure 756 is the default page width of 1020 less 264, and 988 is the right content edge at
// that width. Both hold only while paint is called with its default size.
TEST(SettingsPage, PreferenceButtonsAndTheLayoutLink) {
    Page p;
    auto in = signed_in_and_registered();
    p.paint(in);
    for (const settings::SettingsChange kind :
         {settings::SettingsChange{sc::ToggleOverlayOnLaunch{}}, settings::SettingsChange{sc::ToggleReduceMotion{}}}) {
        const auto* r = p.find(change(kind));
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->x, paint::theme::kContentLeft + 756 - kSwitchRight);
        EXPECT_FLOAT_EQ(r->width, 61);
    }
    const auto* edit = p.find(ui::page_target(ui::Page::OverlayLayout));
    ASSERT_NE(edit, nullptr);
    EXPECT_FLOAT_EQ(edit->x, 988 - 142);
    for (std::uint8_t days : {1, 7, 30}) EXPECT_TRUE(p.has(change(sc::RecoveryRetention{days})));
    EXPECT_EQ(p.count<sc::RecoveryRetention>(), 3);
}

// A Primary button is light, the others dark: the left edge of a button's
// body, clear of its label, tells them apart.
bool looks_primary(const paint::Surface& s, const ui::HitRegion& r) {
    // The sample lies 4 pixels in from the left edge at half height. Bits 8 to 15 hold one colour
    // channel, and a value above 0x90 (144) counts as light, so a theme change that brings the two
    // button styles closer together can upset this threshold.
    const std::uint32_t px = s.pixel(static_cast<int>(r.x + 4), static_cast<int>(r.y + r.height / 2));
    return ((px >> 8) & 0xff) > 0x90;
}

// Hit regions carry no style, so the highlighted choice can only be seen in the pixels. Trying the
// nine pairs of current and offered days also catches a second button being highlighted by
// mistake.
TEST(SettingsPage, TheCurrentRetentionIsTheOnePrimaryButton) {
    for (std::uint8_t current : {1, 7, 30}) {
        Page p;
        auto in = signed_in_and_registered();
        in.settings.recovery_retention_days = current;
        p.paint(in);
        for (std::uint8_t days : {1, 7, 30}) {
            const auto* r = p.find(change(sc::RecoveryRetention{days}));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(looks_primary(*p.surface, *r), days == current) << int(current) << " " << int(days);
        }
    }
}

// The state is never reset between steps, so each new flag must outrank those set before it. From
// strongest to weakest the order is: check in flight, offer, failure, checked, nothing known. An
// offer that is already known therefore stays visible after a later check fails. A null state
// reads the same as an untouched one.
TEST(SettingsPage, UpdateStatusTexts) {
    update_state::UpdateState s;
    EXPECT_EQ(config_ui::update_status_text(nullptr), "Updates");
    EXPECT_EQ(config_ui::update_status_text(&s), "Updates");
    s.checked = true;
    EXPECT_EQ(config_ui::update_status_text(&s), "You\u2019re up to date");
    s.last_failed = true;
    EXPECT_EQ(config_ui::update_status_text(&s), "Couldn\u2019t check. Try again.");
    s.last_result.value = offer_140();
    EXPECT_EQ(config_ui::update_status_text(&s), "Version 1.4.0 is available");
    s.in_flight = true;
    EXPECT_EQ(config_ui::update_status_text(&s), "Checking for updates\u2026");
}

// The page input holds a pointer to the update state, so edits to s take effect at the next paint
// without setting it again. With the right edge at 988, the check button starts at 783 without an
// offer and at 706 with one, while the update button starts at 818.
TEST(SettingsPage, ApplicationCardButtons) {
    update_state::UpdateState s;
    s.checked = true;
    auto in = signed_in_and_registered();
    in.update = &s;
    const float m = 988;

    Page plain;
    plain.paint(in);
    const auto* check = plain.find(ui::action_target(ui::app_action::CheckForUpdates{}));
    ASSERT_NE(check, nullptr);
    EXPECT_FLOAT_EQ(check->x, m - 191 - 14);
    EXPECT_FALSE(plain.has(ui::action_target(ui::app_action::DownloadUpdate{{1, 4, 0}})));

    // An offer moves the check left to make room for "Update ↗"; a check
    // in flight disables only the check.
    s.last_result.value = offer_140();
    s.in_flight = true;
    Page offered;
    offered.paint(in);
    EXPECT_FALSE(offered.has(ui::action_target(ui::app_action::CheckForUpdates{})));
    const auto* update = offered.find(ui::action_target(ui::app_action::DownloadUpdate{{1, 4, 0}}));
    ASSERT_NE(update, nullptr);
    EXPECT_FLOAT_EQ(update->x, m - 268 + 98);
    // Ending the check brings its button back while the offer remains, which makes the shifted
    // position measurable.
    s.in_flight = false;
    offered.paint(in);
    const auto* moved = offered.find(ui::action_target(ui::app_action::CheckForUpdates{}));
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->x, m - 268 - 14);

    EXPECT_EQ(config_ui::setup_button_label(false, false), "Install app");
    EXPECT_EQ(config_ui::setup_button_label(true, false), "Repair");
    EXPECT_EQ(config_ui::setup_button_label(true, true), "Setup open");
    EXPECT_TRUE(offered.has(change(sc::OpenSetup{})));
    // The setup target must vanish while setup is running, so that it cannot be started a second
    // time from here.
    in.setup_running = true;
    offered.paint(in);
    EXPECT_FALSE(offered.has(change(sc::OpenSetup{})));
}

// The card needs an offer and at least 33 units of height. The height is what the page leaves
// below 662: 694 leaves 32 and gives no card, 695 leaves 33 and gives the smallest one.
TEST(SettingsPage, ReleaseCardNeedsAnOfferAndRoom) {
    update_state::UpdateState s;
    EXPECT_FALSE(config_ui::release_card_for(&s, 800));
    s.last_result.value = offer_140();
    EXPECT_FALSE(config_ui::release_card_for(&s, 694));
    EXPECT_FALSE(config_ui::release_card_for(nullptr, 800));

    struct Case {
        float page_height, height, notes_height, size;
        bool semibold;
    };
    // The notes get the card height less 29, so 33 leaves 4 and 83 leaves 54. Pages 704 and 705
    // straddle the switch from 11 regular to 12 semibold, which happens once the notes have 14
    // units. At 900 there would be 238 units free, yet the card stays at 83.
    const Case cases[] = {
        {695, 33, 4, 11, false},
        {704, 42, 13, 11, false},
        {705, 43, 14, 12, true},
        {900, 83, 54, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_height);
        const auto card = config_ui::release_card_for(&s, c.page_height);
        ASSERT_TRUE(card);
        EXPECT_FLOAT_EQ(card->height, c.height);
        EXPECT_FLOAT_EQ(card->notes_height, c.notes_height);
        EXPECT_FLOAT_EQ(card->notes_size, c.size);
        EXPECT_EQ(card->notes_semibold, c.semibold);
    }
    EXPECT_EQ(config_ui::release_summary_text(offer_140()), "Version 1.4.0   \u00b7   05 Mar 2026   \u00b7   12.5 MiB");

    // The card is painted below the Application card only when it fits.
    auto in = signed_in_and_registered();
    in.update = &s;
    Page small, tall;
    small.paint(in, 1020, 694);
    tall.paint(in, 1020, 760);
    // The top byte of a pixel is its alpha. At this point the short page must stay fully
    // transparent, as nothing is drawn there, and the tall one must be opaque because the card
    // covers it.
    auto card_pixel = [](const Page& p) { return p.surface->pixel(240, 640); };
    EXPECT_EQ(card_pixel(small) >> 24, 0u);
    EXPECT_EQ(card_pixel(tall) >> 24, 0xffu);
}

}  // namespace
