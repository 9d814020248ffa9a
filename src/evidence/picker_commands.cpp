/*
 * Keeps the picker's open clip, playhead, library page and frame probe in step. Opening a clip or
 * seeking records a probe request under a new id; the caller takes that request, runs it and hands
 * the answer back with the same id. An answer counts only while its id is the pending one, so
 * quick seeks end with the frame of the last.
 */
#include "evidence/picker_commands.h"

#include <algorithm>

namespace evidence {

namespace {

// Needs an open clip, since `current_clip` is read unchecked. The new id goes to both fields,
// which makes answers to earlier requests stale at once.
void request_probe(EvidencePicker& picker) {
    const core::Uuid id = core::Uuid::random_v4();
    picker.pending_probe = id;
    picker.probe_request = ProbeRequest{id, *picker.current_clip, picker.playhead_ms, picker.duration_ms};
}

}  // namespace

EvidencePicker new_evidence_picker(const std::vector<Selection>& chosen, const std::vector<PickerClip>& library) {
    EvidencePicker picker;
    bool dropped = false;
    for (const Selection& selection : chosen) {
        const bool present = std::any_of(library.begin(), library.end(),
                                         [&](const PickerClip& clip) { return clip.id == selection.id; });
        if (present)
            picker.selections.push_back(selection);
        else
            dropped = true;
    }
    if (!library.empty()) open_clip_for_trim(picker, library.front());
    // Set after the clip is opened, because opening clears the message.
    if (dropped) picker.error_text = missing_selection_text;
    return picker;
}

void open_clip_for_trim(EvidencePicker& picker, const PickerClip& clip) {
    picker.current_clip = clip.id;
    picker.duration_ms = clip.duration_ms.value_or(0);
    picker.current_trim = PickerTrim{};
    const auto selected = std::find_if(picker.selections.begin(), picker.selections.end(),
                                       [&](const Selection& selection) { return selection.id == clip.id; });
    if (selected != picker.selections.end() && selected->trim)
        picker.current_trim = PickerTrim{true, selected->trim->start_ms, selected->trim->end_ms};
    picker.preview.reset();
    // A stored trim may start past the clip's end: a start of 9000 ms on an 8000 ms clip puts the
    // playhead at 8000.
    picker.playhead_ms = picker.current_trim.present ? std::min(picker.duration_ms, picker.current_trim.start_ms) : 0;
    request_probe(picker);
    picker.error_text.clear();
}

void seek_picker(EvidencePicker& picker, std::uint64_t position_ms) {
    if (!picker.current_clip) return;
    picker.playhead_ms = std::min(position_ms, picker.duration_ms);
    request_probe(picker);
    picker.error_text.clear();
}

std::size_t picker_page_count(std::size_t library_size) {
    // Rounds up, so 9 clips give (9 + 3) / 4 = 3 pages. An empty library still counts as one page,
    // which keeps the subtraction in `change_picker_page` from wrapping.
    return std::max<std::size_t>((library_size + picker_clips_per_page - 1) / picker_clips_per_page, 1);
}

void change_picker_page(EvidencePicker& picker, std::size_t library_size, std::int64_t step) {
    const auto last = static_cast<std::int64_t>(picker_page_count(library_size) - 1);
    // Signed arithmetic lets a step of -1 from page 0 reach -1 and be clamped to 0; unsigned it
    // would wrap.
    const std::int64_t page = std::clamp(static_cast<std::int64_t>(picker.page) + step, std::int64_t{0}, last);
    picker.page = static_cast<std::size_t>(page);
}

std::optional<ProbeRequest> take_probe_request(EvidencePicker& picker) {
    std::optional<ProbeRequest> taken = std::move(picker.probe_request);
    // A moved-from optional still holds a value, so without the reset the same request would be
    // taken twice.
    picker.probe_request.reset();
    return taken;
}

void apply_clip_probe_result(EvidencePicker& picker, const core::Uuid& request_id, ProbeResult result) {
    if (!picker.pending_probe || *picker.pending_probe != request_id) return;
    picker.pending_probe.reset();
    if (auto* error = std::get_if<std::string>(&result)) {
        picker.error_text = std::move(*error);
        return;
    }
    auto& answer = std::get<ProbeAnswer>(result);
    picker.preview = std::move(answer.preview_png);
    picker.duration_ms = answer.duration_ms;
}

std::uint64_t probe_frame_point(std::uint64_t position_ms, std::uint64_t duration_ms) {
    // A 5000 ms clip gives at most 4960. The test avoids wrapping for clips of 40 ms or less and
    // for an unknown duration of 0.
    const std::uint64_t last = duration_ms > 40 ? duration_ms - 40 : 0;
    return std::min(position_ms, last);
}

}  // namespace evidence
