#pragma once
// Set-up of a studio state for tests and the snapshot scenes: states that
// would take clips on disk and many commands to reach are written in place.
// The program itself changes the studio only through its rules.

#include "recording_tools/studio_state.h"

namespace recording_tools {

struct StudioSetup {
    static StudioView& fields(StudioState& studio) { return studio.state_; }
};

}  // namespace recording_tools

namespace test_setup {

inline recording_tools::StudioView& studio_fields(recording_tools::StudioState& studio) {
    return recording_tools::StudioSetup::fields(studio);
}

}  // namespace test_setup
