#pragma once
// What the clip recorder is doing. The recorder keeps it and every page
// that shows the recorder reads it, so the one type lives below them all.

#include <cstdint>

namespace ui {

enum class RecordingStatusKind : std::uint8_t { Idle, Starting, Recording, Stopping, Saving };

}  // namespace ui
