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

inline bool is_report_page(Page page) {
    return page == Page::TrainerWorkspace || page == Page::CadetTraining || page == Page::Training ||
           page == Page::PersonnelActions;
}

// A command of the records list: kind 0 category, 1 searching, 2 cycle the
// filter, 3 clear, 4 scroll by `amount`.
struct RecordsViewCommand {
    std::uint8_t kind = 0;
    std::int64_t value = 0;
    std::int32_t amount = 0;
    bool operator==(const RecordsViewCommand&) const = default;
};

}  // namespace ui
