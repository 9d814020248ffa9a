/*
 * Compiles AppAction's noexcept move constructor and move assignment over all its alternatives.
 */
#include "ui/app_action.h"

namespace ui {

AppAction::AppAction(AppAction&& other) noexcept = default;
AppAction& AppAction::operator=(AppAction&& other) noexcept = default;

}  // namespace ui
