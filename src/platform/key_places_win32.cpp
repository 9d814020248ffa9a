#include "platform/key_places.h"

#include "platform/windows_text.h"

namespace platform {

std::uint32_t virtual_key_from_scan_code(std::uint16_t scan_code) {
    if (scan_code == 0) return 0;
    // The extended prefix in the high byte is how this mapping tells the
    // keypad's Enter and / from the main ones.
    return MapVirtualKeyExW(scan_code, MAPVK_VSC_TO_VK_EX, GetKeyboardLayout(0));
}

}  // namespace platform
