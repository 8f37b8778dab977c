/*
 * Turns controller input into what the main window already answers. A new button press becomes a
 * key-down or a left click, the left stick and d-pad join the polled directions, and the right
 * stick moves the pointer. Button and Axis record state as events arrive, and Button also sends
 * the press. AddHeld and MovePointer read that state on each frame tick.
 */
#include "app/GamePad.h"

#include <algorithm>

#include "app/MainForm.h"
#include "platform/KeyCodes.h"

namespace kp {

namespace {

// Pixels per tick for a stick value: nothing inside the dead zone, then
// growing evenly to the full speed.
int PointerStep(int value) {
    const int magnitude = value < 0 ? -value : value;
    if (magnitude <= GamePad::kStickDeadZone) return 0;
    const int range = 32767 - GamePad::kStickDeadZone;
    // Grows linearly from 1 just past the dead zone to kPointerSpeed at full tilt. For value
    // -20000: 1 + 12000*11/24767 = 6, returned as -6. For -32768, min caps the magnitude at 32767,
    // which gives -12.
    const int step = 1 + (std::min(magnitude, 32767) - GamePad::kStickDeadZone) * (GamePad::kPointerSpeed - 1) / range;
    return value < 0 ? -step : step;
}

}  // namespace

void GamePad::Button(TMainForm& form, PadButton button, bool down) {
    const size_t index = static_cast<size_t>(button);
    if (index >= buttons_.size()) return;
    const bool was = buttons_[index];
    buttons_[index] = down;
    // Acts only on the change from released to pressed, so a button held down or reported twice
    // sends one key-down.
    if (!down || was) return;
    switch (button) {
        case PadButton::A: form.FormKeyDown(vk::Return, {}); break;
        case PadButton::B: form.FormKeyDown(vk::Escape, {}); break;
        case PadButton::X: form.FormKeyDown(vk::Control, {false, true, false}); break;
        case PadButton::Start: form.FormKeyDown(vk::KeyP, {}); break;
        case PadButton::LeftShoulder:
        // Both shoulders click the left button at the pointer's current place.
        case PadButton::RightShoulder: form.DXDrawMouseDown(1, form.MouseX, form.MouseY); break;
        default: break;
    }
}

void GamePad::Axis(PadAxis axis, int value) {
    const size_t index = static_cast<size_t>(axis);
    // The clamp keeps stored values in the range PointerStep and AddHeld expect.
    if (index < axes_.size()) axes_[index] = std::clamp(value, -32768, 32767);
}

Directions GamePad::AddHeld(Directions keys) const {
    const int x = Value(PadAxis::LeftX), y = Value(PadAxis::LeftY);
    // Each direction is ORed with the keyboard's, so either source holding it is enough; the left
    // stick counts only past kStickDeadZone.
    keys.up = keys.up || IsDown(PadButton::DpadUp) || y < -kStickDeadZone;
    keys.down = keys.down || IsDown(PadButton::DpadDown) || y > kStickDeadZone;
    keys.left = keys.left || IsDown(PadButton::DpadLeft) || x < -kStickDeadZone;
    keys.right = keys.right || IsDown(PadButton::DpadRight) || x > kStickDeadZone;
    return keys;
}

void GamePad::MovePointer(TMainForm& form) {
    const int dx = PointerStep(Value(PadAxis::RightX)), dy = PointerStep(Value(PadAxis::RightY));
    if (dx == 0 && dy == 0) return;
    const Surface& surface = form.Canvas();
    const int x = std::clamp(form.MouseX + dx, 0, surface.Width() - 1);
    const int y = std::clamp(form.MouseY + dy, 0, surface.Height() - 1);
    // At an edge the clamp can cancel the step; then no warp is sent.
    if (x == form.MouseX && y == form.MouseY) return;
    // Through the platform, so the pointer on screen moves too; the move
    // reaches the screens as an ordinary pointer move.
    form.Host().WarpPointer(x, y);
}

const char* PadButtonName(PadButton button) {
    static constexpr const char* kNames[kPadButtonCount] = {
        "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
        "dpup", "dpdown", "dpleft", "dpright"};
    const size_t index = static_cast<size_t>(button);
    // An index past the table yields an empty name rather than an out-of-range read.
    return index < std::size(kNames) ? kNames[index] : "";
}

const char* PadAxisName(PadAxis axis) {
    static constexpr const char* kNames[kPadAxisCount] = {"leftx", "lefty", "rightx", "righty", "lefttrigger",
                                                           "righttrigger"};
    const size_t index = static_cast<size_t>(axis);
    return index < std::size(kNames) ? kNames[index] : "";
}

}  // namespace kp
