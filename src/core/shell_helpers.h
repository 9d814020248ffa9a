#pragma once
// Small helpers the shell and the pages share.

#include <string_view>

#include "core/result.h"
#include "core/system_words.h"
#include "core/time.h"

namespace core {

inline constexpr const char* kCouldNotOpenItem = kSystemWords.could_not_open_item;

// Opens a file, folder or absolute web address with the desktop's default
// handler; fails with kCouldNotOpenItem.
Result<void> open_in_default_app(std::string_view target);

// The label of a local clip from its creation time, in local time:
// "Clip · 05 Mar, 14:02:11".
std::string format_local_time(SystemTime created);

}  // namespace core
