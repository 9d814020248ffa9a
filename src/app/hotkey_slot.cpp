/*
 * Carries shortcut presses to the event loop through a mutex-guarded cell whose ownership the
 * listener's callback shares.
 */
#include "app/hotkey_slot.h"

namespace app {

void ProxySlot::store(const AppProxy& proxy) {
    std::lock_guard lock(m_mutex);
    if (!m_proxy) m_proxy = proxy.clone();
}

void ProxySlot::clear() {
    std::lock_guard lock(m_mutex);
    m_proxy.reset();
}

std::optional<AppProxy> ProxySlot::get() const {
    std::lock_guard lock(m_mutex);
    return m_proxy;
}

bool post_hotkey_event(const ProxySlot& slot, int identifier) {
    if (identifier < 1 || identifier > static_cast<int>(settings::kShortcutCount)) return false;
    const auto proxy = slot.get();
    if (!proxy) return false;
    // Identifiers start at 1 and the enum at 0, so identifier 1 posts value 0; get() returned a
    // copy, so the lock is not held while posting.
    return proxy->post(app_event::Hotkey{static_cast<settings::Shortcut>(identifier - 1)});
}

core::Result<std::unique_ptr<settings::SystemHotkeys>> start_shortcut_listener(std::shared_ptr<ProxySlot> slot) {
    return settings::SystemHotkeys::start(
        [slot = std::move(slot)](std::size_t action) { post_hotkey_event(*slot, settings::hotkey_id(action)); });
}

}  // namespace app
