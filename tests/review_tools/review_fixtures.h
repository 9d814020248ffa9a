/*
 * Builds the in-memory review data that tests start from, with no panel or network involved. The
 * full snapshot is the base: the draft helper prepares a change on that snapshot's first clip and
 * its revision 4, and the ready workspace takes the same snapshot with its clip list cut down to
 * one. The functions return fresh values, so a test may alter its copy without affecting another.
 */
#pragma once
// A review snapshot with every section, for the table tests.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "testing/review_setup.h"

namespace review_fixtures {

// The fourteen values are positional, so this list has to follow the members of Permissions in
// number and order.
inline review_tools::Permissions all_permissions() {
    return {true, true, true, true, true, true, true, true, true, true, true, true, true, true};
}

inline review_tools::Snapshot full_snapshot() {
    review_tools::Snapshot s;
    s.kind = "CADET_TRAINING";
    s.record_id = 501;
    s.revision = 4;
    s.title = "Cadet training";
    s.subject = "Cadet Rook Almer";
    s.permissions = all_permissions();
    // 600,000 ms is the longest duration the answer check accepts; the second clip is a short one.
    s.clips = {{"drill-1", "Drill", 600'000}, {"radio-2", "Radio", 1'500}};
    // Three forms of scoring: 0 to 10 in steps of 0.5, no score range at all, and 1 to 2 in steps
    // of 0.1.
    s.criteria = {
        {"drill", "Drill", "", {}, std::nullopt, 0.0, 10.0, 0.5},
        {"radio", "Radio", "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"tenths", "Tenths", "", {}, std::nullopt, 1.0, 2.0, 0.1},
    };
    // Comment 7 is still open and 8 is resolved, so a test can resolve 7.
    s.comments = {{7, "Sgt Quell", "Good", false, std::nullopt, {"drill-1", 1000}},
                  {8, "Sgt Quell", "Done", true, std::nullopt, {"drill-1", 2000}}};
    s.trainers = {{3001, "Corporal Ada Wren"}, {3002, "Private Bram Osk"}};
    s.tasks = {{11, "Rerun the drill", "Corporal Ada Wren", false}, {12, "Radio check", "Private Bram Osk", true}};
    s.lead_trainer = "Sergeant Mara Quell";
    // Amendment 21 awaits a response; 22 already has one and is resolved.
    s.amendments = {{21, "Captain Ilse Varro", "Fix the date", std::nullopt, false},
                    {22, "Captain Ilse Varro", "Add a clip", std::string("Added"), true}};
    s.history = {{"CT-1", "Cadet training", "Approved", "2026-01-02", "Sgt Quell", ""}};
    s.audit = {{"2026-02-01T10:00:00Z", "Sgt Quell", "Clip added", 2, "Drill"}};
    return s;
}

inline review_tools::ReviewDraft draft(review_tools::ReviewChangeType type, std::string text = "",
                                       std::uint64_t target = 0) {
    review_tools::ReviewDraft d;
    d.change_type = type;
    d.text = std::move(text);
    d.target_id = target;
    d.clip_id = "drill-1";
    d.at_ms = 1500;
    d.revision = 4;
    return d;
}

// An open review of record 501 whose one recording, "drill-1", is 2,000 ms
// long, selected at `position` with `media` open: ready to play.
inline review_tools::ReviewWorkspace ready_workspace(std::shared_ptr<review_tools::ReviewMedia> media,
                                                     std::uint64_t position) {
    review_tools::ReviewWorkspace w = review_tools::new_review_workspace();
    test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(w).record_number = 501;
    auto snapshot = full_snapshot();
    snapshot.clips = {{"drill-1", "Drill", 2000}};
    test_setup::review_fields(w).snapshot = std::make_unique<review_tools::Snapshot>(std::move(snapshot));
    test_setup::review_fields(w).selected_clip = "drill-1";
    test_setup::review_fields(w).position_ms = position;
    test_setup::review_fields(w).clip_media = std::move(media);
    return w;
}

}  // namespace review_fixtures
