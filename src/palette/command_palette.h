// The palette module. An entry's command becomes an `AppAction` through
// ui::palette_action and goes through the shell's one dispatcher like a
// button, which closes the palette first.

#pragma once
// The command palette: one list of commands, filtered and ranked as the
// member types.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "paint/painter.h"
#include "ui/palette_command.h"
#include "ui/ui_state.h"
#include "workflow/drafts.h"

namespace palette {

using ui::PaletteCommand;

struct PaletteEntry {
    std::string title;
    std::string section;
    std::string search_text;  // "title section", lower case
    PaletteCommand command;
};

struct CommandPalette {
    std::vector<PaletteEntry> entries;
    std::string query;
    std::vector<std::size_t> visible;
    std::size_t selected = 0;
    std::size_t built_count = 0;
    bool open = false;
    bool may_open_cadet = false;
    bool may_open_other = false;
};

// What the rebuild reads of the report workflow.
struct PaletteSource {
    std::vector<workflow::DraftEntry> drafts;  // in the workflow's list order
    // Reports given back by a cancelled upload, each waiting on its own
    // entry for its kind's draft place.
    std::vector<workflow::GivenBackEntry> given_back;
    // Their files that do not load, offered to be discarded.
    std::vector<core::Uuid> unreadable_given_back;
    bool creatable[6] = {false, false, false, false, false, false};
};

void push_palette_entry(CommandPalette& palette, std::string title, std::string section, PaletteCommand command);
void rebuild_palette_entries(CommandPalette& palette, const PaletteSource& source, bool recording,
                             bool recovery_pending);
void filter_palette_entries(CommandPalette& palette);
void palette_backspace(CommandPalette& palette);
std::optional<PaletteCommand> selected_palette_entry(const CommandPalette& palette);
unsigned palette_match_score(const std::vector<PaletteEntry>& entries, std::string_view lower_query, std::size_t index);
void close_palette(CommandPalette& palette);

void draw_command_palette(ui::UiState& ui, paint::Painter& painter, float w, float h, const CommandPalette& palette);

}  // namespace palette
