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

void show_info_box(std::string_view caption, std::string_view text) {
    const std::string owned_caption(caption);
    const std::string owned(text);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, owned_caption.c_str(), owned.c_str(), nullptr);
}

bool ask_yes_no_box(std::string_view caption, std::string_view text) {
    const std::string owned_caption(caption);
    const std::string owned(text);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const SDL_MessageBoxButtonData buttons[] = {
        {0, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = owned_caption.c_str();
    box.message = owned.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    int chosen = 0;
    // A box that cannot be shown answers No: nothing is removed unasked.
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return false;
    return chosen == 1;
}

}  // namespace platform
