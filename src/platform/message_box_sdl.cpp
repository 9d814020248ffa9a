#include "platform/message_box.h"

#include <SDL.h>

#include <string>

namespace platform {

void show_error_box(std::string_view text) {
    const std::string owned(text);
    // Works without SDL's video being set up and without any window: the
    // X11 box opens its own connection.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ostrel Companion", owned.c_str(), nullptr);
}

}  // namespace platform
