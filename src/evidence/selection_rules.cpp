/*
 * Applies the user's choices to the picker's selection list and to the range on the open clip. The
 * range lives in the picker and is copied into the clip's entry after each accepted change, so a
 * clip can be trimmed before it is selected and keeps that range when added.
 */
#include "evidence/selection_rules.h"

#include <algorithm>

namespace evidence {

namespace {

// Points into the vector, so adding or erasing entries makes the result invalid.
Selection* find_selection(EvidencePicker& picker, const core::Uuid& id) {
    auto it = std::find_if(picker.selections.begin(), picker.selections.end(),
                           [&](const Selection& selection) { return selection.id == id; });
    return it == picker.selections.end() ? nullptr : &*it;
}

// The open clip's entry follows the range the picker shows.
void copy_trim_to_current_selection(EvidencePicker& picker) {
    if (!picker.current_clip) return;
    if (Selection* selection = find_selection(picker, *picker.current_clip)) {
        selection->trim = picker.current_trim.trim();
    }
}

}  // namespace

void toggle_clip_selection(EvidencePicker& picker, const core::Uuid& clip_id, std::size_t limit) {
    auto it = std::find_if(picker.selections.begin(), picker.selections.end(),
                           [&](const Selection& selection) { return selection.id == clip_id; });
    if (it != picker.selections.end()) {
        picker.selections.erase(it);
        picker.error_text.clear();
        return;
    }
    // Removal was handled above, so a full list or a limit of 0 blocks additions only.
    if (picker.selections.size() >= limit) {
        picker.error_text = too_many_clips_text;
        return;
    }
    Selection added{clip_id, std::nullopt};
    if (picker.current_clip == clip_id) added.trim = picker.current_trim.trim();
    picker.selections.push_back(added);
    picker.error_text.clear();
}

void set_trim_point(EvidencePicker& picker, TrimPoint point) {
    const PickerTrim& held = picker.current_trim;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (point == TrimPoint::In) {
        start = picker.playhead_ms;
        end = held.present ? held.end_ms : picker.duration_ms;
    } else {
        end = picker.playhead_ms;
        start = held.present ? held.start_ms : 0;
    }
    // With In at 5000 and a held end of 3000 the length becomes 0 and is refused, where a plain
    // subtraction would wrap to a huge value.
    const std::uint64_t length = end > start ? end - start : 0;
    if (end > trim_end_limit_ms || end > picker.duration_ms || length < trim_min_length_ms) {
        picker.error_text = trim_refused_text;
        return;
    }
    // On an 8000 ms clip, 2000 to 8000 counts as a trim, while 0 to 8000 clears `present` and the
    // entry then stores none.
    picker.current_trim = PickerTrim{start > 0 || end < picker.duration_ms, start, end};
    copy_trim_to_current_selection(picker);
    picker.error_text.clear();
}

void reset_trim(EvidencePicker& picker) {
    picker.current_trim = PickerTrim{};
    copy_trim_to_current_selection(picker);
    picker.error_text.clear();
}

}  // namespace evidence
