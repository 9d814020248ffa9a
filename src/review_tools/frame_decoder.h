#pragma once
// The single-frame decoder of a private recording, as the frame job calls it.
//
// Interim until the loopback relay and the frame decoder are built: no frame
// can be decoded yet, and the job reports that as its message.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "review_tools/review_media.h"

namespace review_tools {

// The PNG bytes of the frame near `at_ms`, or a finished sentence.
inline core::Result<std::vector<std::uint8_t>> decode_review_frame_near(const ReviewMedia& /*media*/,
                                                                        std::uint64_t /*at_ms*/,
                                                                        std::uint64_t /*duration_ms*/) {
    return core::Error{"Review video frames are not available in this version."};
}

}  // namespace review_tools
