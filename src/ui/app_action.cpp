#include "ui/app_action.h"

// The copy and the move members live in files of their own: the names of
// their instantiations over the 44 alternatives, all in one object file,
// overflow what a Windows (COFF) object file can address of long section
// names (10 MB of string table).

namespace ui {

AppAction::AppAction() = default;
AppAction::~AppAction() = default;

bool AppAction::operator==(const AppAction& other) const {
    return static_cast<const AppActionAlternatives&>(*this) == static_cast<const AppActionAlternatives&>(other);
}

}  // namespace ui
