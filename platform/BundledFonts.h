#pragma once
// Fonts in the browser: files that travel with the build, since a page may
// not read the visitor's own fonts.
#include <string>

namespace kp {

// The folder the build's font files are in, in the page's file system.
inline constexpr const char* kBundledFontDir = "/fonts";

// Throws FontError for a family the build does not carry.
std::string BundledFont(const std::string& family);

}  // namespace kp
