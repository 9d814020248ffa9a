#pragma once
// The main window's pages.

#include <cstdint>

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

enum class RecordsViewCommandKind : std::uint8_t {
    SelectCategory = 0,  // the training kind in `value`
    StartSearch = 1,
    CycleFilter = 2,
    ClearSearch = 3,  // the search text and the filter
    Scroll = 4,       // by `amount`
};

// A command of the records list.
struct RecordsViewCommand {
    RecordsViewCommandKind kind = RecordsViewCommandKind::SelectCategory;
    std::int64_t value = 0;
    std::int32_t amount = 0;
    bool operator==(const RecordsViewCommand&) const = default;
};

}  // namespace ui
