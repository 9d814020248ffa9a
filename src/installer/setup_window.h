#pragma once
// The setup window: one fixed-size borderless window that offers the
// install (or update and repair), follows the install job's four steps and
// ends with success or failure. Its state is one SetupApp value on the
// setup process's main thread; the job runs on a worker and only posts
// SetupEvents back.
//
// The state machine below talks to the window and the loop through
// SetupHost, so it runs the same under the real loop and in tests.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/system_words.h"
#include "installer/install_paths.h"
#include "platform/event_loop.h"

namespace installer {

// What a click or key activates.
enum class SetupTarget : std::uint8_t {
    None,
    Minimize,
    Close,       // Cancel, Done, Escape
    TitleClose,  // the title bar's close glyph
    Desktop,     // the desktop shortcut box
    Install,     // Install or Retry
    Open,        // Open Companion
};

inline constexpr float kSetupWidth = 776;
inline constexpr float kSetupHeight = 514;
inline constexpr float kSetupTitleHeight = 45;
// Presses on the title bar left of this drag the window.
inline constexpr float kSetupDragRight = 670;
inline constexpr const char* kSetupTitle = "Ostrel Companion Setup";

enum class SetupPhaseKind : std::uint8_t { Ready, Installing, Complete, Failed };

struct SetupPhase {
    SetupPhaseKind kind = SetupPhaseKind::Ready;
    std::uint8_t step = 0;  // Installing: the step last reported
    std::string message;    // Failed: the job's error text
};

struct SetupHitRegion {
    SetupTarget target = SetupTarget::None;
    float x = 0, y = 0, width = 0, height = 0;  // logical pixels
};

struct SetupApp {
    InstallPaths paths;
    std::vector<SetupHitRegion> hit_regions;  // of the last paint, in paint order
    bool pointer_inside = false;
    float pointer_x = 0, pointer_y = 0;  // logical pixels
    SetupTarget hovered = SetupTarget::None;
    SetupTarget pressed = SetupTarget::None;
    SetupTarget focused = SetupTarget::None;
    std::optional<std::string> launch_error;
    SetupPhase phase;
    bool desktop_shortcut = true;
    bool offer_open = true;
    std::optional<std::string> run_error;  // a failure of the window itself
    platform::Instant next_frame{};
    platform::Instant install_start{};
    bool shift = false;
};

// The window and loop as the state machine uses them.
class SetupHost {
  public:
    virtual bool has_window() const = 0;
    virtual double scale_factor() const = 0;
    virtual platform::Instant now() const = 0;
    virtual void request_redraw() = 0;
    virtual void exit_loop() = 0;
    virtual void minimize() = 0;
    // The system move of the window from a press at (x, y), device pixels.
    virtual void start_drag(double x, double y) = 0;
    virtual void set_hand_cursor(bool hand) = 0;
    // Starts the install job on a worker; it posts SetupEvents back.
    virtual void start_install(const InstallPaths& paths, bool desktop_shortcut) = 0;
    virtual core::Result<void> launch_installed_app(const InstallPaths& paths) = 0;
    // Paints and shows a frame, refilling the hit regions.
    virtual core::Result<void> present_frame(SetupApp& app) = 0;
    // Fails when the window has gone (destroyed by another program).
    virtual core::Result<void> check_window() = 0;

  protected:
    ~SetupHost() = default;
};

// How setup opens: the desktop shortcut box ticked or not at first, and
// whether its end offers "Open Companion" (not when the running program
// started setup: it is open already).
enum class DesktopShortcut : bool { Unticked, Ticked };
enum class OfferOpen : bool { No, Yes };

SetupApp make_setup_app(InstallPaths paths, DesktopShortcut desktop_shortcut, OfferOpen offer_open,
                        platform::Instant now);

void handle_setup_window_event(SetupApp& app, SetupHost& host, const platform::WindowEvent& event);
void handle_setup_event(SetupApp& app, SetupHost& host, SetupEvent event);
void activate_setup_target(SetupApp& app, SetupHost& host, SetupTarget target);
// The instant the loop may sleep until, or none to wait for the next event.
std::optional<platform::Instant> run_setup_idle_tasks(SetupApp& app, SetupHost& host, bool minimized);

// Tab order is paint order.
void cycle_setup_focus(SetupApp& app, bool backwards);
SetupTarget setup_hit_test(std::span<const SetupHitRegion> regions, float x, float y);

// The setup process's loop and window; returns when the loop has ended:
// the loop's failure, else the window's failure, else success.
core::Result<void> run_setup_window(InstallPaths paths, DesktopShortcut desktop_shortcut, OfferOpen offer_open);

inline constexpr const char* kLaunchFailed = core::kSystemWords.installed_not_opened;

// Starts the installed copy with no arguments in its own folder, detached.
core::Result<void> launch_installed_copy(const InstallPaths& paths);

}  // namespace installer
