#pragma once
// Clip ids the tests can tell apart at a glance: clip_id(3) ends in ...003.

#include <string>

#include "core/uuid.h"

namespace evidence {

inline core::Uuid clip_id(int n) {
    return *core::Uuid::parse("00000000-0000-4000-8000-00000000000" + std::to_string(n));
}

}  // namespace evidence
