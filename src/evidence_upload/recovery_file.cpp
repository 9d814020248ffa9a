/*
 * Moves a report snapshot between memory and its sealed file. Saving goes from snapshot to JSON to
 * sealed bytes to base64 to one JSON string on disk, and loading walks the same path backwards
 * before checking the result against the account's digest. The digest enters twice on the way
 * back, once to open the seal and once to compare with the account stored inside. Sealing and
 * opening share one function, so their failures read alike.
 */
#include "evidence_upload/recovery_file.h"

#include <cerrno>
#include <fmt/format.h>

#include "core/base64.h"
#include "core/json.h"
#include "core/json_file.h"
#include "core/system_words.h"
#include "evidence_upload/saved_request.h"
#include "platform/data_protection.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"

namespace evidence_upload {

namespace {

// The span only points into `text`, so the string must outlive its use; `save_recovery_envelope`
// keeps the JSON in a named local for that reason.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

core::Error message(std::string_view text) { return core::Error{std::string(text), 0}; }

}  // namespace

std::string protection_failed_text(std::string_view cause) {
    return fmt::format(fmt::runtime(core::kSystemWords.recovery_unprotected), cause);
}

core::Result<std::vector<std::uint8_t>> protect_or_unprotect(const std::filesystem::path& key_file,
                                                             std::span<const std::uint8_t> data,
                                                             std::string_view digest, Protection direction) {
    auto output = direction == Protection::Protect ? platform::protect_for_user(key_file, data, digest)
                                                   : platform::unprotect_for_user(key_file, data, digest);
    if (output) return std::move(*output);
    const platform::ProtectionFailure& failure = output.error();
    // A mismatch gets the fixed cause from the header; any other kind of failure passes on the
    // cause the platform layer gave.
    return core::Error{protection_failed_text(failure.kind == platform::ProtectionFailure::Kind::Mismatch
                                                  ? protection_mismatch_cause
                                                  : std::string_view(failure.cause)),
                       0};
}

core::Result<void> save_recovery_envelope(const RecoveryLocation& location, const Snapshot& snapshot) {
    const std::string json = TRY(serialize_recovery_snapshot(snapshot));
    const auto sealed =
        TRY(protect_or_unprotect(location.key_file, as_bytes(json), location.digest, Protection::Protect));
    std::string text = core::base64_encode(sealed);
    // Base64 turns 3 bytes into 4 characters, so the limit of 12,582,904 characters holds
    // 9,437,178 sealed bytes. Failing here, before the write, leaves an earlier file in place and
    // keeps a file from being saved that loading would refuse for its size.
    if (text.size() > max_saved_text_chars) return message(report_too_large_text);
    return core::write_json_atomically(location.path, core::Json(std::move(text)), core::JsonForm::Compact);
}

core::Result<std::optional<Snapshot>> load_recovery_envelope(const RecoveryLocation& location) {
    auto file_text = platform::read_small_file(location.path, max_recovery_file_bytes);
    if (!file_text) {
        // No file is the normal state of an account without a waiting report, so it gives an empty
        // optional and not an error.
        if (platform::is_not_found(file_text.error())) return std::optional<Snapshot>{};
        if (file_text.error().system_code == EFBIG) return message(saved_report_too_large_text);
        return file_text.take_error();
    }

    const auto sealed = TRY(read_envelope_text(*file_text));
    const auto json = TRY(protect_or_unprotect(location.key_file, sealed, location.digest, Protection::Unprotect));
    auto snapshot = TRY(decode_recovery_snapshot(
        std::string_view(reinterpret_cast<const char*>(json.data()), json.size()), location.digest));
    return std::optional<Snapshot>(std::move(snapshot));
}

core::Result<std::vector<std::uint8_t>> read_envelope_text(std::string_view file_text) {
    auto value = core::parse_json(file_text);
    // The type test has to come before `get_ref`, which throws when the value is not a string.
    if (!value || !value->is_string()) return message(invalid_envelope_text);
    auto sealed = core::base64_decode(value->get_ref<const std::string&>());
    if (!sealed) return message(invalid_envelope_text);
    return std::move(*sealed);
}

core::Result<void> check_recovery_snapshot(const Snapshot& snapshot, std::string_view digest) {
    if (snapshot.version != snapshot_version || snapshot.account != digest || snapshot.clips.empty() ||
        snapshot.clips.size() > max_saved_clips) {
        return message(invalid_scope_text);
    }
    // Only the verdict matters here; the parsed request is dropped, and `store_final_request`
    // parses it again when it needs it.
    auto request = parse_saved_request(snapshot.write, snapshot.record);
    if (!request) return request.take_error();
    if (!check_evidence_proof(snapshot.clips)) return message(invalid_evidence_proof_text);
    return core::success();
}

core::Result<Snapshot> decode_recovery_snapshot(std::string_view json, std::string_view digest) {
    auto snapshot = parse_recovery_snapshot(json);
    if (!snapshot) return message(unreadable_snapshot_text);
    TRY(check_recovery_snapshot(*snapshot, digest));
    return std::move(*snapshot);
}

}  // namespace evidence_upload
