/*
 * Turns one studio command into calls on the studio state and the replay, and returns as a
 * StudioEffect the work left to the caller. Commands that alter the stills go through
 * changing_stills, which stops a running playback before the change is made and then asks for a
 * new preview. The others return None after their own call, or hand back an effect such as an
 * export without touching the state. Clip ids are looked up in the library before a path is built
 * from them, so an id that is not listed selects and plays nothing.
 */
#include "recording_tools/studio_commands.h"

#include <algorithm>

#include "core/overloaded.h"
#include "recording_tools/studio_actions.h"
#include "recording_tools/studio_playback.h"

namespace recording_tools {

namespace {

using core::Overloaded;
namespace c = studio_command;
namespace e = studio_effect;

// The pointer points into the library's own span, so it is good only as long as that list. Null
// when nothing is selected or when the selected clip is not in the list.
const media::LocalClip* selected_library_clip(const StudioState& studio, const StudioLibrary& library) {
    const auto& selected = studio.view().selected_clip;
    if (!selected) return nullptr;
    for (const media::LocalClip& clip : library.clips)
        if (clip.id == *selected) return &clip;
    return nullptr;
}

// One command both starts and stops. Only a stop asks for stills; a start returns None, since its
// pictures come from pump_studio_playback.
StudioEffect toggle_comparison_playback(StudioState& studio, const StudioLibrary& library) {
    // A stopped playback leaves stills of where it started.
    if (studio.view().playback) return stop_studio_playback(studio) ? StudioEffect{e::RenderPreview{}} : e::None{};
    const StudioView& view = studio.view();
    if (!view.selected_clip || !view.comparison_clip) return e::None{};
    auto left = library.clip_path(*view.selected_clip);
    auto right = library.clip_path(*view.comparison_clip);
    if (!left || !right) return e::None{};
    // A refusal or a failed start reaches the user only through the message line. A successful
    // start has already set its own loading message.
    if (auto started = start_studio_playback(studio, *left, *right); !started)
        studio.show_message(started.error().message);
    return e::None{};
}

// The commands that change what the stills show: a running playback stops
// first, and the command's own preview follows. A stopped playback leaves
// stills of where it started, so they are rendered again even when the
// command then does nothing.
template <class Change>
StudioEffect changing_stills(StudioState& studio, Change change) {
    // Stopped before the change, so that a seek or shift begins from the playheads the last frame
    // left and no later frame can move them again.
    const bool stopped = stop_studio_playback(studio);
    // change() stands first on purpose: written the other way round, a stopped playback would
    // short-circuit the test and the command itself would never run.
    return change() || stopped ? StudioEffect{e::RenderPreview{}} : e::None{};
}

}  // namespace

std::optional<std::filesystem::path> StudioLibrary::clip_path(const core::Uuid& id) const {
    // The path is made from the folder and the id alone, so the id is checked against the list
    // first.
    if (!folder ||
        std::none_of(clips.begin(), clips.end(), [&](const media::LocalClip& clip) { return clip.id == id; }))
        return std::nullopt;
    return media::clip_path(*folder, id);
}

StudioEffect handle_studio_command(StudioState& studio, InstantReplay& replay, const StudioLibrary& library,
                                   const StudioCommand& command) {
    // std::visit needs one return type from all the handlers. Those that return a bare effect
    // therefore name StudioEffect, while those that pass on a helper's result already have it.
    return std::visit(
        Overloaded{
            [&](const c::SelectClip& select) {
                return changing_stills(studio, [&] {
                    // False means nothing changed: no preview is asked for unless a playback was
                    // stopped on the way.
                    if (!library.clip_path(select.clip)) return false;
                    select_clip(studio, select.clip);
                    return true;
                });
            },
            [&](const c::ToggleCompareClip& compare) {
                return changing_stills(studio, [&] {
                    // An unlisted id ends the test here, so the comparison clip is left as it was.
                    return library.clip_path(compare.clip) && toggle_comparison_clip(studio, compare.clip);
                });
            },
            [&](const c::SeekFraction& seek) {
                return changing_stills(studio, [&] {
                    seek_fraction(studio, seek.per_mille);
                    return true;
                });
            },
            [&](const c::ShiftRightClip& shift) {
                return changing_stills(studio, [&] {
                    shift_right_clip(studio, shift.ms);
                    return true;
                });
            },
            [&](const c::TogglePrivacyArea& toggle) {
                return changing_stills(studio, [&] {
                    toggle_privacy_area(studio, toggle.area);
                    return true;
                });
            },
            [&](const c::ClearBlur&) {
                return changing_stills(studio, [&] {
                    clear_privacy_areas(studio);
                    return true;
                });
            },
            [&](const c::SetIn&) -> StudioEffect {
                set_in_point(studio);
                return e::None{};
            },
            [&](const c::KeepRange&) -> StudioEffect {
                keep_range(studio);
                return e::None{};
            },
            [&](const c::ClearCuts&) -> StudioEffect {
                clear_cuts(studio);
                return e::None{};
            },
            [](const c::ExportEdit&) -> StudioEffect { return e::Export{false}; },
            [](const c::ExportComparison&) -> StudioEffect { return e::Export{true}; },
            [&](const c::ToggleComparisonPlayback&) { return toggle_comparison_playback(studio, library); },
            [&](const c::RenameMoment& rename) -> StudioEffect {
                if (const media::LocalClip* clip = selected_library_clip(studio, library))
                    open_moment_name_editor(studio, clip->moments, rename.at);
                return e::None{};
            },
            [&](const c::SaveMomentName&) -> StudioEffect {
                // Without a folder there is nowhere to write the name, and the editor is left as
                // it is.
                if (!library.folder) return e::None{};
                // This must finish before the save below, which writes into the same folder. The
                // test is needed because calling an empty std::function throws.
                if (library.wait_for_sweep) library.wait_for_sweep();
                // The clip list is read again only when the save reports true.
                return save_moment_name(studio, *library.folder) ? StudioEffect{e::RescanClips{}} : e::None{};
            },
            [&](const c::CancelMomentName&) -> StudioEffect {
                close_moment_name_editor(studio);
                return e::None{};
            },
            [&](const c::ClipsPage& page) -> StudioEffect {
                show_clips_page(studio, page.page);
                return e::None{};
            },
            [&](const c::MomentsPage& page) -> StudioEffect {
                show_moments_page(studio, page.page);
                return e::None{};
            },
            [&](const c::ToggleReplay&) -> StudioEffect {
                // A session told to stop stays until its end arrives;
                // pressing again only raises its flag again.
                if (!replay.running()) return e::StartReplay{};
                replay.request_stop();
                return e::None{};
            },
            [&](const c::ReplayLength& length) -> StudioEffect {
                // Zero and negative lengths are dropped before the cast, which would turn -1 into
                // a huge unsigned number. Whether the replay took the length is not reported.
                if (length.seconds > 0) (void)replay.set_seconds(static_cast<std::uint64_t>(length.seconds));
                return e::None{};
            },
            [](const c::SaveReplay&) -> StudioEffect { return e::SaveReplay{}; },
        },
        command);
}

}  // namespace recording_tools
