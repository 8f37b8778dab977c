#pragma once
// What SDL reads for the game the same way wherever it runs (the desktop's
// devices, a browser's Gamepad API and keyboard): game controllers as the
// game names their buttons and axes, and the held directions.
#include <SDL.h>

#include <deque>
#include <map>
#include <optional>

#include "platform/Platform.h"

namespace kp {

std::optional<PadButton> PadButtonOf(Uint8 button);
std::optional<PadAxis> PadAxisOf(Uint8 axis);

// The game controllers SDL announces, opened as they come and closed as
// they go; their buttons and axes become the game's events.
class SdlControllers {
public:
    SdlControllers() = default;
    ~SdlControllers();
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

    // Takes a controller event, adding what the game hears to `out`; false
    // for any other event.
    bool Translate(const SDL_Event& e, std::deque<Event>& out);
    bool Empty() const { return open_.empty(); }
    // Before SDL itself goes.
    void CloseAll();

private:
    void Open(int deviceIndex);
    void Close(int instanceId);

    std::map<int, SDL_GameController*> open_;  // by joystick instance id
};

// The directions the keyboard holds: arrows, WASD and the keypad. Controllers
// arrive as events and the game keeps their state (app/GamePad).
Directions KeyboardDirections();

}  // namespace kp
