#pragma once
// SDL key events as the game's key handling reads them: Windows virtual-key
// codes and the shift state carried by the event itself.
#include <SDL.h>

#include <optional>

#include "platform/Platform.h"

namespace kp {

// The virtual-key code of a key, or 0 for a key a PC keyboard does not have.
// Letters follow the layout; digits, punctuation and the keypad go by the
// key's place. The keypad follows the NumLock state carried in `key.mod`.
int VirtualKey(const SDL_Keysym& key);
// Shift, Ctrl and Alt from an event's modifiers; the lock keys are not part of it.
ShiftState ShiftFromModifiers(Uint16 mod);
// The key-down the game sees for an SDL key event, if it is one.
std::optional<ev::KeyDown> TranslateKeyDown(const SDL_KeyboardEvent& e);

}  // namespace kp
