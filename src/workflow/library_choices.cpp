// The evidence-clip choices, from the member's panel evidence library.

#include <chrono>

#include <fmt/format.h>

#include "api/evidence_library.h"
#include "workflow/field_choices.h"

namespace workflow {

FieldChoice format_clip_choice_time(const api::Clip& clip) {
    // English month names whatever the computer's locale, in UTC.
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    using namespace std::chrono;
    const auto day = floor<days>(clip.created_at);
    const year_month_day date{day};
    const hh_mm_ss time{floor<minutes>(clip.created_at - day)};
    const std::string label =
        fmt::format("{} \u00b7 {:02} {} {:02}:{:02}", clip.name, static_cast<unsigned>(date.day()),
                    months[static_cast<unsigned>(date.month()) - 1], time.hours().count(), time.minutes().count());
    return FieldChoice{clip.id, label, nullptr};
}

std::vector<FieldChoice> library_clip_choices(const WorkflowState& state, const api::Library* library) {
    std::vector<FieldChoice> choices;
    if (!library) return choices;
    for (const auto& clip : library->clips) {
        const bool picked_here =
            std::find(state.clip_ids.begin(), state.clip_ids.end(), clip.id) != state.clip_ids.end();
        // A clip attached elsewhere is not offered; one picked for this
        // record stays visible so it can be unpicked.
        if (!clip.attached || picked_here) choices.push_back(format_clip_choice_time(clip));
    }
    return choices;
}

}  // namespace workflow
