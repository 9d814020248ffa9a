#pragma once
// Test builds only (OSTREL_TEST_HOOKS): after each frame the hit regions of
// the current window are written to the file named by the environment
// variable OSTREL_TEST_HIT_REGIONS, so that tests driving the real program
// with X input can find the controls the way a person finds them on screen;
// the upload card's rows go to OSTREL_TEST_UPLOAD_STATUS likewise.

#include <string_view>
#include <vector>

#include "ui/ui_state.h"
#include "upload_resume/upload_run.h"

namespace app {

// A short text naming a target and its payload by name, e.g.
// "workflow:FocusField:query" (message kind and text) or "page:CadetTraining".
std::string describe_target(const ui::UiTarget& target);
void publish_hit_regions(const ui::UiState& ui, double scale);
// The evidence upload card's rows and message, written to the file named by
// OSTREL_TEST_UPLOAD_STATUS when they changed.
void publish_upload_status(const std::vector<upload_resume::ClipStatusRow>& rows, std::string_view message);

}  // namespace app
