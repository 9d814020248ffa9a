#pragma once
// The bodies of the review screen's section panel: a vertical stack of
// headings, text blocks, cards and change buttons on a scrolling cursor.
// Only what overlaps the panel is painted and given a region; everything
// advances the cursor, so the content height does not depend on the scroll.

#include <cstdint>
#include <optional>
#include <string_view>

#include "paint/painter.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "ui/ui_state.h"

namespace review_tools_ui {

struct ReviewPanelLayout {
    ui::UiState& ui;
    paint::Painter& painter;
    float x = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float cursor = 0;  // below the panel's top; at the end, the content height
    float scroll = 0;
    bool enabled = true;
};

// The estimated height of the text wrapped to `width`, from its character
// count (never measured with the font): 23 for one line, else 18 a line + 5,
// at least 43.
float measure_text_lines(std::string_view text, float width);

void draw_review_heading(ReviewPanelLayout& layout, std::string_view text);
void draw_review_text_block(ReviewPanelLayout& layout, std::string_view text);
void draw_review_card(ReviewPanelLayout& layout, std::string_view title, std::string_view body,
                      const std::optional<review_tools::ReviewAction>& action, bool selected);
void draw_change_button(ReviewPanelLayout& layout, std::string_view label, review_tools::ReviewChangeType type,
                        std::uint64_t target_id);

// The body of the workspace's section; leaves the content height in the
// layout's cursor.
void draw_review_sections(ReviewPanelLayout& layout, const review_tools::ReviewWorkspace& workspace,
                          const review_tools::Snapshot& snapshot);

// Clips to the rounded panel, paints the sections from cursor 0 at the
// workspace's scroll and writes the content height into `content_height`;
// a panel without a positive arc draws nothing and leaves it as it was.
void draw_review_side_panel(ui::UiState& ui, paint::Painter& painter, paint::Rect panel, float radius,
                            const review_tools::ReviewWorkspace& workspace, bool interactive,
                            const review_tools::Snapshot& snapshot, float& content_height);

}  // namespace review_tools_ui
