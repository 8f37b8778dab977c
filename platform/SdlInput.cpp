/*
 * Turns SDL game-controller events into the game's pad events and reads the held directions from
 * the keyboard. SdlControllers keeps the open controllers keyed by joystick instance id. A
 * device-added event opens one by device index, and a removed event closes it by instance id.
 * Button and axis events become ev::PadButton and ev::PadAxis through PadButtonOf and PadAxisOf,
 * and unmapped ones are dropped. Translate returns whether it consumed the event, so the caller
 * can route others elsewhere.
 */
#include "platform/SdlInput.h"

namespace kp {

// A button with no PadButton counterpart gives nullopt, and Translate then queues nothing for it.
std::optional<PadButton> PadButtonOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
        case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
        case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::Guide;
        case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
        default: return std::nullopt;
    }
}

std::optional<PadAxis> PadAxisOf(Uint8 axis) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return PadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY: return PadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX: return PadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY: return PadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return PadAxis::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return PadAxis::RightTrigger;
        default: return std::nullopt;
    }
}

SdlControllers::~SdlControllers() { CloseAll(); }

void SdlControllers::CloseAll() {
    for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
    open_.clear();
}

// A second open of a controller already in the map is closed at once, so each instance id keeps
// one handle and CloseAll closes each handle once.
void SdlControllers::Open(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    // A device that fails to open is ignored and produces no event.
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (open_.contains(id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    open_[id] = controller;
}

// Removal is looked up by instance id, not by the device index used to open it; an unknown id is
// ignored.
void SdlControllers::Close(int instanceId) {
    auto it = open_.find(instanceId);
    if (it == open_.end()) return;
    SDL_GameControllerClose(it->second);
    open_.erase(it);
}

bool SdlControllers::Translate(const SDL_Event& e, std::deque<Event>& out) {
    switch (e.type) {
        // Add and remove events queue nothing but still count as handled.
        case SDL_CONTROLLERDEVICEADDED: Open(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: Close(e.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto button = PadButtonOf(e.cbutton.button))
                out.push_back(ev::PadButton{*button, e.type == SDL_CONTROLLERBUTTONDOWN});
            return true;
        case SDL_CONTROLLERAXISMOTION:
            // The axis value is passed on unchanged, in SDL's signed 16-bit range.
            if (auto axis = PadAxisOf(e.caxis.axis)) out.push_back(ev::PadAxis{*axis, e.caxis.value});
            return true;
        default: return false;
    }
}

// Reads SDL's key-state snapshot, which reflects the last event pump; opposite directions are both
// true when both keys are held.
Directions KeyboardDirections() {
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    Directions d;
    d.up = k[SDL_SCANCODE_W] || k[SDL_SCANCODE_UP] || k[SDL_SCANCODE_KP_8];
    d.down = k[SDL_SCANCODE_S] || k[SDL_SCANCODE_DOWN] || k[SDL_SCANCODE_KP_2];
    d.left = k[SDL_SCANCODE_A] || k[SDL_SCANCODE_LEFT] || k[SDL_SCANCODE_KP_4];
    d.right = k[SDL_SCANCODE_D] || k[SDL_SCANCODE_RIGHT] || k[SDL_SCANCODE_KP_6];
    return d;
}

}  // namespace kp
