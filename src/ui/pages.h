#pragma once
// The page table: every page of the main window with where it is listed (the
// sidebar, the in-game workspace's quick access card, the command palette),
// what kind of page it is and whether its part of the program is built yet.
// The sidebar, the quick access card, the palette and the frame read it. A
// new page is one row here and one painter: the frame paints the capture
// pages itself and hands every other page to the shell's page painter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ui/page.h"

namespace ui {

inline constexpr std::size_t kPageCount = static_cast<std::size_t>(Page::OverlayLayout) + 1;

enum class PageKind : std::uint8_t {
    Capture,
    Report,
    RecentActions,
    Settings,
};

// The sidebar's groups, top to bottom.
enum class SidebarGroup : std::uint8_t {
    None,  // not in the sidebar
    Operations,
    Capture,
    Settings,
};

struct PageRow {
    Page page;
    PageKind kind;
    SidebarGroup sidebar_group;
    std::string_view sidebar_label;
    char32_t sidebar_icon;
    std::string_view quick_access_label;  // empty: not on the quick access card
    char32_t quick_access_icon;
    std::string_view palette_title;
    // False until the part of the program that fills the page is built: the
    // page is then listed nowhere.
    bool built;
};

// In the palette's order; the sidebar and the quick access card list their
// rows in this order too, the sidebar group by group.
inline constexpr std::array<PageRow, kPageCount> kPageTable{{
    {Page::TrainerWorkspace, PageKind::Report, SidebarGroup::None, "", 0, "Trainer view", 0xE9D2, "Trainer workspace",
     true},
    {Page::CadetTraining, PageKind::Report, SidebarGroup::Operations, "Cadet Training", 0xE7BE, "Cadet Training",
     0xE7BE, "Cadet training", true},
    {Page::Training, PageKind::Report, SidebarGroup::Operations, "Training", 0xE8F1, "Training", 0xE8F1, "Training",
     true},
    {Page::PersonnelActions, PageKind::Report, SidebarGroup::Operations, "Personnel Actions", 0xE77B,
     "Personnel Actions", 0xE77B, "Personnel actions", true},
    {Page::Recorder, PageKind::Capture, SidebarGroup::Capture, "Recorder", 0xE714, "", 0, "Recorder", true},
    {Page::Recordings, PageKind::Capture, SidebarGroup::Capture, "Recordings", 0xE8B2, "", 0, "Recordings", true},
    {Page::RecordingStudio, PageKind::Capture, SidebarGroup::Capture, "Recording Studio", 0xE90B, "Recording Studio",
     0xE714, "Recording studio", true},
    {Page::RecentActions, PageKind::RecentActions, SidebarGroup::Operations, "Recent actions", 0xE81C, "", 0,
     "Recent actions", true},
    {Page::Settings, PageKind::Settings, SidebarGroup::Settings, "Settings", 0xE713, "", 0, "Settings", true},
    {Page::OverlayLayout, PageKind::Settings, SidebarGroup::None, "", 0, "", 0, "Overlay layout", true},
}};

namespace detail {
constexpr bool lists_every_page_once() {
    for (std::size_t p = 0; p < kPageCount; ++p) {
        std::size_t seen = 0;
        for (const PageRow& row : kPageTable)
            if (static_cast<std::size_t>(row.page) == p) ++seen;
        if (seen != 1) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::lists_every_page_once(), "every page has exactly one row");

constexpr const PageRow& page_row(Page page) {
    for (const PageRow& row : kPageTable)
        if (row.page == page) return row;
    return kPageTable.front();  // unreachable: every page has a row
}

// Trainer workspace, Cadet training, Training and Personnel actions.
constexpr bool is_report_page(Page page) { return page_row(page).kind == PageKind::Report; }

}  // namespace ui
