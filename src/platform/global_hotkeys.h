#pragma once
// System-wide shortcuts: key combinations grabbed on the X root window from
// a connection and thread of their own (on Windows, hot keys registered by a
// thread of their own), so they fire whichever window has the keyboard.
// Combinations are given as the modifier bits (1 Alt, 2 Ctrl, 4 Shift, 8 Win)
// and virtual-key codes that settings.json stores; on X a code is grabbed on
// the keys of its places (key_places_x11.h), keypad digits only in their Num
// Lock state, as Windows gives a keypad key its code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace platform {

class GlobalHotkeys {
  public:
    // Called on the hotkeys thread with the id of a pressed combination;
    // auto-repeat does not call it again until the key is released.
    using PressedHandler = std::function<void(int id)>;

    static core::Result<std::unique_ptr<GlobalHotkeys>> start(PressedHandler on_pressed);
    ~GlobalHotkeys();
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    // Grabs the combination under `id`. False when the key has no code on
    // this keyboard or another client (program) holds the combination.
    bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t virtual_key);
    void unregister_hotkey(int id);

    struct State;

  private:
    explicit GlobalHotkeys(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The name the current keyboard layout gives a key (its character, or the
// key symbol's name; on Windows the key's name text), for keys without a
// fixed name.
std::optional<std::u32string> key_name_from_keyboard_layout(std::uint32_t virtual_key);

#if !defined(_WIN32)
// The X key symbol that stands for a virtual-key code, 0 when none does.
unsigned long keysym_for_virtual_key(std::uint32_t virtual_key);
#endif

}  // namespace platform
