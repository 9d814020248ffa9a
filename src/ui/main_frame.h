#pragma once
// One paint pass of the main window (or of the in-game workspace, which
// shows the same frame in a compact form). The pass also records every hit
// region of the frame and drives the frame-level transitions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "paint/drawing_ahead.h"
#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "paint/surface.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"
#include "workflow/drafts.h"

namespace ui {

inline constexpr const char* kProgramVersion = "1.3.1";

void draw_main_frame(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);

// What the confirmation of a pending action says: its title, its text, the
// confirming button's label and, for a question with two answers, the other
// answer's label and action. The text sits on one line under the title, or
// takes three lines, or five in the taller card. None for an action that is
// never confirmed.
struct ConfirmationText {
    std::string title;
    std::string body;
    std::string confirm;
    std::optional<std::string> other_label;
    std::optional<AppAction> other;
    // The other answer loses nothing (a retry): not drawn as a danger.
    bool other_is_safe = false;
    bool one_line = false;
    bool tall = false;
};
std::optional<ConfirmationText> confirmation_text(const AppAction& pending);

// What tells two reports of one kind apart besides their subjects, as a
// question or the status names them ("at step 2 with 1 clip"): the drafts
// and recovery files keep no time of a report's last change.
std::string where_report_stands(const workflow::DraftEntry& entry);

// Paints one frame of `width` x `height` device pixels at `scale`, into
// `reuse` when it has that size (the previous frame's surface: its pages
// stay resident, where a fresh one costs a page fault for each after the
// allocator has handed its free memory back).
core::Result<paint::Surface> render_main_window(paint::GraphicsResources& resources, int width, int height, float scale,
                                                UiState& ui, const FrameView& view,
                                                std::optional<paint::Surface> reuse = std::nullopt);

// The layers of a first frame of `width` x `height` device pixels at `scale`
// that need no text (the backdrop, the landing view's glows), drawn on
// threads of their own while the window opens; nothing where they cannot be
// (see `paint::start_drawing_ahead`).
std::unique_ptr<paint::DrawingAhead> start_drawing_first_frame(std::int32_t width, std::int32_t height, float scale);
// Waits for them and keeps them in `resources`, where the frames of their
// size and scale find them.
void keep_drawn_ahead(paint::GraphicsResources& resources, paint::DrawingAhead& drawing);

// The fixed parts around the page (sidebar, workspace card, landing view,
// headers); steps of draw_main_frame.
float sidebar_row_pitch(float h);
void draw_sidebar(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_workspace_card(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_landing_view(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
// The landing view's glows behind its emblem, which it keeps copies of.
std::vector<paint::Glow> landing_glows(float w, float h);
void draw_main_header(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_workspace_header(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
std::string account_initials(std::string_view name);

}  // namespace ui
