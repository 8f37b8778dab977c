#pragma once
// A double as the shortest text that reads back to the same value, chosen
// and laid out as std::to_chars(double) does it (the fixed form unless the
// exponent form is shorter). Written out here because not every standard
// library we build with has that overload, and the state texts must come
// out byte for byte the same in every build.
#include <string>

namespace kp::replay {

std::string ShortestText(double value);

}  // namespace kp::replay
