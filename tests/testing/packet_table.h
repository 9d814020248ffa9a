#pragma once
// What FFmpeg must read of a recording for a still or for a stretch of the
// preview, by FFprobe's table of the recording's packets: the bytes before
// the first packet (the header), and the packets from the key frame at or
// before the first frame wanted up to the end of the last frame wanted.
// Used against what the relay fetched from its reader.
//
// Only for recordings made with the first stream as the video and without
// reordered frames (no B-frames), so that file order is decoding order.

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
// including) `to_ms`; a still is the one frame at or after `from_ms`.
inline std::uint64_t bytes_needed(const PacketTable& table, std::uint64_t from_ms, std::uint64_t to_ms) {
    const auto& video = table.video;
    const auto at = [](std::uint64_t ms) { return static_cast<std::int64_t>(ms) * 1000; };
    // The first frame shown, and the key frame it is decoded from.
    std::size_t first = 0;
    while (first + 1 < video.size() && video[first].pts_us < at(from_ms)) ++first;
    std::size_t key = first;
    while (key > 0 && !video[key].key) --key;
    std::size_t last = first;
    while (last + 1 < video.size() && video[last + 1].pts_us < at(to_ms)) ++last;
    return table.header + video[last].pos + video[last].size - video[key].pos;
}

inline std::uint64_t still_bytes_needed(const PacketTable& table, std::uint64_t at_ms) {
    return bytes_needed(table, at_ms, at_ms);
}

}  // namespace testing_support
