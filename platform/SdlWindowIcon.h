#pragma once
// The application icon on an SDL window, read from a PNG of the data folder.
#include <string>

struct SDL_Window;

namespace kp {

// Sets the window's icon from a PNG file. A missing or unreadable file only
// costs the icon: the game runs on with the desktop's default one.
bool SetWindowIconFromFile(SDL_Window* window, const std::string& pngPath);

}  // namespace kp
