/*
 * Opens the companion's main window and paints its frames. Opening stores the graphics and the
 * window in App and then paints once directly, because a redraw without both of them paints
 * nothing. A redraw collects a view from App, renders it into a surface, publishes what was drawn
 * and presents it. Page, dialog and upload painters travel in the view as callbacks that read App
 * during rendering, so the optionals tested while the view is built must still be set when they
 * run. The last surface stays in App and is handed to the renderer with the next frame.
 */
#include "app/main_window.h"

#include "app/current_window.h"
#include "app/evidence_submission.h"
#include "app/report_pages.h"
#include "app/settings_actions.h"
#include "app/signature_dialog.h"
#include "app/test_hooks.h"
#include "app/workers.h"

#include <chrono>
#include <utility>

#include "config_ui/recent_actions_page.h"
#include "evidence_upload/resume.h"
#include "paint/graphics_resources.h"
#include "palette/command_palette.h"
#include "platform/game_window.h"
#include "platform/message_box.h"
#include "recording_tools_ui/studio_page.h"
#include "settings/shortcuts.h"
#include "ui/frame_view.h"
#include "ui/main_frame.h"
#include "ui/widgets.h"
#include "workflow/drafts.h"
#include "workflow/record_permissions.h"
#include "workflow_ui/evidence_picker.h"
#include "workflow_ui/upload_status.h"

namespace app {
namespace {

// Shared by the real window and by the layers drawn ahead of it, so both start from the same size.
// A size written separately in either place could make those layers useless for the first frame.
platform::WindowAttributes main_window_attributes(std::optional<platform::WindowIcon> icon) {
    platform::WindowAttributes attributes;
    attributes.title = "Ostrel Companion";
    attributes.width = 1020;
    attributes.height = 690;
    attributes.min_width = 790;
    attributes.min_height = 610;
    // The frame draws its own title bar and handles dragging and resizing.
    attributes.decorations = false;
    attributes.resizable = true;
    attributes.visible = true;
    attributes.icon = std::move(icon);
    return attributes;
}

// The display text of a shortcut that has a binding, enabled or not.
std::optional<std::string> bound_shortcut_text(const App& app, settings::Shortcut shortcut) {
    // The shortcut's numeric value is the index into the bindings, so the order of the enum and of
    // the stored bindings must agree.
    const auto& binding = app.preferences.settings.bindings[static_cast<std::size_t>(shortcut)];
    if (!binding) return std::nullopt;
    return settings::shortcut_display_text(binding->modifiers, binding->virtual_key);
}

// The painter of each page the frame hands to the shell.
void paint_page(App& app, ui::Page page, ui::UiState& ui, paint::Painter& painter, float w, float h,
                bool banner_shown) {
    // There is no default case: a page added to the enum without a case here would leave its area
    // unpainted.
    switch (page) {
        case ui::Page::Recorder:
            capture_ui::draw_recorder_page(ui, painter, w, h, build_capture_view(app));
            return;
        case ui::Page::Recordings:
            capture_ui::draw_recordings_page(ui, painter, w, h, build_capture_view(app));
            return;
        case ui::Page::RecordingStudio: {
            recording_tools_ui::StudioPageInputs inputs;
            inputs.clips = app.clips.local_clips;
            inputs.replay_running = app.replay.buffering();
            inputs.replay_seconds = app.replay.seconds();
            inputs.buffered_frames = app.replay.buffered_frames();
            inputs.notice_banner_shown = banner_shown;
            recording_tools_ui::paint_recording_studio(ui, painter, w, h, app.studio, inputs);
            return;
        }
        // The four report pages share one painter, which is told the page to draw.
        case ui::Page::TrainerWorkspace:
        case ui::Page::CadetTraining:
        case ui::Page::Training:
        case ui::Page::PersonnelActions:
            draw_report_page(app, page, ui, painter, w, h);
            return;
        case ui::Page::RecentActions: {
            // Picked out anew at each paint from the account id and the sign-in state, so a change
            // of account shows with the next frame.
            const auto entries = settings::recent_actions_for_account(app.recent_actions, app.account.account_id(),
                                                                      app.account.signed_in());
            config_ui::draw_recent_actions_page(ui, painter, w, h, app.account.signed_in(),
                                                app.traffic.panel_job.has_value(), entries);
            return;
        }
        case ui::Page::Settings:
        case ui::Page::OverlayLayout:
            // The drag goes along as a pointer into the input state, null when no layout widget is
            // being dragged.
            draw_settings_pages(app, page, ui, painter, w, h,
                                app.input.layout_drag ? &*app.input.layout_drag : nullptr);
            return;
    }
}

// Returns nothing so that a caller can write it as its own return statement and stop there. After
// a failed first frame the window is already stored, so another call to open_main_window would
// return at its first check.
void fail_to_open(App& app, platform::ActiveEventLoop& loop, const std::string& reason) {
    platform::show_error_box("Could not open the companion window.\n\n" + reason);
    app.shutdown.ended_after_error_box = true;
    loop.exit();
}

}  // namespace

capture_ui::CaptureView build_capture_view(const App& app) {
    capture_ui::CaptureView capture;
    capture.recording_status = app.recorder.recording_status.kind;
    capture.elapsed_seconds = app.recorder.elapsed_seconds(Clock::now());
    capture.clip_limit_seconds = clip_limit_seconds();
    capture.ffmpeg_available = app.environment.ffmpeg_available;
    capture.clips_folder_available = app.clips.clips_folder.has_value();
    capture.game_found = app.environment.game_present;
    // Missing overlay windows win over the enabled flag: with the flag on but no windows the state
    // is Unavailable, not On.
    capture.overlay_state = !app.overlay.overlay_windows  ? capture_ui::OverlayState::Unavailable
                            : app.overlay.overlay_enabled ? capture_ui::OverlayState::On
                                                          : capture_ui::OverlayState::Off;
    capture.record_shortcut = bound_shortcut_text(app, settings::Shortcut::ToggleRecording);
    capture.overlay_shortcut = bound_shortcut_text(app, settings::Shortcut::ToggleOverlay);
    capture.evidence_upload_in_flight =
        app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::EvidenceUpload;
    // Looked up for the Recorder page only. On the Recordings page, which is painted from the same
    // view, these fields keep their initial values.
    if (app.ui.page == ui::Page::Recorder) {
        capture.drafts = workflow::list_draft_entries(app.report_editor);
        capture.recovery_pending =
            app.account.recovery_location && evidence_upload::recovery_file_present(*app.account.recovery_location);
        capture.given_back = app.evidence.given_back;
        capture.unreadable_given_back = app.evidence.unreadable_given_back;
    }
    for (const media::LocalClip& clip : app.clips.local_clips) {
        capture.local_clips.push_back(capture_ui::LocalClipRow{clip.id, clip.size, clip.created});
    }
    // Signed out, the library field is left as constructed, so whatever App still holds of a panel
    // library is not shown.
    if (app.account.session)
        capture.library = capture_ui::PanelLibraryView{app.clips.panel_library, app.clips.panel_limit_bytes};
    capture.signed_in = app.account.session.has_value();
    capture.request_in_flight = app.traffic.panel_job.has_value();
    // A running job counts here only when it is a sign-in. During an evidence upload with an empty
    // status text this is false, while request_in_flight is true.
    capture.frame_message_shown =
        !app.status_line.text.empty() || (app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::SignIn);
    return capture;
}

ui::FrameView build_frame_view(App& app) {
    ui::FrameView view;
    if (app.account.session) view.member_name = app.account.session->profile.name;
    view.status = app.status_line.text;
    view.status_is_error = app.status_line.is_error;
    view.redirect = app.status_line.redirect.has_value();
    view.sign_in_waiting = app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::SignIn;
    view.request_in_flight = app.traffic.panel_job.has_value();
    view.workspace_mode = app.workspace.open();
    view.maximized = app.main_window && app.main_window->is_maximized();
    view.reduce_motion = app.preferences.settings.reduced_motion;
    view.instant_replay_available = app.replay.buffering();
    view.upload_panel_shown = app.evidence.panel_shown();
    // Only the decision to show the panel is taken now; the rows are built when the callback runs.
    if (view.upload_panel_shown) {
        view.draw_upload_status = [&app](ui::UiState& ui, paint::Painter& painter, float w, float h) {
            workflow_ui::UploadStatusView status;
            for (const ClipStatusRow& row : app.evidence.upload_rows) {
                status.rows.push_back({row.title, row.status, row.percent});
            }
            status.message = app.evidence.upload_message;
            status.needs_attention = app.evidence.pending_upload.has_value();
            status.closable = upload_card_closable(app);
            status.server_info = app.status_line.redirect.has_value();
            workflow_ui::draw_evidence_upload_status(ui, painter, w, h, status);
        };
    }
    view.evidence_picker_open = app.evidence.picker.has_value();
    if (view.evidence_picker_open) {
        view.draw_evidence_picker = [&app](ui::UiState& ui, paint::Painter& painter, float w, float h) {
            workflow_ui::EvidencePickerView picker;
            // Points into the optional, which is why the callback is set only while a picker is
            // open. Closing the picker before the frame is painted would leave this without an
            // object.
            picker.picker = &*app.evidence.picker;
            picker.clips = &app.clips.local_clips;
            picker.limit = workflow::remaining_clip_slots(app.report_editor);
            picker.plain_form = app.report_editor.sheet.is<workflow::WorkflowSheet::Form>();
            workflow_ui::draw_evidence_picker(ui, painter, w, h, picker);
        };
    }
    // The notice flag alone is not enough: when the last result holds something other than an
    // offer, get_if gives null and no version is set.
    if (app.update.notice_visible) {
        if (const auto* offer = std::get_if<update_state::UpdateOffer>(&app.update.last_result.value)) {
            view.update_offer = offer->version;
        }
    }

    view.recording_status = app.recorder.recording_status.kind;
    if (app.signature.open()) {
        view.draw_modal = [&app](ui::UiState&, paint::Painter& painter, float w, float h) {
            paint_signature_dialog(app, painter, w, h);
        };
    }
    view.palette_open = app.palette.open;
    // Set even while the palette is closed; palette_open carries that state.
    view.draw_palette = [&app](ui::UiState& ui, paint::Painter& painter, float w, float h) {
        palette::draw_command_palette(ui, painter, w, h, app.palette);
    };
    // The banner is worked out here, from the view as filled so far, and captured by value. A
    // field set below this point would not count towards it, so this stays last.
    view.page_painter = [&app, banner = ui::notice_banner_shown(view)](ui::Page page, ui::UiState& ui,
                                                                       paint::Painter& painter, float w, float h) {
        paint_page(app, page, ui, painter, w, h, banner);
    };
    return view;
}

core::Result<void> redraw_window(App& app) {
    if (!app.main_window || !app.graphics) return core::success();
    platform::Window& window = *app.main_window;
    const platform::PhysicalSize size = window.inner_size();
    // Leaving here, before the exchange below, keeps the stored surface for the next paint. An
    // empty size counts as success, not as a failed frame.
    if (size.width == 0 || size.height == 0) return core::success();
    const double scale = ui_scale(app);

    const ui::FrameView view = build_frame_view(app);
    // The exchange gives the previous surface to the renderer and empties the slot in App. If
    // rendering fails the slot stays empty, and the next frame starts without a surface to pass
    // on.
    auto surface = ui::render_main_window(*app.graphics, size.width, size.height, static_cast<float>(scale), app.ui,
                                          view, std::exchange(app.frame_surface, std::nullopt));
    if (!surface.ok()) return surface.take_error();
    // Before the regions, which publish the frame's number last.
    publish_shown_texts(app.status_line.text, app.status_line.is_error, app.report_editor.signature_data,
                        app.report_editor.signature_label, workflow::field_text(app.report_editor, "summary"));
    publish_hit_regions(app.ui, scale);
    publish_upload_status(app.evidence.upload_rows, app.evidence.upload_message);
    auto shown = window.present(surface->data(), surface->width(), surface->height(),
                                static_cast<std::size_t>(surface->stride()));
    // Moved only after present has read the pixels. The surface is kept even when presenting
    // failed, and that failure is returned afterwards.
    app.frame_surface = std::move(surface).value();
    return shown;
}

// Only the size is needed, so no icon is passed. At a scale of 1.5 the 1020 by 690 window is drawn
// at 1530 by 1035 device pixels.
std::unique_ptr<paint::DrawingAhead> start_drawing_first_frame(double scale) {
    const platform::WindowAttributes attributes = main_window_attributes(std::nullopt);
    return ui::start_drawing_first_frame(platform::to_device_pixels(attributes.width, scale),
                                         platform::to_device_pixels(attributes.height, scale),
                                         static_cast<float>(scale));
}

void open_main_window(App& app, platform::ActiveEventLoop& loop) {
    if (app.main_window) return;

    // What needs no fonts goes first, while they load. Without a display
    // for them the program runs without overlay layers.
    if (auto layers = config_ui::create_overlay_windows(); layers.ok()) {
        // A failure here shows no error box: the slot stays empty, which the Recorder page reports
        // as Unavailable.
        app.overlay.overlay_windows = OverlayLayers(std::move(layers).value());
    }

    // The same search as `locate_game_window`, on the connection the
    // once-a-second check keeps anyway rather than on one of its own.
    app.environment.game_present = app.environment.game_watcher.find().has_value();

    // Comes before the window because the icon is drawn with these graphics, and because a failure
    // then ends the start with no window opened.
    auto graphics = paint::init_graphics_resources();
    if (!graphics.ok()) return fail_to_open(app, loop, graphics.error().message);

    std::optional<platform::WindowIcon> icon;
    // An icon that cannot be drawn is not fatal, the window just opens without one. The 64 by 64
    // given here must match what render_window_icon draws.
    if (auto rgba = paint::render_window_icon(*graphics)) icon = platform::WindowIcon{64, 64, std::move(*rgba)};

    auto window = loop.create_window(main_window_attributes(std::move(icon)));
    if (!window.ok()) return fail_to_open(app, loop, window.error().message);

    app.main_window.reset();
    app.main_window.emplace(std::move(window).value());
    app.graphics.reset();
    // Both slots must be filled before the redraw below, which would otherwise report success
    // without having painted.
    app.graphics.emplace(std::move(graphics).value());
    // Laid by the first frame when the window opened at the size and scale
    // they were drawn for.
    if (app.first_frame_layers) {
        // Needs the graphics stored above, which take the layers over; App then lets go of its own
        // handle.
        ui::keep_drawn_ahead(*app.graphics, *app.first_frame_layers);
        app.first_frame_layers.reset();
    }

    // Painted directly instead of through the loop, so that a first frame that fails can still end
    // the start with the error box.
    auto drawn = redraw_window(app);
    if (!drawn.ok()) return fail_to_open(app, loop, drawn.error().message);
    app.main_window->request_redraw();
    // Only now: listing a large library must not hold the first frame back.
    (void)sweep_clip_leftovers(app);
}

}  // namespace app
