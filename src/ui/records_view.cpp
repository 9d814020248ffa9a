/*
 * Edits the records list state in place: wheel input, list commands and search typing all change
 * one RecordsViewState. Filter changes and search edits end in reset_records_scroll, which drops
 * the viewport, so the wheel does nothing until a viewport is set again. Return values tell the
 * caller whether something changed or what is left to do.
 */
#include "ui/records_view.h"

#include <algorithm>
#include <cmath>

#include "core/overloaded.h"
#include "core/text.h"

namespace ui {

void reset_records_scroll(RecordsViewState& view) {
    view.scroll = 0;
    view.max_scroll = 0;
    view.viewport_set = false;
}

bool scroll_records_view(RecordsViewState& view, float x, float y, float delta) {
    // NaN is refused here because std::clamp would pass it through and leave it in the offset.
    if (!view.viewport_set || !view.viewport.contains(x, y) || std::isnan(delta)) return false;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const float next = std::clamp(view.scroll + delta, 0.0f, std::max(view.max_scroll, 0.0f));
    if (next == view.scroll) return false;
    view.scroll = next;
    return true;
}

RecordsViewEffect apply_records_view_command(RecordsViewState& view, const RecordsViewCommand& command) {
    namespace c = records_view_command;
    RecordsViewEffect effect;
    std::visit(core::Overloaded{
                   [&](const c::SelectCategory& select) {
                       // Compared before the assignment below, which could make both sides equal.
                       effect.reset_page_interaction = view.track != select.track;
                       if (select.track == workflow::ActionType::NcoTraining ||
                           select.track == workflow::ActionType::CoTraining) {
                           view.track = select.track;
                       }
                       reset_records_scroll(view);
                   },
                   [&](const c::StartSearch&) { view.search_focused = true; },
                   [&](const c::CycleFilter&) {
                       // Wraps after the last filter: (4 + 1) % 5 is 0, all records.
                       view.filter = static_cast<std::uint8_t>((view.filter + 1) % 5);
                       reset_records_scroll(view);
                   },
                   [&](const c::ClearSearch&) {
                       view.search.clear();
                       view.filter = 0;
                       reset_records_scroll(view);
                   },
                   [&](const c::Scroll& scroll) {
                       // Needs no viewport, but right after a reset the maximum is 0, so any
                       // amount lands on 0.
                       view.scroll = std::clamp(view.scroll + static_cast<float>(scroll.amount), 0.0f,
                                                std::max(view.max_scroll, 0.0f));
                   },
               },
               command);
    return effect;
}

void records_search_backspace(RecordsViewState& view) {
    std::string& text = view.search;
    // Back over UTF-8 continuation bytes to the start of the last character.
    std::size_t end = text.size();
    // For "é" (C3 A9), A9 is a continuation byte and C3 stops the loop, so both go.
    while (end > 0) {
        --end;
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) break;
    }
    text.resize(end);
    reset_records_scroll(view);
}

bool type_into_records_search(RecordsViewState& view, std::string_view text) {
    const std::size_t held = core::count_chars(view.search);
    if (held >= kRecordsSearchLimit) return false;
    const std::size_t before = view.search.size();
    core::append_sanitized(view.search, text, kRecordsSearchLimit - held, core::LineFeeds::Drop);
    // Input that was dropped entirely leaves the scroll position alone.
    if (view.search.size() == before) return false;
    reset_records_scroll(view);
    return true;
}

bool step_transition_running(const RecordsViewState& view, Instant now) {
    const auto& start = view.step_animation.start;
    return start && now >= *start && now - *start < kStepTransition;
}

}  // namespace ui
