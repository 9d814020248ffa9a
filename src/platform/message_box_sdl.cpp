#include "platform/console_question.h"
#include "platform/message_box.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace platform {

void show_error_box(std::string_view text) {
    const std::string owned(text);
    // Also on the error stream: a run started from a terminal or a script
    // keeps the reason after the box is gone.
    detail::write_console_line(stderr, text);
    // Works without SDL's video being set up and without any window: the
    // X11 box opens its own connection.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ostrel Companion", owned.c_str(), nullptr);
}

void show_info_box(std::string_view caption, std::string_view text) {
    const std::string owned_caption(caption);
    const std::string owned(text);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, owned_caption.c_str(), owned.c_str(), nullptr) != 0) {
        detail::write_console_line(stdout, text);
    }
}

BoxAnswer ask_yes_no_box(std::string_view caption, std::string_view text) {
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
    if (SDL_ShowMessageBox(&box, &chosen) == 0) return chosen == 1 ? BoxAnswer::Yes : BoxAnswer::No;
    detail::write_console_line(stderr, std::string("The question box could not be shown: ") + SDL_GetError());
    // Nobody to ask: the caller must not take that for an answer.
    if (::isatty(STDIN_FILENO) != 1) return BoxAnswer::Unasked;
    return detail::ask_on_console(text);
}

}  // namespace platform
