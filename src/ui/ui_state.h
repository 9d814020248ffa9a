// The ui module: the interaction layer. Painters record hit regions with a
// `UiTarget` during each paint pass; input is tested against the last
// pass's regions, and `shell_action` or `apply_ui_action` (interaction.h)
// turns a target into an `AppAction` for the shell. It also holds the page
// table (pages.h), the widgets, the main frame and the Recorder and
// Recordings pages.
//
// ui depends on no module whose page it shows: the shell hands those pages
// in as painters through `FrameView`.

#pragma once
// The interaction state of the current window: the hit regions of the last
// paint pass, the hovered, pressed and focused slots, the eased animations
// and transitions, and the few page choices that outlive a frame (list
// page, tab, preview state, pending confirmation). Held by the application
// object and touched only on the UI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/page.h"
#include "ui/recording_status.h"
#include "ui/ui_target.h"

namespace ui {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

// Where the pointer is over a window, in logical pixels.
struct Pointer {
    bool inside = false;
    float x = 0;
    float y = 0;
};

// The left button's press: the target it went down on, which a release over
// that same target activates. A new page or frame stops drawing it pressed
// but keeps it, so the release still counts there.
struct Press {
    UiTarget target;
    bool drawn = false;
    // The press did its work as it went down (the picker's timeline seeks on
    // it) or began a drag (title bar, overlay widget): its release activates
    // nothing, though the target may still be drawn pressed.
    bool acted_on_press = false;

    bool is_drawn(const UiTarget& t) const { return drawn && !target.is_none() && target == t; }
    // Whether a release over `under` activates the pressed target.
    bool release_activates(const UiTarget& under) const {
        return !acted_on_press && !target.is_none() && target == under;
    }
};

struct HitRegion {
    UiTarget target;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct Animation {
    UiTarget target;
    Instant start{};
    Duration duration{};
    float from = 0;
    float to = 0;
};

// A list holds at most this many entries; the oldest gives way.
inline constexpr std::size_t kAnimationListLimit = 12;

struct Transition {
    std::optional<Instant> start;  // none: settled
    Duration duration{};
    float from = 0;
    float to = 1;
};

struct RowAnimation {
    Instant start{};
    Duration duration{};
    float from = 0;
    float to = 0;
};

struct SliderDrag {
    float x = 0, y = 0, width = 0, height = 0;
    std::uint64_t maximum = 0;
};

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// What the last frame showed; a change replays the page transition.
struct FrameSignature {
    bool signed_in = false;
    std::uint8_t tab = 0;
    Page page = Page::Recorder;
    std::uint64_t list_page = 0;
    RecordingStatusKind recording_status = RecordingStatusKind::Idle;
    // Report pages with an editor only.
    std::optional<std::optional<std::uint64_t>> record_number;
    std::uint8_t sheet_kind = 0;
    bool field_focused = false;
    std::uint8_t action_type = 0;
    std::uint8_t operation = 0;
    bool operator==(const FrameSignature&) const = default;
};

struct UiState {
    // The clock every animation reads; tests put a fake one here.
    std::function<Instant()> clock = [] { return Clock::now(); };

    std::vector<HitRegion> hit_regions;
    // Where this frame's page put its first region: Tab with nothing focused
    // starts there, in the page's own content, not in the sidebar and the
    // title bar drawn around it.
    std::size_t page_regions_begin = 0;
    std::optional<SliderDrag> slider_drag;
    std::optional<RectF> update_card;

    UiTarget hovered;
    Press press;
    UiTarget focused;
    std::optional<AppAction> pending_confirmation;
    // The key of the status text shown whole above the banner; 0 for none.
    // Another text (a new status) has another key, so its detail is closed.
    std::uint64_t notice_detail = 0;
    // How far down its text the open detail card was scrolled, in logical
    // pixels; a new text opens at its start.
    float notice_detail_scroll = 0;
    // Where the last frame drew the detail card, how far its text can
    // scroll (0 when it shows whole) and how far it was scrolled there: the
    // wheel over it scrolls it.
    struct NoticeCard {
        RectF rect;
        float furthest = 0;
        float shift = 0;
    };
    std::optional<NoticeCard> notice_card;

    // The pointer as the frame last hovered it. The shell's own pointer
    // (app::InputState) moves on every event; this one holds still while a
    // drag or another window (the signature pad) has the pointer, so the
    // frame keeps its hover until the pointer comes back to it.
    Pointer pointer;

    std::uint64_t list_page = 0;
    std::uint8_t tab = 0;
    LayoutPreview preview_state = LayoutPreview::Idle;
    bool reduce_motion = false;
    Page page = Page::Recorder;

    std::vector<Animation> hover_animations;
    std::vector<Animation> focus_animations;
    std::vector<Animation> press_animations;
    Transition page_transition{std::nullopt, std::chrono::milliseconds(215), 0, 1};
    Transition indicator_transition{std::nullopt, std::chrono::milliseconds(215), 0, 0};
    Transition overlay_transition{std::nullopt, std::chrono::milliseconds(180), 0, 1};
    std::vector<RowAnimation> row_animations;

    std::optional<Instant> frame_now;
    std::optional<Instant> pulse_clock;
    bool keep_animating = false;

    std::optional<FrameSignature> signature;
    // What the overlay transition last started for: overlay open, card shown, offered version.
    bool last_overlay_open = false;
    bool last_card_shown = false;
    std::optional<update_state::Version> last_offered;

    // Starts of animations use the current instant; values drawn in a frame
    // all use the frame's instant.
    Instant now() const { return clock(); }
    Instant paint_now() const { return frame_now ? *frame_now : clock(); }
};

}  // namespace ui

#include "ui/animation.h"
