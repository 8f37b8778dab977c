/*
 * Loads a PNG through SDL_image and sets it as the window's icon, reporting a failed load on
 * standard error.
 */
#include "platform/SdlWindowIcon.h"

#include <SDL.h>
#include <SDL_image.h>

#include <iostream>

namespace kp {

bool SetWindowIconFromFile(SDL_Window* window, const std::string& pngPath) {
    SDL_Surface* icon = IMG_Load(pngPath.c_str());
    // A failed load returns false before the window is touched.
    if (!icon) {
        std::cerr << "kelpmoor-raid: no window icon: " << IMG_GetError() << "\n";
        return false;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return true;
}

}  // namespace kp
