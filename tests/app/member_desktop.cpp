/*
 * Sets up a desktop on which the real program can run against a development panel, then drives
 * that program from outside through xdotool. A ProgramScreen finds a control by reading the
 * regions file, turns its centre into screen coordinates and sends pointer or keyboard input
 * there. It keeps a tally of the clicks, wheel turns and characters it has sent, and after each of
 * these it waits until the counts in the frames file have reached that tally. The training steps
 * are chains of such calls that stop at the first failure. Member ties panel, desktop, program and
 * screen together, and its open must succeed before the screen is used.
 */
#include "member_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/json.h"
#include "program_runner.h"

namespace member_desktop {

namespace {
// Compared for exact equality with the pixel at (600, 20) of a window, so a change of the title
// bar's colour has to be made here too, or no window ever counts as painted.
constexpr std::uint32_t kHeader = 0x131e2a;
}

// The two files work as a pair: mimeapps.list in the configuration folder names the desktop entry
// in the data folder, so the entry's file name must be the same in both. The %u in Exec is where
// the opened link is passed to the browser.
Desktop::Desktop(const std::filesystem::path& browser) {
    std::filesystem::create_directories(data / "applications");
    testing_support::write_text(data / "applications" / "ostrel-test-browser.desktop",
                                "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.string() +
                                    " %u\nMimeType=x-scheme-handler/https;\n");
    testing_support::write_text(config / "mimeapps.list",
                                "[Default Applications]\nx-scheme-handler/https=ostrel-test-browser.desktop\n");
}

// Pointing both XDG variables at this desktop's own folders keeps the user's real browser choice
// and program data out of the test.
std::map<std::string, std::string> Desktop::environment(testing_support::DevPanel& panel) const {
    return {{"XDG_DATA_HOME", data.path().string()},
            {"XDG_CONFIG_HOME", config.path().string()},
            {"OSTREL_TEST_PANEL_CA", panel.ca_file().string()},
            {"OSTREL_TEST_PANEL_PORT", std::to_string(panel.port())}};
}

std::map<std::string, std::string> Desktop::environment_with_regions(testing_support::DevPanel& panel) const {
    auto env = environment(panel);
    env["OSTREL_TEST_HIT_REGIONS"] = hit_regions().string();
    env["OSTREL_TEST_FRAMES"] = frames().string();
    return env;
}

// Files left behind would mislead the next ProgramScreen, which takes the counts it finds as its
// starting point. With 5 old releases on file it would wait for a 6th, while a newly started
// program has handled just one. The error code overload keeps a file that cannot be removed from
// throwing.
void Desktop::forget_screen() const {
    std::error_code ignored;
    std::filesystem::remove(hit_regions(), ignored);
    std::filesystem::remove(frames(), ignored);
}

// The picture comes from FFmpeg's generated test source, so no input file is needed. `seconds`
// goes into the command as written, and the path stands in single quotes, so it must not contain
// one itself.
std::optional<core::Uuid> plant_clip(const std::filesystem::path& clips, const char* seconds) {
    const core::Uuid id = core::Uuid::random_v4();
    const std::string command = std::string("ffmpeg -v error -n -f lavfi -i testsrc2=size=320x240:rate=30 -t ") +
                                seconds + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -an '" +
                                (clips / (id.hyphenated() + ".mp4")).string() + "'";
    if (program_runner::run_command(command) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        return std::nullopt;
    }
    return id;
}

std::optional<core::Json> read_json_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = core::parse_json(text.str());
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed).value();
}

std::optional<x_probe::WindowInfo> wait_for_main_window(x_probe::Connection& x, std::chrono::milliseconds limit) {
    return x_probe::wait_for(
        [&]() -> std::optional<x_probe::WindowInfo> {
            // Dialogs are passed over even when their pixel matches. The position returned is the
            // one at this moment, and ProgramScreen computes its points from it, so the window
            // must stay where it is afterwards.
            for (const auto& w : x.find_windows("Ostrel Companion")) {
                if (!w.dialog && x.pixel(w.x + 600, w.y + 20) == kHeader) return w;
            }
            return std::nullopt;
        },
        limit);
}

// m_frames is built from the member m_regions, as the parameter has been moved from by then. This
// relies on m_regions being declared before m_frames in the class.
ProgramScreen::ProgramScreen(x_probe::WindowInfo window, std::filesystem::path regions)
    : m_window(window), m_regions(std::move(regions)), m_frames(frames_beside(m_regions)) {
    // Whatever the program handled before this screen was made.
    if (const auto now = handled()) m_sent = *now;
}

// Gives none when the file holds no JSON object, which the polling in caught_up treats as "not
// yet". A count absent from the object reads as 0.
std::optional<ProgramScreen::Handled> ProgramScreen::handled() const {
    std::ifstream in(m_frames);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = core::parse_json(text.str());
    if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
    return Handled{parsed->value("releases", std::uint64_t{0}), parsed->value("wheels", std::uint64_t{0}),
                   parsed->value("characters", std::uint64_t{0})};
}

// Needs all three counts to reach the tally, whichever input was sent last. After a timeout the
// tally is not lowered: if one click of four was lost, later waits still ask for four releases and
// fail as well.
bool ProgramScreen::caught_up(std::string_view what) const {
    const bool done = static_cast<bool>(testing_support::wait_until(
        [&] {
            const auto now = handled();
            return now && now->releases >= m_sent.releases && now->wheels >= m_sent.wheels &&
                   now->characters >= m_sent.characters;
        },
        "the program to handle the input sent", kWait));
    if (!done) {
        const Handled now = handled().value_or(Handled{});
        std::fprintf(stderr,
                     "%.*s: the program handled %llu of %llu clicks, %llu of %llu wheel turns, %llu of %llu "
                     "characters\n",
                     static_cast<int>(what.size()), what.data(), static_cast<unsigned long long>(now.releases),
                     static_cast<unsigned long long>(m_sent.releases), static_cast<unsigned long long>(now.wheels),
                     static_cast<unsigned long long>(m_sent.wheels), static_cast<unsigned long long>(now.characters),
                     static_cast<unsigned long long>(m_sent.characters));
    }
    return done;
}

// Regions are relative to the window, so the window's origin is added to the centre after its
// fraction is cut off. A region at x 20 with width 85 has its centre at 62.5, taken as 62; in a
// window at x 100 that gives 162. The first match in file order wins.
template <class Match>
std::optional<FoundTarget> ProgramScreen::first_region(Match match) const {
    std::ifstream in(m_regions);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = core::parse_json(text.str());
    if (!parsed.ok() || !parsed->is_array()) return std::nullopt;
    for (const auto& region : *parsed) {
        std::string target = region.value("target", "");
        if (!match(target)) continue;
        const double x = region["x"].get<double>() + region["width"].get<double>() / 2;
        const double y = region["y"].get<double>() + region["height"].get<double>() / 2;
        return FoundTarget{std::move(target), {m_window.x + static_cast<int>(x), m_window.y + static_cast<int>(y)}};
    }
    return std::nullopt;
}

std::optional<Point> ProgramScreen::find(std::string_view target) const {
    auto found = first_region([&](const std::string& t) { return t == target; });
    if (!found) return std::nullopt;
    return found->at;
}

std::optional<FoundTarget> ProgramScreen::find_prefix(std::string_view prefix) const {
    return first_region([&](const std::string& t) { return t.starts_with(prefix); });
}

std::optional<Point> ProgramScreen::wait_for(std::string_view target, std::chrono::milliseconds limit) const {
    return x_probe::wait_for([&] { return find(target); }, limit);
}

std::optional<FoundTarget> ProgramScreen::wait_for_prefix(std::string_view prefix,
                                                          std::chrono::milliseconds limit) const {
    return x_probe::wait_for([&] { return find_prefix(prefix); }, limit);
}

// Turns the wheel downwards only, so a target above the visible part is not found. A target
// already on screen is returned without touching the pointer. With 30 notches the loop looks and
// turns up to 31 times, and the last look after it does not wait.
std::optional<Point> ProgramScreen::scroll_to(std::string_view target, Point over, int notches) const {
    using namespace std::chrono_literals;
    std::fprintf(stderr, "looking for %.*s\n", static_cast<int>(target.size()), target.data());
    for (int i = 0; i <= notches; ++i) {
        // Each notch's frame is in before the regions are read; the short
        // look gives content that arrives by itself (a record's review) a
        // moment before the page moves on.
        if (auto found = wait_for(target, 400ms)) return found;
        // The wheel acts on what lies under the pointer, so the pointer has to be over the
        // scrolling area before the turn.
        move(over);
        if (!wheel_down()) return std::nullopt;
    }
    return find(target);
}

// True means that the control was found and the program counted the release, not that the control
// did what the caller expects of it.
bool ProgramScreen::click(std::string_view target, std::chrono::milliseconds limit) const {
    const auto at = wait_for(target, limit);
    std::fprintf(stderr, "click %.*s: %s\n", static_cast<int>(target.size()), target.data(), at ? "found" : "missing");
    if (!at) return false;
    return click_at(*at);
}

std::optional<std::string> ProgramScreen::click_prefix(std::string_view prefix, std::chrono::milliseconds limit) const {
    const auto found = wait_for_prefix(prefix, limit);
    std::fprintf(stderr, "click %.*s: %s\n", static_cast<int>(prefix.size()), prefix.data(),
                 found ? found->target.c_str() : "missing");
    // Clicks the point found together with the target rather than looking again, so that the
    // returned text belongs to the region that was clicked.
    if (!found || !click_at(found->at)) return std::nullopt;
    return found->target;
}

bool ProgramScreen::click_at(Point p) const {
    move(p);
    xdo("click 1");
    // One xdotool click is a press and a release, and the program counts releases, so each click
    // adds one.
    ++m_sent.releases;
    // The next step looks at the frame drawn after the click, and types
    // only once a field the click focused takes the keys.
    return caught_up("click");
}

bool ProgramScreen::wheel_down() const {
    // Button 5 is the wheel turned down by one notch in X.
    xdo("click 5");
    ++m_sent.wheels;
    return caught_up("wheel");
}

// Leaves the button held and waits for nothing; `release` must follow, and moves made in between
// form a drag.
void ProgramScreen::press() const { xdo("mousedown 1"); }

bool ProgramScreen::release() const {
    xdo("mouseup 1");
    ++m_sent.releases;
    return caught_up("release");
}

// Takes screen coordinates; a position inside the window goes through window_point first. Moves
// are not tallied, so nothing here waits for them.
void ProgramScreen::move(Point p) const { xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)); }

// Visits the controls from the top of the form to the bottom, because scroll_to cannot go back up
// to one that has scrolled out of view.
bool ProgramScreen::fill_training_notes(Point form_area, const std::string& summary) const {
    const auto experience = scroll_to("workflow:OpenChoices:swrpExperience", form_area);
    if (!experience || !click_at(*experience)) return false;
    if (!click("workflow:PickChoice:0")) {
        std::fprintf(stderr, "no choices for the experience\n");
        return false;
    }
    for (const char* check : {"workflow:ToggleCheck:check.uniform", "workflow:ToggleCheck:check.full_rundown_drills",
                              "workflow:ToggleCheck:check.rules_quiz"}) {
        const auto at = scroll_to(check, form_area);
        if (!at) {
            std::fprintf(stderr, "%s not found\n", check);
            return false;
        }
        if (!click_at(*at)) return false;
    }
    const auto field = scroll_to("workflow:FocusField:summary", form_area);
    if (!field || !click_at(*field) || !type(summary)) return false;
    // Tab is sent after the typed text has been counted, and is itself not waited for.
    xdo("key Tab");
    return true;
}

bool ProgramScreen::start_cadet_training(const std::string& cadet) const {
    if (!click("page:CadetTraining") || !click("workflow:ChooseActionType:CADET_TRAINING")) return false;
    // The member search has the keyboard when the record opens.
    if (!wait_for("workflow:FocusField:query") || !type(cadet)) return false;
    // The results may arrive some time after the typing was handled; click waits for the first one
    // to show up. Results and steps are numbered from 0, so step 1 below is the second.
    if (!click("workflow:PickSearchResult:0")) {
        std::fprintf(stderr, "no cadet found for %s\n", cadet.c_str());
        return false;
    }
    return click("workflow:GoToStep:1");
}

std::optional<Point> ProgramScreen::review_for_confirm() const {
    if (!click("workflow:ReviewOperation:SUBMIT")) {
        std::fprintf(stderr, "no \"Review and sign\"\n");
        return std::nullopt;
    }
    // Only locates the button and leaves the click to the caller. Sixty notches at up to 400 ms a
    // look give the review more than 24 seconds to appear.
    return scroll_to("workflow:ConfirmOperation", window_point(500, 400), 60);
}

bool ProgramScreen::choose_seal_and_sign(Point form_area) const {
    const auto seal = scroll_to("workflow:OpenChoices:selectedStampId", form_area);
    if (!seal || !click_at(*seal)) return false;
    if (!click("workflow:PickChoice:0")) {
        std::fprintf(stderr, "no seals offered\n");
        return false;
    }
    const auto draw = scroll_to("action:OpenSignaturePad", form_area);
    if (!draw || !click_at(*draw)) return false;

    // The pad's drawing area is (224, 257, 572, 199); "Use signature" is
    // centred at (734, 487).
    // The pointer's moves reach the program in order, before the release
    // it waits for: the stroke is whole, however slowly it is handled.
    move(window_point(300, 340));
    // The pointer is already at the stroke's first point, so the press starts inside the drawing
    // area. That area spans x 224 to 796 and y 257 to 456, and all points of the stroke, up to the
    // release at (700, 330), lie within it.
    press();
    for (const auto& [px, py] : {std::pair{360, 300}, {430, 380}, {520, 310}, {610, 370}, {700, 330}}) {
        move(window_point(px, py));
    }
    if (!release()) return false;
    return click_at(window_point(734, 487));
}

// The text is put in single quotes for the shell, so it must not contain one.
bool ProgramScreen::type(const std::string& text) const {
    xdo("type --delay 40 '" + text + "'");
    // Code points, as the program counts what it takes.
    for (const char c : text) {
        // Skips UTF-8 continuation bytes, whose top two bits are 10. For "é", bytes 0xC3 0xA9, the
        // first masks to 0xC0 and counts, the second masks to 0x80 and does not, which makes one
        // character.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++m_sent.characters;
    }
    return caught_up("typing");
}

// The exit status is dropped, so a failed click, wheel turn or typed text shows only when
// caught_up runs out of time.
void ProgramScreen::xdo(const std::string& command) {
    program_runner::run_command("xdotool " + command + " >/dev/null 2>&1");
}

std::optional<ProgramScreen> open_main_window(x_probe::Connection& x, const std::filesystem::path& regions,
                                              std::chrono::milliseconds limit) {
    const auto window = wait_for_main_window(x, limit);
    if (!window) return std::nullopt;
    // xdo names no window when it sends keys, so they go to whichever window has the focus.
    x.focus(window->id);
    return ProgramScreen(*window, regions);
}

bool sign_in(const ProgramScreen& screen, testing_support::DevPanel& panel) {
    const auto answered = [&] {
        std::size_t count = 0;
        for (const auto& r : panel.requests_to("/me")) count += r.method == "GET" && r.status == 200;
        return count;
    };
    // Counted before the click, so that answers from an earlier sign-in do not pass for this one:
    // with 2 already logged, the wait ends at the 3rd.
    const std::size_t before = answered();
    if (!screen.click("action:SignIn")) return false;
    return static_cast<bool>(
        testing_support::wait_until([&] { return answered() > before; }, "the browser's approval of the sign-in"));
}

Member::Member(const std::filesystem::path& panel_certs, const std::filesystem::path& browser)
    : panel(0, panel_certs), desktop(browser) {
    core::Json quick = {{"pollIntervalSeconds", 1}};
    panel.control("POST", "/sign-in", &quick);
}

::testing::AssertionResult Member::open(const std::map<std::string, std::string>& environment) {
    // The old program has to end before its files are removed, or it could publish another frame
    // after that and leave stale counts for the new screen.
    screen.reset();
    program.reset();
    desktop.forget_screen();
    program.emplace(program_runner::program_path(), environment, error_log);
    // Reads the regions from this desktop's fixed path, so `environment` must tell the program to
    // publish there, as environment_with_regions does.
    screen = open_main_window(x, desktop.hit_regions());
    if (!screen) return ::testing::AssertionFailure() << "no painted main window";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Member::start_signed_in(const std::map<std::string, std::string>& environment) {
    if (auto opened = open(environment); !opened) return opened;
    if (!sign_in(*screen, panel))
        return ::testing::AssertionFailure() << "the browser's approval never reached the program";
    return ::testing::AssertionSuccess();
}

// Looks through all requests the panel has logged, so one answered before this call satisfies it
// at once.
bool wait_for_request(testing_support::DevPanel& panel, std::string_view method, std::string_view api_path,
                      std::chrono::milliseconds limit) {
    return static_cast<bool>(testing_support::wait_until(
        [&] {
            for (const auto& r : panel.requests_to(api_path)) {
                if (r.method == method && (r.status == 200 || r.status == 201)) return true;
            }
            return false;
        },
        "the panel's answer", limit));
}

}  // namespace member_desktop
