/*
 * Turns one user command into a change of the open picker, an effect for the caller to carry out,
 * or both. Commands on a clip, the playhead, the page or the trim edit the picker in place through
 * the selection rules and picker commands, and return no effect. Commands that close the picker
 * move its selections into the returned effect first, because the picker is destroyed here. The
 * context is read but not changed, and its flags decide whether opening and applying are allowed.
 */
#include "evidence/evidence_actions.h"

#include <algorithm>
#include <utility>

#include "core/overloaded.h"
#include "evidence/selection_rules.h"

namespace evidence {

namespace {

namespace ea = evidence_action;
namespace e = evidence_effect;

// The result points into the caller's library span, so it is good for this command and must not be
// kept. An id that is not listed gives null.
const PickerClip* library_clip(const PickerContext& context, const core::Uuid& id) {
    const auto found = std::find_if(context.library.begin(), context.library.end(),
                                    [&](const PickerClip& clip) { return clip.id == id; });
    return found == context.library.end() ? nullptr : &*found;
}

// The picker closes with its selection, unless the report takes no
// evidence now (the picker then stays open).
std::optional<std::vector<Selection>> take_selection(std::optional<EvidencePicker>& picker,
                                                     const PickerContext& context) {
    if (!context.may_apply || !picker) return std::nullopt;
    // The list has to leave before the reset destroys the picker. An empty list still comes back
    // as a value, so callers can tell "nothing chosen" from "refused".
    std::vector<Selection> selections = std::move(picker->selections);
    picker.reset();
    return selections;
}

}  // namespace

EvidenceEffect handle_evidence_action(std::optional<EvidencePicker>& picker, const PickerContext& context,
                                      const EvidenceAction& action) {
    // A command on the open picker's clip, which changes nothing else.
    const auto on_picker = [&](auto&& change) -> EvidenceEffect {
        // With the picker closed the change is skipped and the command ends quietly, so the
        // lambdas passed in may rely on a live picker.
        if (picker) change(*picker);
        return e::None{};
    };
    return std::visit(core::Overloaded{
                          [&](const ea::OpenPicker&) -> EvidenceEffect {
                              if (!context.may_open) return e::None{};
                              return e::OpenPicker{};
                          },
                          [&](const ea::CancelPicker&) -> EvidenceEffect {
                              // The effect is returned even when no picker was open, because one
                              // may still be waiting for the library list and has to give up.
                              picker.reset();
                              return e::PickerClosed{};
                          },
                          [&](const ea::UseSelection&) -> EvidenceEffect {
                              auto selections = take_selection(picker, context);
                              if (!selections) return e::None{};
                              return e::UseSelection{std::move(*selections), false};
                          },
                          [&](const ea::UseSelectionAndBrowse&) -> EvidenceEffect {
                              if (!context.plain_form) return e::None{};
                              // Without a picker there is no selection to apply, so this path
                              // comes before the `may_apply` check inside `take_selection` and
                              // does not depend on it.
                              if (!picker) return e::BrowsePanelClips{};
                              auto selections = take_selection(picker, context);
                              if (!selections) return e::None{};
                              return e::UseSelection{std::move(*selections), true};
                          },
                          [&](const ea::PlayClip&) -> EvidenceEffect {
                              if (!picker || !picker->current_clip) return e::None{};
                              return e::PlayClip{*picker->current_clip};
                          },
                          [](const ea::RetryUpload&) -> EvidenceEffect { return e::RetryUpload{}; },
                          [](const ea::BackToReview&) -> EvidenceEffect { return e::BackToReview{}; },
                          [&](const ea::OpenLibraryClip& open) {
                              return on_picker([&](EvidencePicker& p) {
                                  // Opening the clip again would rewind the playhead, drop the
                                  // preview and reload the trim from the selection, which loses a
                                  // range set on a clip that is not selected yet.
                                  if (p.current_clip == open.clip) return;
                                  if (const PickerClip* clip = library_clip(context, open.clip))
                                      open_clip_for_trim(p, *clip);
                              });
                          },
                          [&](const ea::ToggleClip& toggle) {
                              return on_picker([&](EvidencePicker& p) {
                                  // An id that is no longer in the library is ignored both for
                                  // adding and for removing. The limit counts the local clips the
                                  // report may still hold, and the rule compares it with the
                                  // picker's whole list.
                                  if (library_clip(context, toggle.clip))
                                      toggle_clip_selection(p, toggle.clip, context.remaining_slots);
                              });
                          },
                          [&](const ea::ChangePage& change) {
                              return on_picker([&](EvidencePicker& p) {
                                  change_picker_page(p, context.library.size(), change.step);
                              });
                          },
                          [&](const ea::SeekTo& seek) {
                              return on_picker([&](EvidencePicker& p) { seek_picker(p, seek.position_ms); });
                          },
                          [&](const ea::SetTrimIn&) {
                              return on_picker([](EvidencePicker& p) { set_trim_point(p, TrimPoint::In); });
                          },
                          [&](const ea::SetTrimOut&) {
                              return on_picker([](EvidencePicker& p) { set_trim_point(p, TrimPoint::Out); });
                          },
                          [&](const ea::ResetTrim&) { return on_picker([](EvidencePicker& p) { reset_trim(p); }); },
                      },
                      action);
}

}  // namespace evidence
