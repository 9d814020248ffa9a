// The setup window in each of its phases, painted from fixture states.

#include <fmt/format.h>

#include <cerrno>
#include <string>

#include "installer/install_paths.h"
#include "installer/os_text.h"
#include "installer/setup_paint.h"
#include "installer/setup_window.h"
#include "scenes.h"
#ifdef _WIN32
#include "installer/windows_entries.h"
#endif

namespace snapshot {

namespace {

using installer::SetupPhaseKind;

// A member's folders as each system names them, so that each build's
// pictures show the install folder its members see.
#ifdef _WIN32
constexpr const char* kHome = "C:\\Users\\member";
constexpr const char* kDownloaded = "C:\\Users\\member\\Downloads\\Ostrel Companion Setup.exe";
// Lies under kHome, which fixture_view() passes to display_install_folder() along with a folder
// built from this one, so change the two together.
constexpr const char* kLocalAppData = "C:\\Users\\member\\AppData\\Local";
#else
constexpr const char* kHome = "/home/member";
constexpr const char* kDownloaded = "/home/member/Downloads/ostrel";
constexpr const char* kLocalAppData = "/home/member/.local/share";
#endif

// The build's own sentence for an installed copy that would not start,
// with the cause as the system words it (access denied).
std::string launch_failed_text() {
#ifdef _WIN32
    // fmt::runtime skips the compile-time check of the format string: a placeholder in
    // kLaunchFailed that does not fit this one argument throws fmt::format_error when the scene is
    // painted.
    return fmt::format(fmt::runtime(installer::kLaunchFailed), installer::win32_text(5));
#else
    return fmt::format(fmt::runtime(installer::kLaunchFailed), installer::os_text(EACCES));
#endif
}

// Returns a new app on each call, so a scene can change phase, focus or options without touching
// the next scene.
installer::SetupApp fixture_app() {
    installer::InstallPaths paths;
    paths.current_exe = kDownloaded;
    paths.local_app_data = kLocalAppData;
    // Needs local_app_data to be set first. Joining the installer's own constants keeps the
    // pictured folder in step with them.
    paths.installed_exe =
        paths.local_app_data / installer::kProgramsFolder / installer::kInstallFolder / installer::kInstalledName;
    return installer::make_setup_app(paths, installer::DesktopShortcut::Ticked, installer::OfferOpen::Yes, {});
}

installer::SetupView fixture_view(const installer::SetupApp& app, bool installed, float elapsed) {
    // parent_path() drops the file name, leaving the folder. The other two values come from the
    // scene, not from the disk or a clock, so the same scene gives the same view on each run.
    return {installer::display_install_folder(app.paths.installed_exe.parent_path(), kHome), installed, elapsed};
}

void paint(paint::Painter& p, installer::SetupApp& app, bool installed = false, float elapsed = 0) {
    installer::paint_setup(p, installer::kSetupWidth, installer::kSetupHeight, app,
                           fixture_view(app, installed, elapsed));
}

// Each row repeats 776 by 514, while paint() passes kSetupWidth and kSetupHeight; a change of
// window size has to be checked against both.
const Scene kScenes[] = {
    {"setup-ready", "setup window, ready to install, Install focused", 776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         app.focused = installer::SetupTarget::Install;
         paint(p, app);
     }},
    {"setup-ready-installed", "setup window over an installation (update or repair), no desktop shortcut, row hovered",
     776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         app.desktop_shortcut = false;
         app.hovered = installer::SetupTarget::Desktop;
         paint(p, app, true);
     }},
    {"setup-installing", "setup window installing, the second step current and pulsing", 776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         // The step counts from zero, so 1 is the second step.
         app.phase = {SetupPhaseKind::Installing, 1, {}};
         // A fixed elapsed time holds the pulse at one point; the other scenes leave it at 0.
         paint(p, app, false, 0.4f);
     }},
    {"setup-complete", "setup window complete, with Open Companion focused", 776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         app.phase = {SetupPhaseKind::Complete, 0, {}};
         app.focused = installer::SetupTarget::Open;
         paint(p, app, true);
     }},
    {"setup-complete-launch-failed", "setup window complete, opening the installed copy failed", 776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         app.phase = {SetupPhaseKind::Complete, 0, {}};
         // The phase stays Complete, because the install itself succeeded; the failure to open is
         // carried beside it.
         app.launch_error = launch_failed_text();
         paint(p, app, true);
     }},
    {"setup-complete-from-app", "setup window complete when opened from the app: Done alone", 776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         // fixture_app() asks for OfferOpen::Yes, so the offer is withdrawn here and the focus
         // below goes to Close instead of Open.
         app.offer_open = false;
         app.phase = {SetupPhaseKind::Complete, 0, {}};
         app.focused = installer::SetupTarget::Close;
         paint(p, app, true);
     }},
    {"setup-failed", "setup window after a failed install, Retry focused", 776, 514,
     [](paint::Painter& p) {
         auto app = fixture_app();
         // The blank line parts the advice to the member from the technical cause.
         app.phase = {SetupPhaseKind::Failed, 0,
                      "Another installation or removal may be running. Try again after it closes.\n\nlock acquisition "
                      "failed because the operation would block"};
         // Retry has no target of its own here: it takes the focus through Install, as in the
         // ready phase.
         app.focused = installer::SetupTarget::Install;
         paint(p, app);
     }},
};

}  // namespace

std::span<const Scene> setup_scenes() { return kScenes; }

}  // namespace snapshot
