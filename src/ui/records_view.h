#pragma once
// The list, search and scroll state of the report home pages, shared with
// the record wizard (which scrolls its form in the same viewport and keeps
// its step transition here). Owned by the shell; painters write only the
// viewport, the maximum and the clamped offset.

#include <cstdint>
#include <optional>
#include <string>

#include "ui/page.h"
#include "ui/ui_state.h"
#include "workflow/record_kinds.h"

namespace ui {

// The wizard's step strip: where the highlight slides from and to.
struct StepAnimation {
    std::optional<Instant> start;  // none: never shown, or reduced motion
    unsigned target_step = 0;
    float from = 0;
    workflow::ActionType action_type = workflow::ActionType::Promotion;
};

inline constexpr std::chrono::milliseconds kStepTransition{210};

struct RecordsViewState {
    std::string search;
    bool search_focused = false;
    std::uint8_t filter = 0;  // 0 all, 1 drafts, 2 awaiting review, 3 needs changes, 4 completed
    workflow::ActionType track = workflow::ActionType::NcoTraining;
    Page origin_page = Page::PersonnelActions;
    RectF viewport;
    bool viewport_set = false;
    float scroll = 0;
    float max_scroll = 0;
    StepAnimation step_animation;
};

// Text typed into the search box is kept to this many characters.
inline constexpr std::size_t kRecordsSearchLimit = 100;

// The wheel at (x, y): scrolls only inside the viewport the last paint
// recorded. True when the offset changed.
bool scroll_records_view(RecordsViewState& view, float x, float y, float delta);
// What the shell does after a records view command.
struct RecordsViewEffect {
    // Another category was asked for: the page's hover, press and focus
    // start afresh (`reset_page_interaction`).
    bool reset_page_interaction = false;
    bool operator==(const RecordsViewEffect&) const = default;
};
RecordsViewEffect apply_records_view_command(RecordsViewState& view, const RecordsViewCommand& command);
void records_search_backspace(RecordsViewState& view);
// Appends typed text to the search (control characters dropped, at most
// kRecordsSearchLimit characters in all); true when it changed.
bool type_into_records_search(RecordsViewState& view, std::string_view text);
// The list moved or was filtered: the next paint records the viewport anew.
void reset_records_scroll(RecordsViewState& view);
// The wizard's step transition is still running at `now`.
bool step_transition_running(const RecordsViewState& view, Instant now);

}  // namespace ui
