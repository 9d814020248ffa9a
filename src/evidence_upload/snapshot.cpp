/*
 * Turns a Snapshot into the JSON text of the recovery file and back, and checks that slot keys are
 * usable. The writer appends to one string, member by member; the reader parses the whole text
 * first and then takes the members out by name, so a member renamed on one side must be renamed on
 * the other. On both sides the first failure ends the work and no partial result is returned. The
 * reader checks the form of a write but not whether its kind and path fit together, which
 * `parse_saved_request` does.
 */
#include "evidence_upload/snapshot.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "api/record_reader.h"
#include "core/json.h"

namespace evidence_upload {

// Falls back to the selection id, so a slot saved without a clip key can still be looked up by
// key.
core::Uuid slot_key(const SavedClip& clip) { return clip.clip_key ? *clip.clip_key : clip.selection.id; }

bool writes_equal(const Write& a, const Write& b) { return a == b; }

// True when each slot has a key other than the default Uuid and no key occurs twice; an empty list
// passes. Keys are compared after the fallback in `slot_key`, so a slot without a clip key whose
// selection id is A clashes with a slot whose clip key is A.
bool check_evidence_proof(const std::vector<SavedClip>& clips) {
    std::set<std::array<std::uint8_t, 16>> seen;
    for (const SavedClip& clip : clips) {
        const core::Uuid key = slot_key(clip);
        if (key == core::Uuid() || !seen.insert(key.bytes()).second) return false;
    }
    return true;
}

api::Clip clone_clip_receipt(const api::Clip& receipt) { return receipt; }

// ---- Writing ----
//
// Written by hand rather than through a JSON value: a body of a few
// megabytes would otherwise become millions of value nodes. Strings still
// go through the JSON layer, which escapes them and refuses text that is not
// UTF-8.

namespace {

// Appends the text with its quotes. On failure nothing is added here, but what the caller appended
// earlier stays in `out`, so the caller has to give the string up.
core::Result<void> append_string(std::string& out, std::string_view text) {
    auto quoted = core::dump_json(core::Json(std::string(text)), core::JsonForm::Compact);
    if (!quoted) return quoted.take_error();
    out += *quoted;
    return core::success();
}

core::Result<void> append_write(std::string& out, const Write& write) {
    out += R"({"kind":)";
    TRY(append_string(out, write.kind));
    out += R"(,"operation":)";
    TRY(append_string(out, write.operation));
    out += R"(,"path":)";
    TRY(append_string(out, write.path));
    out += R"(,"key":")";
    out += write.key.hyphenated();
    // The body is stored as a list of numbers, which can hold any byte, even where the body is not
    // UTF-8: the two characters {} become [123,125], and an empty body becomes [].
    out += R"(","bytes":[)";
    for (std::size_t i = 0; i < write.bytes.size(); ++i) {
        if (i > 0) out += ',';
        // `char` may be signed. Going through `unsigned char` first gives byte 0xC3 as 195; a
        // direct cast to `unsigned` could give 4294967235, which `read_byte_list` refuses.
        fmt::format_to(std::back_inserter(out), "{}",
                       static_cast<unsigned>(static_cast<unsigned char>(write.bytes[i])));
    }
    out += "]}";
    return core::success();
}

core::Result<void> append_optional_string(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        out += "null";
        return core::success();
    }
    return append_string(out, *text);
}

core::Result<void> append_saved_clip(std::string& out, const SavedClip& clip) {
    out += R"({"selection":)";
    // Goes in without quoting, so it has to be a complete JSON value already; `read_saved_clip`
    // hands that value to `selection_from_value`.
    out += evidence::selection_text(clip.selection);
    out += R"(,"title":)";
    TRY(append_string(out, clip.title));
    out += R"(,"source_sha256":)";
    TRY(append_string(out, clip.source_sha256));
    out += R"(,"accepted":)";
    if (clip.accepted) {
        auto receipt = core::dump_json(api::clip_to_json(*clip.accepted), core::JsonForm::Compact);
        if (!receipt) return receipt.take_error();
        out += *receipt;
    } else {
        out += "null";
    }
    out += R"(,"clip_key":)";
    out += clip.clip_key ? "\"" + clip.clip_key->hyphenated() + "\"" : std::string("null");
    out += R"(,"prepared_sha256":)";
    TRY(append_optional_string(out, clip.prepared_sha256));
    out += '}';
    return core::success();
}

}  // namespace

core::Result<std::string> serialize_recovery_snapshot(const Snapshot& snapshot) {
    std::string out;
    out.reserve(128);
    fmt::format_to(std::back_inserter(out), R"({{"version":{},"account":)", static_cast<unsigned>(snapshot.version));
    TRY(append_string(out, snapshot.account));
    out += R"(,"record":)";
    out += snapshot.record ? std::to_string(*snapshot.record) : std::string("null");
    out += R"(,"write":)";
    TRY(append_write(out, snapshot.write));
    out += R"(,"clips":[)";
    for (std::size_t i = 0; i < snapshot.clips.size(); ++i) {
        if (i > 0) out += ',';
        TRY(append_saved_clip(out, snapshot.clips[i]));
    }
    out += R"(],"final_write":)";
    if (snapshot.final_write) {
        TRY(append_write(out, *snapshot.final_write));
    } else {
        out += "null";
    }
    // Written only when set, like `given_back` below. The reader takes a missing flag as false, so
    // both states survive a round trip.
    if (snapshot.final_refused) out += R"(,"final_refused":true)";
    // An editor that is not an object is left out and the reader keeps the field's default.
    // Writing an array or a string here would make the whole file unreadable, as the reader
    // accepts only null or an object.
    if (snapshot.editor.is_object()) {
        out += R"(,"editor":)";
        auto editor = core::dump_json(snapshot.editor, core::JsonForm::Compact);
        if (!editor) return editor.take_error();
        out += *editor;
    }
    if (snapshot.given_back) out += R"(,"given_back":true)";
    out += '}';
    return out;
}

// ---- Reading ----

namespace {

core::Error unreadable(std::string what) { return core::Error{std::move(what), 0}; }

// A missing member arrives as a null pointer and is refused in the same way as a wrong type or
// malformed text.
core::Result<core::Uuid> read_uuid(const core::Json* value, std::string_view name) {
    if (value != nullptr && value->is_string()) {
        if (auto uuid = core::Uuid::parse(value->get_ref<const std::string&>())) return *uuid;
    }
    return unreadable(fmt::format("\"{}\" must be a hyphenated UUID.", name));
}

core::Result<std::string> read_byte_list(const core::Json* value) {
    if (value == nullptr || !value->is_array()) return unreadable("\"bytes\" must be an array of integers 0 to 255.");
    std::string bytes;
    bytes.reserve(value->size());
    for (const core::Json& element : *value) {
        auto byte = api::read_count(element);
        // The range is tested before narrowing: 256 cast to one byte would become 0 and silently
        // change the body.
        if (!byte || *byte > 255) return unreadable("\"bytes\" must be an array of integers 0 to 255.");
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(*byte)));
    }
    return bytes;
}

// Serves both the confirmed and the final write; `name` only goes into the messages. An empty byte
// list is accepted here and fails later in `parse_saved_request`, because empty text is not JSON.
core::Result<Write> read_write(const core::Json& value, std::string_view name) {
    const auto record = api::RecordReader::open(value, {"kind", "operation", "path", "key", "bytes"});
    if (!record) return unreadable(fmt::format("\"{}\" must be an object or an array of its five members.", name));
    Write write;
    if (!record->text("kind", write.kind) || !record->text("operation", write.operation) ||
        !record->text("path", write.path)) {
        return unreadable(fmt::format("\"{}\" needs the strings \"kind\", \"operation\" and \"path\".", name));
    }
    write.key = TRY(read_uuid(record->find("key"), "key"));
    write.bytes = TRY(read_byte_list(record->find("bytes")));
    return write;
}

core::Result<SavedClip> read_saved_clip(const core::Json& value) {
    const auto record = api::RecordReader::open(
        value, {"selection", "title", "source_sha256", "accepted", "clip_key", "prepared_sha256"});
    if (!record) return unreadable("A slot must be an object or an array of at most its six members.");
    SavedClip clip;
    const core::Json* selection = record->find("selection");
    if (selection == nullptr) return unreadable("A slot needs a \"selection\".");
    clip.selection = TRY(evidence::selection_from_value(*selection));
    if (!record->text("title", clip.title) || !record->text("source_sha256", clip.source_sha256)) {
        return unreadable("A slot needs the strings \"title\" and \"source_sha256\".");
    }
    // Two layers: the outer one tells whether the value could be read, the inner one whether the
    // slot has a receipt. A null is therefore a slot not yet staged, not an error.
    auto accepted = api::deserialize_optional_clip(record->find("accepted"));
    if (!accepted) return unreadable("A slot's \"accepted\" must be null or a panel clip.");
    clip.accepted = std::move(*accepted);
    if (const core::Json* key = record->find("clip_key")) clip.clip_key = TRY(read_uuid(key, "clip_key"));
    if (!record->text("prepared_sha256", clip.prepared_sha256)) {
        return unreadable("A slot's \"prepared_sha256\" must be null or a string.");
    }
    return clip;
}

}  // namespace

core::Result<Snapshot> parse_recovery_snapshot(std::string_view text) {
    auto parsed = core::parse_json(text);
    if (!parsed) return parsed.take_error();
    const auto record = api::RecordReader::open(*parsed, {"version", "account", "record", "write", "clips",
                                                          "final_write", "final_refused", "editor", "given_back"});
    if (!record) return unreadable("The snapshot must be an object or an array of at most its nine members.");
    Snapshot snapshot;
    std::uint64_t version = 0;
    // Checked at full width before the cast, since 257 would otherwise turn into version 1.
    // Whether the version is a supported one is not decided here.
    if (!record->count("version", version) || version > 255) {
        return unreadable("\"version\" must be an integer 0 to 255.");
    }
    snapshot.version = static_cast<std::uint8_t>(version);
    if (!record->text("account", snapshot.account)) return unreadable("\"account\" must be a string.");
    if (!record->count("record", snapshot.record)) return unreadable("\"record\" must be null or an integer.");
    const core::Json* write = record->find("write");
    if (write == nullptr) return unreadable("The snapshot needs a \"write\".");
    snapshot.write = TRY(read_write(*write, "write"));
    const core::Json* clips = record->find("clips");
    if (clips == nullptr || !clips->is_array()) return unreadable("\"clips\" must be an array.");
    // Slots keep the order of the file, which the slot indexes and the list of receipt ids in the
    // recovery steps rely on. Duplicate keys are not refused here; `check_evidence_proof` finds
    // them.
    for (const core::Json& clip : *clips) snapshot.clips.push_back(TRY(read_saved_clip(clip)));
    if (const core::Json* final_write = record->find("final_write")) {
        snapshot.final_write = TRY(read_write(*final_write, "final_write"));
    }
    // Read through an optional so that null is accepted and counts as false.
    std::optional<bool> refused;
    if (!record->boolean("final_refused", refused)) return unreadable("\"final_refused\" must be null or a boolean.");
    snapshot.final_refused = refused.value_or(false);
    if (const core::Json* editor = record->find("editor"); editor != nullptr && !editor->is_null()) {
        if (!editor->is_object()) return unreadable("\"editor\" must be null or an object.");
        snapshot.editor = *editor;
    }
    std::optional<bool> given_back;
    if (!record->boolean("given_back", given_back)) return unreadable("\"given_back\" must be null or a boolean.");
    snapshot.given_back = given_back.value_or(false);
    return snapshot;
}

}  // namespace evidence_upload
