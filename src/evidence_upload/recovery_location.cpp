#include "evidence_upload/recovery_location.h"

#include <charconv>
#include <cmath>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "core/sha256.h"
#include "core/text.h"
#include "platform/fs.h"

namespace evidence_upload {

namespace {

constexpr std::size_t account_text_limit = 256;

// A non-integer JSON number (or one beyond 64 bits) as the JSON library of
// this build prints it: the shortest digits that read back as the same
// double, fixed-point when the decimal point falls within 15 digits of the
// first digit and 4 before it, else "d.ddde+XX" with at least two exponent
// digits; fixed-point values keep a ".0". Written out here because the
// file name depends on it and a library update must not rename files.
std::string pinned_float_text(double value) {
    std::string out;
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (value == 0) return out + "0.0";

    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    constexpr int min_exp = -4;
    constexpr int max_exp = 15;
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
    if (k <= n && n <= max_exp) return out + digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    if (0 < n && n <= max_exp) {
        return out + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    }
    if (min_exp < n && n <= 0) return out + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    return out + fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

}  // namespace

std::optional<std::string> account_id_text(const core::Json& account_id) {
    if (account_id.is_number_unsigned()) return std::to_string(account_id.get<std::uint64_t>());
    if (account_id.is_number_integer()) return std::to_string(account_id.get<std::int64_t>());
    if (account_id.is_number_float()) {
        const double value = account_id.get<double>();
        if (!std::isfinite(value)) return std::nullopt;
        return pinned_float_text(value);
    }
    if (account_id.is_string()) {
        const std::string& raw = account_id.get_ref<const std::string&>();
        if (raw.size() > account_text_limit) return std::nullopt;
        const std::string_view trimmed = core::trim_unicode_space(raw);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    return std::nullopt;
}

std::string scope_digest(std::string_view account_id_text) {
    std::string scope(scope_prefix);
    scope += account_id_text;
    return core::sha256_hex(scope);
}

core::Result<RecoveryLocation> locate_report_recovery(const core::Json& account_id,
                                                      const std::optional<std::filesystem::path>& app_data_dir) {
    const auto text = account_id_text(account_id);
    if (!text) return core::Error{std::string(no_stable_account_text)};
    if (!app_data_dir) return core::Error{std::string(settings_folder_unavailable_text)};
    RecoveryLocation location;
    location.digest = scope_digest(*text);
    location.path = *app_data_dir / recovery_folder_name / (location.digest + ".json");
    location.key_file = *app_data_dir / protection_key_name;
    return location;
}

core::Result<platform::FileLock> open_recovery_lock(const std::filesystem::path& recovery_path,
                                                    std::string_view extension) {
    const std::filesystem::path folder = recovery_path.parent_path();
    if (folder.empty()) return core::Error{std::string(missing_recovery_folder_text)};
    TRY(platform::create_directories(folder));
    // The folder holds the prepared copies of the member's recordings, which
    // FFmpeg writes under the default umask: only the member may list or
    // open anything in it. A link in its place is refused, not followed.
    TRY(platform::restrict_folder_to_owner(folder));
    std::filesystem::path lock_path = recovery_path;
    lock_path.replace_extension(extension);
    platform::LockFailure failure = platform::LockFailure::None;
    auto lock = platform::FileLock::try_acquire(lock_path, failure);
    if (lock) return lock;
    // Held elsewhere is the everyday case, and the member's answer is to
    // retry; any other failure keeps the system's own text, since retrying
    // would not help.
    if (failure == platform::LockFailure::WouldBlock)
        return core::Error{std::string(recovery_in_use_text), 0, core::ErrorKind::Busy};
    return lock.take_error();
}

core::Result<RecoveryLocks> open_recovery_locks(const std::filesystem::path& recovery_path) {
    auto transfer = TRY(open_recovery_lock(recovery_path, "transfer.lock"));
    auto lock = TRY(open_recovery_lock(recovery_path, "lock"));
    return RecoveryLocks{std::move(transfer), std::move(lock)};
}

std::filesystem::path prepared_recording_path(const RecoveryLocation& location, const core::Uuid& batch_key,
                                              const core::Uuid& clip_key) {
    return location.path.parent_path() /
           fmt::format("{}-{}-{}.mp4", location.digest, batch_key.hyphenated(), clip_key.hyphenated());
}

core::Result<void> remove_file_if_present(const std::filesystem::path& path) { return platform::remove_file(path); }

core::Result<void> remove_prepared_files(const std::filesystem::path& prepared_path) {
    std::filesystem::path part = prepared_path;
    part.replace_extension("part.mp4");
    std::filesystem::path partial = part;
    partial.replace_extension("partial.mp4");
    TRY(remove_file_if_present(partial));
    TRY(remove_file_if_present(part));
    return remove_file_if_present(prepared_path);
}

core::Result<void> remove_prepared_recordings(const RecoveryLocation& location, const Snapshot& snapshot) {
    for (const SavedClip& clip : snapshot.clips) {
        TRY(remove_prepared_files(prepared_recording_path(location, snapshot.write.key, slot_key(clip))));
    }
    return core::success();
}

core::Result<void> discard_recovery_files(const RecoveryLocation& location, const Snapshot& snapshot) {
    TRY(remove_prepared_recordings(location, snapshot));
    return remove_file_if_present(location.path);
}

void keep_open_handle(std::vector<platform::File>& handles, platform::File handle) {
    try {
        handles.push_back(std::move(handle));
    } catch (const std::bad_alloc&) {
        // `handle` closes as it goes out of scope.
    }
}

}  // namespace evidence_upload
