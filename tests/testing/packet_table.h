#pragma once
// What FFmpeg must read of a recording for a still or for a stretch of the
// preview, by FFprobe's table of the recording's packets: the bytes before
// the first packet (the header), and the packets from the key frame at or
// before the first frame wanted up to the end of the last frame wanted.
// Used against what the relay fetched from its reader.
//
// Only for recordings made with the first stream as the video. Frames may be
// stored out of display order (B-frames): a frame is decoded from the
// packets stored before it, back to the key frame.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/runner.h"

namespace testing_support {

struct VideoPacket {
    std::int64_t pts_us = 0;
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    bool key = false;
};

struct PacketTable {
    std::uint64_t header = 0;        // bytes before the first packet of any stream
    std::vector<VideoPacket> video;  // in file order
};

namespace packet_table_detail {

inline std::string_view field(std::string_view line, std::string_view key) {
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t bar = std::min(line.find('|', at), line.size());
        const std::string_view item = line.substr(at, bar - at);
        if (item.size() > key.size() && item.starts_with(key) && item[key.size()] == '=') {
            return item.substr(key.size() + 1);
        }
        at = bar + 1;
    }
    return {};
}

inline std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "12.345678" or "-0.023220" in microseconds.
inline std::optional<std::int64_t> micros(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const std::size_t dot = text.find('.');
    const auto whole = number(text.substr(0, dot));
    if (!whole) return std::nullopt;
    std::int64_t value = static_cast<std::int64_t>(*whole) * 1'000'000;
    if (dot != std::string_view::npos) {
        std::string fraction(text.substr(dot + 1, 6));
        fraction.resize(6, '0');
        const auto part = number(fraction);
        if (!part) return std::nullopt;
        value += static_cast<std::int64_t>(*part);
    }
    return negative ? -value : value;
}

}  // namespace packet_table_detail

inline std::optional<PacketTable> read_packet_table(const std::filesystem::path& recording) {
    const auto ffprobe = media::find_on_path(media::kFfprobeName);
    if (!ffprobe) return std::nullopt;
    media::ToolCommand command;
    command.program = *ffprobe;
    command.args_of("-v", "error", "-show_entries", "packet=stream_index,pts_time,size,pos,flags", "-of", "compact=p=0",
                    recording);
    auto run = media::run_captured(std::move(command));
    if (!run.ok() || run->exit_code != 0) return std::nullopt;
    PacketTable table;
    table.header = UINT64_MAX;
    std::string_view rest = run->stdout_bytes;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        using namespace packet_table_detail;
        const auto pos = number(field(line, "pos"));
        const auto size = number(field(line, "size"));
        if (!pos || !size) continue;
        table.header = std::min(table.header, *pos);
        if (field(line, "stream_index") != "0") continue;
        const auto pts = micros(field(line, "pts_time"));
        if (!pts) return std::nullopt;
        table.video.push_back({*pts, *pos, *size, field(line, "flags").starts_with('K')});
    }
    if (table.video.empty()) return std::nullopt;
    return table;
}

// Bytes FFmpeg needs to show the frames from `from_ms` up to (not
// including) `to_ms`; a still is the one frame at or after `from_ms` (the
// last one when none is). The need runs from the key frame stored at or
// before the first of those frames in the file to the end of the last of
// them in the file: with reordered frames the last one shown before `to_ms`
// may be stored after a frame shown later.
inline std::uint64_t bytes_needed(const PacketTable& table, std::uint64_t from_ms, std::uint64_t to_ms) {
    const auto& video = table.video;
    const auto at = [](std::uint64_t ms) { return static_cast<std::int64_t>(ms) * 1000; };
    std::size_t earliest = video.size();
    std::size_t latest = 0;
    const auto show = [&](std::size_t n) {
        earliest = std::min(earliest, n);
        latest = std::max(latest, n);
    };
    if (to_ms > from_ms) {
        for (std::size_t n = 0; n < video.size(); ++n) {
            if (video[n].pts_us >= at(from_ms) && video[n].pts_us < at(to_ms)) show(n);
        }
    }
    if (earliest == video.size()) {
        // The last frame, or the first one at or after `from_ms`.
        const auto by_time = [](const VideoPacket& a, const VideoPacket& b) { return a.pts_us < b.pts_us; };
        auto still = std::max_element(video.begin(), video.end(), by_time);
        for (auto n = video.begin(); n != video.end(); ++n) {
            if (n->pts_us >= at(from_ms) && n->pts_us < still->pts_us) still = n;
        }
        show(static_cast<std::size_t>(still - video.begin()));
    }
    std::size_t key = earliest;
    while (key > 0 && !video[key].key) --key;
    return table.header + video[latest].pos + video[latest].size - video[key].pos;
}

inline std::uint64_t still_bytes_needed(const PacketTable& table, std::uint64_t at_ms) {
    return bytes_needed(table, at_ms, at_ms);
}

}  // namespace testing_support
