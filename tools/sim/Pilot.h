#pragma once
// A simple built-in player for unattended runs: it steers through the polled
// direction states and fires with Ctrl key-downs. A test and measurement
// tool, not part of the game.
#include <vector>

#include "app/MainForm.h"

namespace kp {

class Pilot {
public:
    // Decides this tick's held directions and the key-downs to send before it.
    void Decide(TMainForm& form, Directions& held, std::vector<int>& keyDowns);
};

}  // namespace kp
