#pragma once
// A user action the shell performs. Hit regions carry it, so the type lives
// with the interaction layer; the shell's dispatcher performs it.

#include <optional>

#include "ui/app_action.h"

namespace app {

using AppAction = ui::AppAction;
namespace app_action = ui::app_action;

// A key press that a part of the shell takes, with the action it asks the
// dispatcher for; none when the key is taken and does nothing (the repeat
// of a held key). The dispatcher's guards then hold for keys as for clicks.
struct KeyTaken {
    std::optional<AppAction> action;
};

}  // namespace app
