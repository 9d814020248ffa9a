#pragma once
// A user action the shell performs. Hit regions carry it, so the type lives
// with the interaction layer; the shell's dispatcher performs it.

#include "ui/app_action.h"

namespace app {

using AppAction = ui::AppAction;
namespace app_action = ui::app_action;

}  // namespace app
