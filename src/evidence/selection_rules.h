#pragma once
// The three rules that change a report's evidence selection while the
// picker is open. Each sets or clears the picker's message; none fails.

#include <cstddef>
#include <string_view>

#include "core/uuid.h"
#include "evidence/evidence_picker.h"

namespace evidence {

inline constexpr std::string_view too_many_clips_text = "Select up to five clips for this report.";
inline constexpr std::string_view trim_refused_text = "The end must be at least 0.1 seconds after the start.";

// Removes a selected clip (even from a full list) or appends one. `limit`
// is how many local clips the report may still take; the message names five
// whatever it is, because five is the report's own limit. A clip that is
// open in the picker is added with the range set on it.
void toggle_clip_selection(EvidencePicker& picker, const core::Uuid& clip_id, std::size_t limit);

enum class TrimPoint { In, Out };

// Moves the trim's start (In) or end (Out) to the playhead. A range that
// ends past 10 minutes or the clip, or keeps less than 100 ms, is refused
// and changes nothing. The whole clip is held as no trim.
void set_trim_point(EvidencePicker& picker, TrimPoint point);

// Drops the range of the open clip, and of its selection entry.
void reset_trim(EvidencePicker& picker);

}  // namespace evidence
