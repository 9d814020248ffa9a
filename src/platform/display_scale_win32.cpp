#include "platform/display_scale.h"

#include "platform/windows_text.h"

namespace platform {

double display_scale_factor() {
    // A window reads its own monitor's DPI; this is the primary one's.
    const UINT dpi = GetDpiForSystem();
    if (dpi < 24 || dpi > 384) return 1.0;
    return dpi / 96.0;
}

}  // namespace platform
