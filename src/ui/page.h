#pragma once
// The main window's pages, and the commands of its records list.

#include <cstdint>
#include <variant>

#include "workflow/record_kinds.h"

namespace ui {

enum class Page : std::uint8_t {
    Recorder = 0,
    Recordings = 1,
    RecordingStudio = 2,
    TrainerWorkspace = 3,
    CadetTraining = 4,
    Training = 5,
    RecentActions = 6,
    PersonnelActions = 7,
    Settings = 8,
    OverlayLayout = 9,
};

// The commands of the records list.
namespace records_view_command {
// Shows the records of a training track (other types are ignored).
struct SelectCategory {
    workflow::ActionType track{};
    bool operator==(const SelectCategory&) const = default;
};
struct StartSearch {
    bool operator==(const StartSearch&) const = default;
};
struct CycleFilter {
    bool operator==(const CycleFilter&) const = default;
};
// Clears the search text and the filter.
struct ClearSearch {
    bool operator==(const ClearSearch&) const = default;
};
struct Scroll {
    std::int32_t amount = 0;  // pixels, down when positive
    bool operator==(const Scroll&) const = default;
};
}  // namespace records_view_command

using RecordsViewCommand =
    std::variant<records_view_command::SelectCategory, records_view_command::StartSearch,
                 records_view_command::CycleFilter, records_view_command::ClearSearch, records_view_command::Scroll>;

}  // namespace ui
