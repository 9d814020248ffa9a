/*
 * Declares painters that each build their own fixture state and draw one complete main window
 * frame onto the painter they are given. They keep nothing between calls and need no order, so
 * they can be repeated freely. Their common signature, a painter in and nothing out, lets them
 * stand as entries in a table of scenes.
 */
#pragma once
// Scenes of the main window: the frame with each page of the interaction
// layer, painted from fixture state.

#include "paint/painter.h"

namespace snapshot {

void paint_main_landing(paint::Painter& painter);
void paint_main_recorder(paint::Painter& painter);
void paint_main_recorder_recording(paint::Painter& painter);
void paint_main_recordings(paint::Painter& painter);
void paint_main_recordings_panel(paint::Painter& painter);
void paint_main_recent_actions(paint::Painter& painter);
void paint_main_recent_actions_empty(paint::Painter& painter);
void paint_main_palette(paint::Painter& painter);
void paint_main_confirmation(paint::Painter& painter);
void paint_main_cancel_upload(paint::Painter& painter);
void paint_main_cancel_upload_nothing_back(paint::Painter& painter);
void paint_main_cancel_refused_upload(paint::Painter& painter);
void paint_main_keep_given_back(paint::Painter& painter);
void paint_main_discard_unreadable_given_back(paint::Painter& painter);
void paint_main_recorder_given_back(paint::Painter& painter);
void paint_main_recorder_several_given_back(paint::Painter& painter);
void paint_main_update_card(paint::Painter& painter);
void paint_main_workspace(paint::Painter& painter);

}  // namespace snapshot
