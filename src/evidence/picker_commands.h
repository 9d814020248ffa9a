#pragma once
// The evidence picker's own commands over its state: opening a clip for
// trimming, seeking, paging through the library and the latest-wins probe
// of the open clip's duration and frame. The shell looks clips up in its
// library and runs the probes; these functions only change the picker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/uuid.h"
#include "evidence/evidence_picker.h"

namespace evidence {

inline constexpr std::size_t picker_clips_per_page = 4;
inline constexpr std::string_view missing_selection_text =
    "A previous selection is missing. Apply to update the report\u2019s selection.";
inline constexpr std::string_view clip_not_found_text = "The recording could not be found on this PC.";

// A clip of the local library as the picker needs it.
struct PickerClip {
    core::Uuid id;
    std::optional<std::uint64_t> duration_ms;  // from the clip's side file
};

// A probe's answer: the frame at the requested point and the clip's
// duration, or the failure's sentence.
struct ProbeAnswer {
    std::vector<std::uint8_t> preview_png;
    std::uint64_t duration_ms = 0;
};
using ProbeResult = std::variant<std::string, ProbeAnswer>;

// A new picker over the report's chosen clips that are still in the library
// (newest first), with the newest clip open. A chosen clip that left the
// library is dropped and said so.
EvidencePicker new_evidence_picker(const std::vector<Selection>& chosen, const std::vector<PickerClip>& library);

// Opens the clip for trimming with the range it is selected with, and asks
// for its frame at the range's start.
void open_clip_for_trim(EvidencePicker& picker, const PickerClip& clip);

// Moves the playhead (never past the known duration) and asks for the frame
// there. Nothing without an open clip.
void seek_picker(EvidencePicker& picker, std::uint64_t position_ms);

// Steps the library page, held between the first and the last page.
void change_picker_page(EvidencePicker& picker, std::size_t library_size, std::int64_t step);
std::size_t picker_page_count(std::size_t library_size);

// Takes the waiting probe request, leaving the slot empty.
std::optional<ProbeRequest> take_probe_request(EvidencePicker& picker);

// Keeps a probe's answer only when it answers the last request made; an
// older answer is dropped. The playhead stays where the member put it.
void apply_clip_probe_result(EvidencePicker& picker, const core::Uuid& request_id, ProbeResult result);

// Where the frame of a request is taken: the playhead, but never in the
// clip's last 40 ms, where no frame may start.
std::uint64_t probe_frame_point(std::uint64_t position_ms, std::uint64_t duration_ms);

}  // namespace evidence
