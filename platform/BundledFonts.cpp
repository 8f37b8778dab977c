#include "platform/BundledFonts.h"

#include "platform/TextRenderer.h"

namespace kp {

std::string BundledFont(const std::string& family) {
    // The same faces the desktop's fontconfig picks: Liberation Sans is
    // metric-compatible with Arial, so texts measure alike in both builds.
    if (family == "Arial" || family == "Liberation Sans")
        return std::string(kBundledFontDir) + "/LiberationSans-Regular.ttf";
    throw FontError("the font \"" + family + "\" is not part of this build");
}

}  // namespace kp
