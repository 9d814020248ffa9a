#pragma once
// The bodies of the review screen's section panel: a vertical stack of
// headings, text blocks, cards and change buttons on a scrolling cursor.
// Only what lies wholly inside the panel is painted and given a region; an
// element taller than the panel is painted whenever it overlaps it, with
// those lines of its texts that lie wholly inside: no text shows cut by the
// panel's edges. Everything advances the cursor, so the content height does
// not depend on the scroll. Pages start at an element's top (within a tall
// one, at a line's), so that paging shows every element and line whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "ui/ui_state.h"

namespace review_tools_ui {

namespace review_sections_layout {

// A heading's box, and the cursor's advance past it.
inline constexpr float kHeadingHeight = 26;
inline constexpr float kHeadingAdvance = 32;
// Under a text block or a card, before the next element.
inline constexpr float kGap = 6;
// A change button, as wide as the panel.
inline constexpr float kChangeButtonHeight = 31;
inline constexpr float kChangeButtonAdvance = 37;
inline constexpr float kChangeButtonRadius = 5;
// A card: its title and body estimated at the card's width less
// kCardMeasureInset, drawn kCardTextLeft in and kCardTextInset narrower;
// the title kCardTitleTop down, the body kCardBodyGap under the title's
// box. The card is kCardPadding taller than its two texts.
inline constexpr float kCardRadius = 6;
inline constexpr float kCardMeasureInset = 20;
inline constexpr float kCardTextLeft = 9;
inline constexpr float kCardTextInset = 18;
inline constexpr float kCardTitleTop = 4;
inline constexpr float kCardBodyGap = 6;
inline constexpr float kCardPadding = 13;

// An element taller than the panel is read a panel at a time by whole
// lines: a page within it starts this far above a line (as far as a card's
// title lies below its top), so that the line shows whole wherever the
// pixels round.
inline constexpr float kLinePageMargin = 4;
// A line taller than the panel itself is paged by the panel's height less
// this, so that some of the last page stays in view.
inline constexpr float kTallElementPageOverlap = 25;

// The text height estimate: a character's width, one line's height, and
// for more lines a height a line plus kLinesExtra, at least kLinesMinHeight.
inline constexpr double kCharWidth = 7.8;
inline constexpr float kOneLineHeight = 23;
inline constexpr double kLineHeight = 18;
inline constexpr double kLinesExtra = 5;
inline constexpr double kLinesMinHeight = 43;

}  // namespace review_sections_layout

// Where the section panel pages to from its scroll, and how far it
// scrolls, in offsets below the content's top.
struct ReviewPanelPages {
    // "Page up": the page that ends with the element cut at the view's top
    // (or above it). None at the top.
    std::optional<float> up;
    // "Page down": the top of the first element not wholly in view below.
    // None when everything below is in view.
    std::optional<float> down;
    // The furthest scroll: the top of the element that starts the last
    // page, from which the rest of the content shows whole.
    float end = 0;
};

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

// Within this much an element counts as inside the panel.
inline constexpr float kReviewPanelSlack = 0.5f;

// The estimated height of the text wrapped to `width`, from its character
// count (never measured with the font): 23 for one line, else 18 a line + 5,
// at least 43.
float measure_text_lines(std::string_view text, float width);
// The same for a text of one line (no line feed) of `chars` characters.
float measure_line_chars(std::size_t chars, float width);

void draw_review_heading(ReviewPanelLayout& layout, std::string_view text);
void draw_review_text_block(ReviewPanelLayout& layout, std::string_view text);
void draw_review_card(ReviewPanelLayout& layout, std::string_view title, std::string_view body,
                      const std::optional<review_tools::ReviewAction>& action, bool selected);
void draw_change_button(ReviewPanelLayout& layout, std::string_view label, review_tools::ReviewChangeType type,
                        std::uint64_t target_id);

// The body of the workspace's section; leaves the content height in the
// layout's cursor and where the panel pages in `pages` (none while the body
// is still being laid out aside).
void draw_review_sections(ReviewPanelLayout& layout, const review_tools::ReviewWorkspace& workspace,
                          const review_tools::Snapshot& snapshot, ReviewPanelPages* pages = nullptr);

// A section body is laid out once for each installed snapshot and panel
// width and kept while the snapshot is: switching sections, selecting,
// opening a frame and scrolling lay out nothing again. A long body is laid
// out on a thread of its own; until it is ready the panel shows the section
// at another width it was laid out at, or when the panel is at the
// section's top its first screen (laid out at once, as far as the panel
// reaches), or else the share done as a bar. The UI thread never waits for
// a layout aside that is no longer wanted: it is told to stop and is
// joined, like the layouts of a replaced snapshot are freed, on a thread of
// its own. All of it is kept by the graphics resources painted with, and
// their end ends and joins those threads (after the layout aside sees its
// stop and what was handed over is freed).

// How many section bodies have been laid out for installed snapshots with
// these resources so far (tests and the benchmark read it).
std::uint64_t review_section_layouts_made(const paint::GraphicsResources& resources);
// The last paint of the section panel showed its section not yet whole:
// only its first screen, or nothing of it but the progress bar.
bool review_sections_waited(const paint::GraphicsResources& resources);
// A section body is being laid out on a thread of its own.
bool review_layout_aside(const paint::GraphicsResources& resources);
// One laid out aside is ready for the next paint to show.
bool review_layout_ready(const paint::GraphicsResources& resources);
// Lets go of what was laid out for a snapshot the workspace no longer
// holds (the review closed, or its snapshot dropped or replaced): a layout
// still made aside is told to stop, and it ends, and the layouts are freed,
// away from the UI thread. Nothing while the painter's snapshot is held.
// The shell calls it on each turn of its loop; true when it let go of any.
bool let_go_of_unheld_review_layouts(paint::GraphicsResources& resources,
                                     const review_tools::ReviewWorkspace& workspace);
// The section bodies laid out and not yet freed in this process, wherever
// they are held: kept, being laid out aside, or being let go of (tests and
// the benchmark read it).
std::size_t review_section_layouts_alive();
// Tests hold each layout laid out aside at its start, given the stop token
// of its thread, to see what the UI thread does while one still runs; the
// program holds none. An empty function holds none again.
void hold_review_layouts_aside(std::function<void(std::stop_token)> hold);

// Clips to the rounded panel, paints the sections from cursor 0 at the
// workspace's scroll and writes the content height into `content_height`
// (and where it pages into `pages`); a panel without a positive arc draws
// nothing and leaves them as they were.
void draw_review_side_panel(ui::UiState& ui, paint::Painter& painter, paint::Rect panel, float radius,
                            const review_tools::ReviewWorkspace& workspace, bool interactive,
                            const review_tools::Snapshot& snapshot, float& content_height,
                            ReviewPanelPages* pages = nullptr);

}  // namespace review_tools_ui
