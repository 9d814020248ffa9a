/*
 * Builds the palette's command list, narrows and ranks it by the typed query, and paints it. A
 * rebuild fills `entries`, and filtering then writes `visible`, a ranked list of indexes into
 * `entries`. The selection is a position in `visible`, so the painter and the command lookup both
 * go through two steps to reach an entry. A change to `entries` or `query` therefore has to be
 * followed by a filter pass, which also returns the selection to the top.
 */
#include "palette/command_palette.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/animation.h"
#include "ui/case_mapping.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace palette {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using ui::PaletteCommandKind;

namespace {

namespace theme = paint::theme;

// The palette: a panel at most 620 × 450, centred under the title bar over
// a shade of the page, with its title row, the search box and a list of
// 43-pixel rows (as many as the panel height less 145 holds).
constexpr Color kShade = 0xca0a121c;
constexpr Color kSelectedRow = 0xff2c4053;
constexpr float kMaxWidth = 620;
constexpr float kMaxHeight = 450;
constexpr float kSideMargin = 32;    // at least this much page beside the panel
constexpr float kHeightInset = 100;  // the panel is at most the window height less this
constexpr float kPadding = 20;
constexpr float kSearchTop = 57;
constexpr float kSearchHeight = 44;
constexpr float kRowsTop = 111;
constexpr float kRowPitch = 43;
constexpr float kRowHeight = 39;
// 111 pixels above the first row and 34 below for the footer line. A full-height panel has (450 -
// 145) / 43 = 7.09, so 7 rows.
constexpr float kRowsHeightInset = 145;
// A row's section column ends 10 pixels inside the row, as its title begins,
// and is less than three text sizes tall, so that it never wraps.
constexpr float kSectionRightInset = 50;
constexpr float kSectionInset = 5;

// Splits at Unicode spaces; runs of spaces give no empty words, and blank text gives an empty
// list. The views point into `text`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < text.size()) {
        // `next_char` moves `pos` past the character, so its start is kept: a word ends before the
        // space, which may be several bytes long.
        const std::size_t at = pos;
        const char32_t c = core::next_char(text, pos);
        if (core::is_unicode_space(c)) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    // The last word has no space after it to close it.
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

// Zero counts as no number, so a query of "0" is searched as ordinary text.
std::optional<std::uint64_t> parse_number(std::string_view t) {
    auto value = core::parse_decimal_digits(t);
    if (value && *value == 0) return std::nullopt;
    return value;
}

}  // namespace

// The search text is made first because the next statement moves both strings away. Only `entries`
// changes here; the entry is not listed until its index is in `visible`.
void push_palette_entry(CommandPalette& palette, std::string title, std::string section, PaletteCommand command) {
    std::string search = ui::to_lower_text(title + " " + section);
    palette.entries.push_back({std::move(title), std::move(section), std::move(search), command});
}

// Opens the palette with a fresh list. The order of the pushes matters: it is the order shown for
// an empty query, and it breaks ties between equally ranked matches.
void rebuild_palette_entries(CommandPalette& p, const PaletteSource& source, bool recording, bool recovery_pending) {
    p.entries.clear();
    p.query.clear();
    p.visible.clear();
    p.selected = 0;
    p.open = true;
    if (recovery_pending)
        push_palette_entry(p, "Resume report upload", "Recovery",
                           PaletteCommand::plain(PaletteCommandKind::ResumeReportUpload));
    // These are resumed by key, whereas the drafts below are resumed by action type.
    for (const workflow::GivenBackEntry& g : source.given_back)
        push_palette_entry(
            p, fmt::format("Resume {} from cancelled upload", workflow::action_type_display_name(g.draft.action_type)),
            g.draft.subject_text, PaletteCommand::resume_given_back(g.key));
    for (const workflow::DraftEntry& d : source.drafts)
        push_palette_entry(p, fmt::format("Resume {}", workflow::action_type_display_name(d.action_type)),
                           d.subject_text, PaletteCommand::resume_draft(d.action_type));
    for (const ui::PageRow& row : ui::kPageTable)
        if (row.built)
            push_palette_entry(p, std::string(row.palette_title), "Go to page", PaletteCommand::go_to(row.page));
    for (workflow::ActionType type : workflow::all_action_types) {
        const bool has_draft = std::any_of(source.drafts.begin(), source.drafts.end(),
                                           [&](const workflow::DraftEntry& d) { return d.action_type == type; });
        // A type that already has a draft gets only its "Resume" entry from above. The type's
        // value indexes `creatable`, so it must stay below 6.
        if (source.creatable[static_cast<int>(type)] && !has_draft)
            push_palette_entry(p, fmt::format("Start {}", workflow::action_type_display_name(type)), "Workflow",
                               PaletteCommand::start_record(type));
    }
    push_palette_entry(p, recording ? "Stop recording" : "Start recording", "Capture",
                       PaletteCommand::plain(PaletteCommandKind::ToggleRecording));
    if (recording)
        push_palette_entry(p, "Mark moment", "Capture", PaletteCommand::plain(PaletteCommandKind::MarkMoment));
    if (recovery_pending)
        push_palette_entry(p, "Cancel unsubmitted evidence upload", "Recovery",
                           PaletteCommand::plain(PaletteCommandKind::CancelUnsubmittedUpload));
    for (const core::Uuid& key : source.unreadable_given_back)
        push_palette_entry(p, "Discard unreadable report from cancelled upload", "Recovery",
                           PaletteCommand::discard_given_back(key));
    // Must be set before the filter call below, which cuts `entries` back to this count; the 0
    // left by closing would drop the whole list. The two flags after it are read by that call too.
    p.built_count = p.entries.size();
    p.may_open_cadet = source.creatable[static_cast<int>(workflow::ActionType::CadetTraining)];
    p.may_open_other = false;
    for (workflow::ActionType type : workflow::all_action_types)
        if (type != workflow::ActionType::CadetTraining && source.creatable[static_cast<int>(type)])
            p.may_open_other = true;
    filter_palette_entries(p);
}

// Counts the query words that begin no word of the entry, so lower is better. For "resume report
// upload recovery", "re up" scores 0 and "port" scores 1. `q` must already be lower case, as the
// search text is.
unsigned palette_match_score(const std::vector<PaletteEntry>& entries, std::string_view q, std::size_t index) {
    const auto entry_words = words_of(entries[index].search_text);
    unsigned score = 0;
    for (std::string_view word : words_of(q)) {
        const bool begins = std::any_of(entry_words.begin(), entry_words.end(),
                                        [&](std::string_view e) { return e.starts_with(word); });
        if (!begins) ++score;
    }
    return score;
}

void filter_palette_entries(CommandPalette& p) {
    // Drops the entries that an earlier number query appended: with 20 built, "#12" can make 22,
    // and the next pass returns to 20. The minimum keeps `resize` from ever adding blank entries.
    p.entries.resize(std::min(p.entries.size(), p.built_count));
    p.selected = 0;
    p.visible.clear();
    const std::string q = ui::to_lower_text(p.query);
    // Trimming and dropping one "#" serve only the number test; the word search below uses the
    // whole of `q`.
    std::string_view t = core::trim_unicode_space(q);
    if (t.starts_with('#')) t.remove_prefix(1);
    // A number replaces the normal list with up to two panel records. If neither flag is set, the
    // list stays empty.
    if (const auto number = parse_number(t)) {
        if (p.may_open_cadet) {
            // The size before the push is the index the new entry is about to take.
            p.visible.push_back(p.entries.size());
            push_palette_entry(p, fmt::format("Open cadet training #{}", *number), "Panel record",
                               PaletteCommand::open_panel_record(true, *number));
        }
        if (p.may_open_other) {
            p.visible.push_back(p.entries.size());
            push_palette_entry(p, fmt::format("Open action or officer training #{}", *number), "Panel record",
                               PaletteCommand::open_panel_record(false, *number));
        }
        return;
    }
    const auto words = words_of(q);
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        // Each word may occur anywhere in the search text and in any order. An empty query has no
        // words, so every entry passes.
        const bool all = std::all_of(words.begin(), words.end(), [&](std::string_view w) {
            return p.entries[i].search_text.find(w) != std::string::npos;
        });
        if (all) p.visible.push_back(i);
    }
    // Indexed by entry, not by position in `visible`, so the comparison still finds the right
    // score while the sort moves the indexes.
    std::vector<unsigned> scores(p.entries.size(), 0);
    for (std::size_t i : p.visible) scores[i] = palette_match_score(p.entries, q, i);
    std::stable_sort(p.visible.begin(), p.visible.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
}

void palette_backspace(CommandPalette& p) {
    if (p.query.empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character. For
    // "é", bytes C3 A9, the cut moves from A9 to C3 and both go; cutting one byte would leave a
    // broken sequence.
    std::size_t cut = p.query.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(p.query[cut]) & 0xC0) == 0x80) --cut;
    p.query.erase(cut);
    filter_palette_entries(p);
}

std::optional<PaletteCommand> selected_palette_entry(const CommandPalette& p) {
    // Also covers an empty list, where `selected` is 0 and so is the size.
    if (p.selected >= p.visible.size()) return std::nullopt;
    return p.entries[p.visible[p.selected]].command;
}

// The two `may_open` flags keep their values; the next rebuild sets them again.
void close_palette(CommandPalette& p) {
    p.entries.clear();
    p.query.clear();
    p.visible.clear();
    p.selected = 0;
    p.built_count = 0;
    p.open = false;
}

void draw_command_palette(ui::UiState& ui, paint::Painter& painter, float w, float h, const CommandPalette& p) {
    const float v = ui::transition_value(ui.overlay_transition, ui.paint_now());
    painter.fill_rect({0, theme::kTitleBarHeight, w, h - theme::kTitleBarHeight}, kShade);
    const float pw = std::min(w - 2 * kSideMargin, kMaxWidth);
    const float ph = std::min(h - kHeightInset, kMaxHeight);
    const float px = (w - pw) / 2;
    // Centred in the area below the title bar: with h = 800 the panel rests at (800 + 48 - 450) /
    // 2 = 199. It starts 12 pixels lower at v = 0 and rises into place as v reaches 1.
    const float py = (h + theme::kTitleBarHeight - ph) / 2 + 12 * (1 - v);
    const paint::Rect panel{px, py, pw, ph};
    paint::draw_card(painter, panel, 12);
    paint::draw_text(painter, {px + kPadding, py + 8, pw - 98, 36}, "Command palette", 22, theme::kInk, FontStyle::Bold,
                     Align::Left, FontRole::Display);
    ui::draw_button(ui, painter, {px + pw - 84, py + 14, 63, 29}, "Close",
                    ui::palette_target(PaletteCommand::plain(PaletteCommandKind::Close)), ui::ButtonStyle::Ghost, true);
    const paint::Rect search{px + kPadding, py + kSearchTop, pw - 2 * kPadding, kSearchHeight};
    paint::fill_rounded_rect(painter, search, 8, theme::kWellFill);
    paint::stroke_rounded_rect(painter, search, 8, theme::kAccent);
    paint::draw_text(painter, {px + 28, py + kSearchTop, 26, kSearchHeight}, ui::glyph(0xE721), 16, theme::kAccent,
                     FontStyle::Regular, Align::Centre, FontRole::Icon);
    if (p.query.empty())
        paint::draw_text(painter, {px + 60, py + kSearchTop, pw - 92, kSearchHeight}, "Find a page, draft, or action",
                         16, theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    else
        paint::draw_text(painter, {px + 60, py + kSearchTop, pw - 92, kSearchHeight}, p.query, 16, theme::kInk,
                         FontStyle::Regular, Align::Left, FontRole::Text);
    const float capacity = std::floor((ph - kRowsHeightInset) / kRowPitch);
    // A very short window makes the capacity negative, which must not be converted to an unsigned
    // count.
    const std::size_t rows = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    // Scrolls just far enough to make the selected row the last one shown: with 7 rows and
    // `selected` 9, the list starts at 3. Comparing first keeps the unsigned subtraction from
    // wrapping.
    const std::size_t first = p.selected + 1 > rows ? p.selected + 1 - rows : 0;
    for (std::size_t k = 0; k < rows && first + k < p.visible.size(); ++k) {
        const std::size_t vi = first + k;
        const PaletteEntry& e = p.entries[p.visible[vi]];
        const float y = py + kRowsTop + kRowPitch * static_cast<float>(k);
        const paint::Rect row{px + kPadding, y, pw - 2 * kPadding, kRowHeight};
        const bool selected = vi == p.selected;
        if (selected) {
            paint::fill_rounded_rect(painter, row, 7, kSelectedRow);
            paint::stroke_rounded_rect(painter, row, 7, theme::kCardBorder);
        }
        // With a 620-pixel panel the title runs from 30 to 369.4 and the section from 373.4 to
        // 590, leaving 4 pixels between them.
        paint::draw_text(painter, {px + 30, y, 0.57f * pw - 14, kRowHeight}, e.title, theme::kTextLabel, theme::kInk,
                         FontStyle::Regular, Align::Left, selected ? FontRole::Semibold : FontRole::Text);
        // One line inside the row, cut with an ellipsis: a section is a
        // draft's subject too, of any length.
        paint::draw_text(painter,
                         {px + kPadding + 0.57f * pw, y + kSectionInset, 0.43f * pw - kSectionRightInset,
                          kRowHeight - 2 * kSectionInset},
                         e.section, theme::kTextSmall, theme::kInkMuted, FontStyle::Regular, Align::Left,
                         FontRole::Text);
        // The row's target carries its own command, so a click does not depend on which row is
        // selected.
        ui::add_clickable_area(ui, painter, row, panel, ui::palette_target(e.command), true);
    }
    if (p.visible.empty())
        paint::draw_text(painter, {px + 30, py + 122, pw - 60, 29}, "No matching commands", theme::kTextLarge,
                         theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_text(painter, {px + kPadding, py + ph - 33, pw - 130, 26},
                     "\u2191 \u2193  Select       Enter  Open       Esc  Close", theme::kTextSmall, theme::kInkMuted,
                     FontStyle::Regular, Align::Left, FontRole::Text);
    // Left out for an empty list, where it would read "1 of 0".
    if (!p.visible.empty())
        paint::draw_text(painter, {px + pw - 107, py + ph - 33, 84, 27},
                         fmt::format("{} of {}", p.selected + 1, p.visible.size()), theme::kTextSmall, theme::kInkMuted,
                         FontStyle::Regular, Align::Centre, FontRole::Text);
}

}  // namespace palette
