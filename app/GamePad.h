#pragma once
// A game controller beside the keyboard and mouse: the d-pad and the left
// stick hold the four directions, buttons send the key-downs the screens
// already answer, and the right stick with a shoulder button stands in for
// the mouse, so every screen can be used with the controller alone.
#include <array>

#include "platform/Platform.h"

namespace kp {

class TMainForm;

class GamePad {
public:
    // Stick deflection below this counts as centred.
    static constexpr int kStickDeadZone = 8000;
    // Pointer speed at full deflection of the right stick, pixels per tick.
    static constexpr int kPointerSpeed = 12;

    void Button(TMainForm& form, PadButton button, bool down);
    void Axis(PadAxis axis, int value);
    // The directions held on the controller added to those of the keyboard.
    Directions AddHeld(Directions keys) const;
    // One tick of the right stick moving the pointer.
    void MovePointer(TMainForm& form);

    // Puts a button's state back without the key-down it would send.
    void SetHeld(PadButton button, bool down) { buttons_[static_cast<size_t>(button)] = down; }
    bool IsDown(PadButton button) const { return buttons_[static_cast<size_t>(button)]; }
    int Value(PadAxis axis) const { return axes_[static_cast<size_t>(axis)]; }

private:
    std::array<bool, kPadButtonCount> buttons_{};
    std::array<int, kPadAxisCount> axes_{};
};

// Names as SDL's controller database writes them ("a", "dpup", "leftx"...).
const char* PadButtonName(PadButton button);
const char* PadAxisName(PadAxis axis);

}  // namespace kp
