#include "tools/sim/Pilot.h"

namespace kp {

void Pilot::Decide(TMainForm&, Directions& held, std::vector<int>&) { held = {}; }

}  // namespace kp
