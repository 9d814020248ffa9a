/*
 * Builds snapshots from fixed literals, so repeated calls give equal values and tests can compare
 * against written-out text. Small builders make one write, one receipt or one slot, and
 * uploading() and finished() assemble them into whole snapshots for a digest the caller chooses.
 * Slots are filled by position, so a change to the member order of SavedClip or Snapshot has to be
 * followed here.
 */
#pragma once
// Snapshots in each state a report's recovery passes through: slots fresh
// (confirmed only), pinned (prepared copy hashed), staged (panel receipt),
// a slot written before slots had keys, and the final request stored.

#include <chrono>
#include <string>

#include "evidence_upload/snapshot.h"

namespace evidence_upload::fixtures {

// Dereferences the parse result unchecked, so the text must be a valid UUID.
inline core::Uuid uuid(const char* text) { return *core::Uuid::parse(text); }

inline const core::Uuid batch_key = uuid("3b241101-e2bb-4255-8caf-4136c566a962");
// In a raw string the \n stays a backslash and an n, which is a JSON escape and not a line break.
inline const std::string body = R"({"cadetName":"Rook","notes":"Line one\nline two","score":7})";

// A SHA-256 written in hex has 64 digits, so one repeated character gives a well-formed and easily
// told digest.
inline std::string hex64(char c) { return std::string(64, c); }

inline Write confirmed_write() { return Write{"CADET_TRAINING", "SUBMIT", "/cadet-trainings", batch_key, body}; }

inline SavedClip fresh_slot() {
    return SavedClip{{uuid("0f8fad5b-d9cb-469f-a165-70867728950e"), std::nullopt},
                     "Clip · 5 March 14:02",
                     hex64('a'),
                     std::nullopt,
                     uuid("11111111-1111-4111-8111-111111111111"),
                     std::nullopt};
}

// The prepared hash is set while the receipt is still empty. The trim runs from 1,500 to 61,250
// ms, which is 59.75 seconds.
inline SavedClip pinned_slot() {
    return SavedClip{{uuid("7c9e6679-7425-40de-944b-e07fc1f90ae7"), evidence::Trim{1'500, 61'250}},
                     "Clip · 5 March 14:10",
                     hex64('b'),
                     std::nullopt,
                     uuid("22222222-2222-4222-8222-222222222222"),
                     hex64('c')};
}

// The creation time is built from its parts and comes out as 2026-03-05T14:02:11.417Z, so the
// milliseconds are covered too.
inline api::Clip receipt(std::string id) {
    using namespace std::chrono;
    return api::Clip{
        std::move(id), "evidence.mp4", 48'213'774,
        core::SystemTime(sys_days(year{2026} / 3 / 5)) + hours(14) + minutes(2) + seconds(11) + milliseconds(417),
        false};
}

inline SavedClip staged_slot() {
    return SavedClip{{uuid("9b2c5e3a-6f1d-4c8e-b7a0-2d4f6e8a0c1b"), evidence::Trim{0, 600'000}},
                     "Clip · 6 March 09:30",
                     hex64('d'),
                     receipt("stg_01HZX"),
                     uuid("33333333-3333-4333-8333-333333333333"),
                     hex64('e')};
}

// Written before every slot had a `clip_key`: keyed by its selection id.
inline SavedClip keyless_slot() {
    return SavedClip{{uuid("5d1c7f0e-8a2b-4c3d-9e4f-a1b2c3d4e5f6"), std::nullopt},
                     "Clip · 7 March 20:45",
                     hex64('f'),
                     std::nullopt,
                     std::nullopt,
                     std::nullopt};
}

// The four slot keys differ, counting the keyless slot's selection id, so the list passes
// check_evidence_proof.
inline Snapshot uploading(const std::string& digest) {
    return Snapshot{1,
                    digest,
                    std::nullopt,
                    confirmed_write(),
                    {fresh_slot(), pinned_slot(), staged_slot(), keyless_slot()},
                    std::nullopt};
}

// Every slot staged and the final request stored, for an existing record.
inline Snapshot finished(const std::string& digest) {
    // The clips and the final request start empty and are filled in below.
    Snapshot snapshot{1,
                      digest,
                      4'211,
                      Write{"NCO_TRAINING", "UPDATE", "/actions/4211/nco-training/update",
                            uuid("6fa459ea-ee8a-4ca4-894e-db77e160355e"), R"({"summary":"ok"})"},
                      {},
                      std::nullopt};
    SavedClip first = staged_slot();
    // A copy of the first slot, so its selection id, key and receipt are replaced; two slots
    // sharing a key would be refused.
    SavedClip second = staged_slot();
    second.selection.id = uuid("c56a4180-65aa-42ec-a945-5fd21dec0538");
    second.clip_key = uuid("44444444-4444-4444-8444-444444444444");
    second.accepted = receipt("stg_02ABC");
    snapshot.clips = {first, second};
    Write final_write = snapshot.write;
    // Only the bytes differ from the confirmed write. The key is kept, and the ids are listed in
    // slot order.
    final_write.bytes = R"({"companionClipIds":["stg_01HZX","stg_02ABC"],"summary":"ok"})";
    snapshot.final_write = final_write;
    return snapshot;
}

}  // namespace evidence_upload::fixtures
