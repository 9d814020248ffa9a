#pragma once
// Which shortcut a key press stands for, while the Settings page captures
// one: the key by its place on the keyboard, named by the code the
// keyboard layout gives that place, so that the stored shortcut is the key
// the member pressed and fires on that key.

#include <optional>

#include "platform/event_loop.h"
#include "settings/settings.h"

namespace settings {

// The binding of a key press with the modifiers held; none for a key a
// shortcut may not use (a bare modifier among them) or one without a place.
std::optional<Binding> key_event_to_vk(const platform::KeyInput& key, const platform::Modifiers& held);

}  // namespace settings
