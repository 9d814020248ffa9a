/*
 * Compiles AppAction's copy constructor and copy assignment over all its alternatives.
 */
#include "ui/app_action.h"

namespace ui {

AppAction::AppAction(const AppAction& other) = default;
AppAction& AppAction::operator=(const AppAction& other) = default;

}  // namespace ui
