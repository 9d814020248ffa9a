/*
 * Decides whether a clip is of the one kind the program accepts, in steps that go from cheap to
 * costly. The file's type and size are checked first, then FFprobe describes its contents as JSON,
 * and that text is judged field by field. The judging takes only text and runs no tool, so it can
 * be used apart from FFprobe. A missing field, a wrong type and a value out of range all end in
 * the same refusal.
 */
#include "media/probe.h"

#include <charconv>
#include <cmath>

#include "core/json.h"
#include "media/runner.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace media {

core::Result<ClipFileInfo> check_clip_file(const std::filesystem::path& path) {
    auto stat = platform::stat_no_follow(path);
    if (!stat) return platform::system_error("The clip file could not be read", stat.error().system_code);
    // A link is judged as itself: following it could let a clip stand in for
    // a file elsewhere that the program never made.
    if (stat->kind != platform::FileKind::Regular || stat->size == 0 || stat->size > kMaxClipBytes)
        return core::Error{kClipFileRefused};
    return ClipFileInfo{stat->size, core::SystemTime(stat->modified)};
}

namespace {

// Both bounds are included. A number with a fraction part, even 1280.0, is refused, and a negative
// one is turned away before the cast would wrap it into a huge unsigned value.
bool is_integer_between(const core::Json* value, std::uint64_t low, std::uint64_t high) {
    if (value == nullptr) return false;
    std::uint64_t n = 0;
    if (value->is_number_unsigned()) {
        n = value->get<std::uint64_t>();
    } else if (value->is_number_integer()) {
        auto s = value->get<std::int64_t>();
        if (s < 0) return false;
        n = static_cast<std::uint64_t>(s);
    } else {
        return false;
    }
    return n >= low && n <= high;
}

// Null stands for both a missing key and a value that is no object, so callers need a single test.
// The pointer leads into `object` and is valid only while that lives.
const core::Json* member(const core::Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool is_string_equal(const core::Json* value, std::string_view expected) {
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// Compares whole names of a comma-separated list: for "mov,mp4,m4a" the first pass sees "mov",
// drops four characters, and the second finds "mp4". A name such as "mp42" does not match. Without
// a comma, `substr` takes all that is left, so the last name is compared too.
bool names_mp4(const std::string& format_name) {
    std::string_view rest = format_name;
    for (;;) {
        auto comma = rest.find(',');
        if (rest.substr(0, comma) == "mp4") return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

core::Result<std::uint64_t> judge_probe_output(std::string_view ffprobe_json) {
    auto parsed = core::parse_json(ffprobe_json);
    if (!parsed) return parsed.take_error();
    const core::Json& root = *parsed;
    auto refuse = [] { return core::Error{kClipKindRefused}; };

    const core::Json* streams = member(root, "streams");
    // The count must be checked before element 0 is read below. It also refuses a clip with a
    // sound track, which would be a second stream.
    if (streams == nullptr || !streams->is_array() || streams->size() != 1) return refuse();
    const core::Json& stream = (*streams)[0];

    const core::Json* format = member(root, "format");
    if (format == nullptr || !format->is_object()) return refuse();
    const core::Json* duration = member(*format, "duration");
    if (duration == nullptr || !duration->is_string()) return refuse();
    const std::string& text = duration->get_ref<const std::string&>();
    double seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must fill the whole text: "12.5s" parses as 12.5 but leaves the "s" over and is
    // refused.
    if (ec != std::errc() || end != text.data() + text.size()) return refuse();
    // Written as a negated range because `from_chars` also accepts "nan": every comparison with it
    // is false, so this form refuses it, while `seconds <= 0 || seconds > 600` would let it
    // through.
    if (!(seconds > 0 && seconds <= 600)) return refuse();

    if (!is_string_equal(member(stream, "codec_type"), "video")) return refuse();
    if (!is_string_equal(member(stream, "codec_name"), "h264")) return refuse();
    if (!is_integer_between(member(stream, "width"), 2, 1920)) return refuse();
    if (!is_integer_between(member(stream, "height"), 2, 1080)) return refuse();

    const core::Json* format_name = member(*format, "format_name");
    if (format_name == nullptr || !format_name->is_string() || !names_mp4(format_name->get_ref<const std::string&>()))
        return refuse();

    // Halves away from zero; a clip shorter than half a millisecond still
    // lasts 1 ms.
    auto ms = static_cast<std::uint64_t>(std::round(seconds * 1000.0));
    // 12.3456 s gives 12,346; 0.0004 s rounds to 0 and is raised to 1. With the range check above,
    // the result stays within 1 to `kMaxClipMs`.
    return ms < 1 ? std::uint64_t{1} : ms;
}

core::Result<ClipProbe> probe_clip(const std::filesystem::path& path) {
    // Taken before FFprobe starts, so a file changed during the probe no longer matches the size
    // and time returned with the result.
    auto info = check_clip_file(path);
    if (!info) return info.take_error();

    auto program = find_on_path(kFfprobeName);
    if (!program) return core::Error{kFfprobeMissing};
    ToolCommand command;
    command.program = *program;
    // `-show_entries` limits the answer to the fields that `judge_probe_output` reads; a new rule
    // there needs its field added here.
    command.args_of("-v", "error", "-protocol_whitelist", "file", "-f", "mov", "-show_entries",
                    "stream=codec_type,codec_name,width,height:format=duration,format_name", "-of", "json", path);

    auto run = run_captured(std::move(command));
    if (!run) return run.take_error();
    if (run->exit_code != 0) return core::Error{kFfprobeFailed};
    auto duration = judge_probe_output(run->stdout_bytes);
    if (!duration) return duration.take_error();
    return ClipProbe{*info, *duration};
}

}  // namespace media
