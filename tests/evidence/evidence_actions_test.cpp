/*
 * Drives handle_evidence_action with an optional picker, a context of permissions and one action,
 * then checks the two things it yields: the effect returned for the shell and what became of the
 * picker. Commands inside the picker change it in place and return None, while closing, applying,
 * playing and uploading come back as effects. The first test runs its commands on one picker, so
 * its steps depend on their order; the table tests build a new picker and context for each case.
 */
#include "evidence/evidence_actions.h"

#include <gtest/gtest.h>

#include "clip_ids.h"

#include <optional>
#include <vector>

namespace evidence {
namespace {

namespace ea = evidence_action;
namespace e = evidence_effect;

// The order matters: a new picker opens the first entry, clip 3. Each duration is the clip's
// number in seconds, so a duration also tells which clip is open.
const std::vector<PickerClip> kLibrary = {{clip_id(3), 3'000}, {clip_id(2), 2'000}, {clip_id(1), 1'000}};

// Grants every permission by default, so that a case turns off just the flag it is about and a
// refusal can be traced to that flag.
PickerContext context_for(std::size_t remaining_slots = 5) {
    PickerContext context;
    context.library = kLibrary;
    context.remaining_slots = remaining_slots;
    context.may_open = true;
    context.may_apply = true;
    context.plain_form = true;
    return context;
}

std::optional<EvidencePicker> open_picker(const std::vector<Selection>& chosen = {}) {
    return new_evidence_picker(chosen, kLibrary);
}

// The picker's own commands change only the open picker and never ask the
// shell for anything; without a picker they do nothing.
TEST(EvidenceActions, ClipCommandsChangeOnlyTheOpenPicker) {
    std::optional<EvidencePicker> picker = open_picker();
    const PickerContext context = context_for(1);
    // Captures the picker by reference, so each call starts from the state the previous one left,
    // and checks on the way that nothing is asked of the shell.
    const auto run = [&](const EvidenceAction& action) {
        EXPECT_EQ(handle_evidence_action(picker, context, action), EvidenceEffect{e::None{}});
    };

    run(ea::OpenLibraryClip{clip_id(2)});
    EXPECT_EQ(picker->current_clip, clip_id(2));
    EXPECT_EQ(picker->duration_ms, 2'000u);
    run(ea::OpenLibraryClip{clip_id(9)});  // not in the library
    EXPECT_EQ(picker->current_clip, clip_id(2));

    run(ea::SeekTo{500});
    run(ea::SetTrimIn{});
    // The start comes from the playhead at 500; with no earlier range, the end is the clip's
    // duration of 2,000.
    EXPECT_EQ(picker->current_trim, (PickerTrim{true, 500, 2'000}));
    run(ea::ResetTrim{});
    EXPECT_FALSE(picker->current_trim.present);

    run(ea::ToggleClip{clip_id(9)});  // not in the library: ignored
    EXPECT_TRUE(picker->selections.empty());
    run(ea::ToggleClip{clip_id(2)});
    run(ea::ToggleClip{clip_id(3)});  // past the report's one free slot
    // Clip 2 was the open clip, yet it is added without a trim because the range was reset just
    // before.
    EXPECT_EQ(picker->selections, (std::vector<Selection>{{clip_id(2), std::nullopt}}));
    EXPECT_FALSE(picker->error_text.empty());

    run(ea::ChangePage{5});  // three clips make one page
    EXPECT_EQ(picker->page, 0u);

    std::optional<EvidencePicker> closed;
    for (const EvidenceAction& action :
         {EvidenceAction{ea::OpenLibraryClip{clip_id(1)}}, EvidenceAction{ea::ToggleClip{clip_id(1)}},
          EvidenceAction{ea::SeekTo{100}}, EvidenceAction{ea::SetTrimOut{}}, EvidenceAction{ea::PlayClip{}}}) {
        EXPECT_EQ(handle_evidence_action(closed, context, action), EvidenceEffect{e::None{}});
        // A command sent while no picker is open must not create one.
        EXPECT_FALSE(closed);
    }
}

// Taking the selection closes the picker only while the report takes
// evidence; the panel's clips are browsed from the report's form alone.
TEST(EvidenceActions, TheSelectionReachesTheShellOnlyWhenTheReportTakesIt) {
    // The trim is there so that comparing effects also proves that ranges reach the shell along
    // with the ids.
    const std::vector<Selection> chosen = {{clip_id(1), Trim{100, 900}}};
    struct Case {
        const char* name;
        EvidenceAction action;
        bool picker_open;
        bool may_apply;
        bool plain_form;
        EvidenceEffect effect;
        // False also covers the cases that start without a picker, where there was none to keep.
        bool picker_stays;
    };
    // The flag in the UseSelection effect tells the shell whether to go on to browsing. With no
    // picker there is nothing to apply, so the browse action becomes BrowsePanelClips; away from
    // the plain form it is refused even though applying is allowed.
    const Case cases[] = {
        {"use", ea::UseSelection{}, true, true, true, e::UseSelection{chosen, false}, false},
        {"use, refused", ea::UseSelection{}, true, false, true, e::None{}, true},
        {"use without a picker", ea::UseSelection{}, false, true, true, e::None{}, false},
        {"use and browse", ea::UseSelectionAndBrowse{}, true, true, true, e::UseSelection{chosen, true}, false},
        {"use and browse, refused", ea::UseSelectionAndBrowse{}, true, false, true, e::None{}, true},
        {"browse without a picker", ea::UseSelectionAndBrowse{}, false, true, true, e::BrowsePanelClips{}, false},
        {"browse off the form", ea::UseSelectionAndBrowse{}, true, true, false, e::None{}, true},
    };
    for (const Case& c : cases) {
        std::optional<EvidencePicker> picker = c.picker_open ? open_picker(chosen) : std::nullopt;
        PickerContext context = context_for();
        context.may_apply = c.may_apply;
        context.plain_form = c.plain_form;
        EXPECT_EQ(handle_evidence_action(picker, context, c.action), c.effect) << c.name;
        EXPECT_EQ(picker.has_value(), c.picker_stays) << c.name;
        if (picker) {
            // A refusal must cost the user nothing: the picker stays open with its selections and
            // their trims intact.
            EXPECT_EQ(picker->selections, chosen) << c.name;
        }
    }
}

// What only the shell can do is asked of it: reading the library before
// the picker opens, giving up that wait, playing a file, the upload run.
TEST(EvidenceActions, TheShellIsAskedForWhatOnlyItCanDo) {
    struct Case {
        const char* name;
        EvidenceAction action;
        bool picker_open;
        bool may_open;
        EvidenceEffect effect;
        bool picker_after;
    };
    // Opening returns an effect and leaves the picker empty, since the library has yet to be read.
    // Cancel gives PickerClosed with or without a picker, which lets it end that wait too.
    // PlayClip names clip 3, the one a new picker opens.
    const Case cases[] = {
        {"open", ea::OpenPicker{}, false, true, e::OpenPicker{}, false},
        {"open, refused", ea::OpenPicker{}, false, false, e::None{}, false},
        {"cancel", ea::CancelPicker{}, true, true, e::PickerClosed{}, false},
        {"cancel while waiting for the list", ea::CancelPicker{}, false, true, e::PickerClosed{}, false},
        {"play the open clip", ea::PlayClip{}, true, true, e::PlayClip{clip_id(3)}, true},
        {"retry the upload", ea::RetryUpload{}, false, true, e::RetryUpload{}, false},
        {"back to review", ea::BackToReview{}, true, true, e::BackToReview{}, true},
    };
    for (const Case& c : cases) {
        std::optional<EvidencePicker> picker = c.picker_open ? open_picker() : std::nullopt;
        PickerContext context = context_for();
        context.may_open = c.may_open;
        EXPECT_EQ(handle_evidence_action(picker, context, c.action), c.effect) << c.name;
        EXPECT_EQ(picker.has_value(), c.picker_after) << c.name;
    }
}

}  // namespace
}  // namespace evidence
