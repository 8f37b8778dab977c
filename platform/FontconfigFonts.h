#pragma once
// Fonts on the desktop: the file fontconfig picks for a family, provided it
// is that family or its metric-compatible alias.
#include <string>

namespace kp {

// Throws FontError when there is none.
std::string FontconfigFont(const std::string& family);

}  // namespace kp
