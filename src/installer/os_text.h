#pragma once
// The system's part of an installer message: what went wrong, as the
// system says it, with its code ("Permission denied (os error 13)"). Errors
// that carry no system code are given by their own sentence.

#include <string>

#include "core/result.h"

namespace installer {

std::string os_text(const core::Error& error);
std::string os_text(int code);

}  // namespace installer
