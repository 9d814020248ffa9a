#pragma once
// What the report recovery file holds: the confirmed report request, one
// slot per evidence clip with its selection, digests and panel receipt, and
// at the end the final request. Written as compact JSON in the declared
// order of the fields; read back by a strict reader that is a pure function
// of the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/clip.h"
#include "core/json.h"
#include "core/result.h"
#include "core/uuid.h"
#include "evidence/selection.h"

namespace evidence_upload {

// A report request as stored.
struct Write {
    std::string kind;       // the record kind's wire name
    std::string operation;  // the operation's wire name
    std::string path;       // the panel API path
    core::Uuid key;         // the idempotency key, and the upload's batch key
    std::string bytes;      // the request body, byte for byte
    bool operator==(const Write&) const = default;
};

// One evidence slot.
struct SavedClip {
    evidence::Selection selection;
    std::string title;                  // the clip's display name, for messages
    std::string source_sha256;          // of the recording when the report was confirmed
    std::optional<api::Clip> accepted;  // the panel's staging receipt
    std::optional<core::Uuid> clip_key;
    std::optional<std::string> prepared_sha256;  // of the upload copy, once pinned
    bool operator==(const SavedClip&) const = default;
};

struct Snapshot {
    std::uint8_t version = 1;
    std::string account;                  // the location's scope digest
    std::optional<std::uint64_t> record;  // none: the report creates a record
    Write write;
    std::vector<SavedClip> clips;  // 1 to 5 in a file that loads
    std::optional<Write> final_write;
    // The panel refused `final_write` for good (a definite 4xx answer): it
    // holds no report for it and resending cannot succeed, so the member may
    // discard the file. Kept here rather than in memory so that the choice
    // survives a restart. Written only when set.
    bool final_refused = false;
    // The report as the member left it in the editor (its fields, checks,
    // signature and clip choices), opaque here: the report goes back to the
    // editor from it when the upload is discarded before any record was
    // saved. Null in files written before it was kept. Written only when set.
    core::Json editor = nullptr;
    // The member discarded this upload; what is left of the file is the
    // report on its way back to the editor, which removes the file once the
    // drafts hold it. Nothing is resumed or cancelled from such a file.
    // Written only when set.
    bool given_back = false;
    bool operator==(const Snapshot&) const = default;
};

inline constexpr std::uint8_t snapshot_version = 1;
inline constexpr std::size_t max_saved_clips = 5;

// What finds, checks and names a slot: its `clip_key`, else its selection's
// id (slots written before every slot had a key).
core::Uuid slot_key(const SavedClip& clip);

// True when every field of the two requests is equal.
bool writes_equal(const Write& a, const Write& b);

// No slot key is the nil UUID and no two slots share one.
bool check_evidence_proof(const std::vector<SavedClip>& clips);

api::Clip clone_clip_receipt(const api::Clip& receipt);

// Compact JSON, members in declared order, body bytes as an array of
// numbers. Fails only on text that is not UTF-8.
core::Result<std::string> serialize_recovery_snapshot(const Snapshot& snapshot);

// The strict reader. Members in any order, unknown members ignored, a
// member given twice refused; each of the snapshot, write and slot objects
// may also be an array of its members in declared order (trailing optional
// members may be left out; "final_refused", a boolean, is the snapshot's
// seventh, "editor", null or an object, its eighth and "given_back", a
// boolean, its ninth). Required: "version" (0..255), "account",
// "write", "clips"; all five members of a write; "selection", "title" and
// "source_sha256" of a slot. Keys are hyphenated UUIDs in either case, body
// bytes integers 0..255. The error says what did not read. Nothing beyond
// the shape is checked here: see `load_recovery_envelope`.
core::Result<Snapshot> parse_recovery_snapshot(std::string_view text);

}  // namespace evidence_upload
