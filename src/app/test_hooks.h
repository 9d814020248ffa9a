#pragma once
// Test builds only (OSTREL_TEST_HOOKS): after each frame the hit regions of
// the current window are written to the file named by the environment
// variable OSTREL_TEST_HIT_REGIONS, so that tests driving the real program
// with X input can find the controls the way a person finds them on screen;
// the upload card's rows go to OSTREL_TEST_UPLOAD_STATUS likewise, the
// status line and the report's signature to OSTREL_TEST_SHOWN, and
// the frame's number with the counts of input handled so far to
// OSTREL_TEST_FRAMES, so that a test waits for the frame that follows its
// click or its typing instead of a fixed time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evidence_upload/upload_run.h"
#include "platform/event_loop.h"
#include "ui/ui_state.h"

namespace app {

// A short text naming a target and its payload by name, e.g.
// "workflow:FocusField:query" (message kind and text) or "page:CadetTraining".
std::string describe_target(const ui::UiTarget& target);
// Also publishes the frame's number and the input counts (OSTREL_TEST_FRAMES).
void publish_hit_regions(const ui::UiState& ui, double scale);
// Counts a pointer button's release, a wheel turn or committed text the main window is
// about to handle; whether a frame must follow to publish the count (never
// outside test builds).
bool note_handled_input(const platform::WindowEvent& event);
// A point between two steps of the report's life ("handed", the upload
// run's steps, "draft-dropped", "final-answered", "refused-noted",
// "given-back-marked", "given-back"): when OSTREL_TEST_KILL_AT names it,
// the program is killed there, as a crash would end it (never outside test
// builds).
void test_boundary(std::string_view boundary);
// The evidence upload card's rows and message, written to the file named by
// OSTREL_TEST_UPLOAD_STATUS when they changed.
void publish_upload_status(const std::vector<evidence_upload::ClipStatusRow>& rows, std::string_view message);

// What the window shows in text that no region names: the status line (its
// text and whether it is an error), the report's signature (its data URL,
// or none, and its label) and the summary its form holds (what names a
// report in the tests), written to the file named by OSTREL_TEST_SHOWN when
// they changed.
void publish_shown_texts(std::string_view status, bool status_is_error, const std::optional<std::string>& signature,
                         std::string_view signature_label, std::string_view summary);

}  // namespace app
