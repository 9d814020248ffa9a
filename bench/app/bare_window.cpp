// The floor for start-up: a bare SDL program that opens a window of the
// same size and shows one frame of the header's colour, nothing else (no
// instance lock, no files, no fonts, no artwork).
#include <SDL.h>

int main() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Bare baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1020, 690,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_SetRenderDrawColor(renderer, 0x13, 0x1e, 0x2a, 0xff);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    for (bool running = true; running;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 125) && event.type == SDL_WINDOWEVENT &&
            event.window.event == SDL_WINDOWEVENT_CLOSE) {
            running = false;
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
