#pragma once
// SDL game controller buttons and axes as the game names them, wherever SDL
// reads the controllers (the desktop's devices, the browser's Gamepad API).
#include <SDL.h>

#include <optional>

#include "platform/Platform.h"

namespace kp {

std::optional<PadButton> PadButtonOf(Uint8 button);
std::optional<PadAxis> PadAxisOf(Uint8 axis);

}  // namespace kp
