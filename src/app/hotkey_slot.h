#pragma once
// The shared cell through which the global-shortcut listener reaches the
// event loop. It exists before the loop does and stays empty until start-up
// stores the loop's proxy; a shortcut pressed before then is ignored.

#include <memory>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "core/result.h"
#include "settings/hotkeys.h"

namespace app {

class ProxySlot {
  public:
    // Keeps an earlier proxy when one is stored already.
    void store(const AppProxy& proxy);
    void clear();
    std::optional<AppProxy> get() const;

  private:
    mutable std::mutex m_mutex;
    std::optional<AppProxy> m_proxy;
};

// Posts the Hotkey event for shortcut `identifier` (1 to 10; the action
// index plus one). False when the identifier is not ours, the slot is empty
// or the loop has ended.
bool post_hotkey_event(const ProxySlot& slot, int identifier);

// The program's one shortcut registrar: a press becomes a Hotkey event
// through the slot, and from its start keys without a fixed name are named
// by the keyboard layout. An error where the system offers no global
// shortcuts.
core::Result<std::unique_ptr<settings::SystemHotkeys>> start_shortcut_listener(std::shared_ptr<ProxySlot> slot);

}  // namespace app
