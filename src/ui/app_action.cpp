#include "ui/app_action.h"

namespace ui {

AppAction::AppAction() = default;
AppAction::AppAction(const AppAction& other) = default;
AppAction::AppAction(AppAction&& other) noexcept = default;
AppAction& AppAction::operator=(const AppAction& other) = default;
AppAction& AppAction::operator=(AppAction&& other) noexcept = default;
AppAction::~AppAction() = default;

bool AppAction::operator==(const AppAction& other) const {
    return static_cast<const AppActionAlternatives&>(*this) == static_cast<const AppActionAlternatives&>(other);
}

}  // namespace ui
