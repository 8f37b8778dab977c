#include "platform/FontconfigFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>

#include "platform/TextRenderer.h"

namespace kp {

std::string FontconfigFont(const std::string& family) {
    if (!FcInit()) throw FontError("fontconfig could not be initialised");
    // fontconfig keeps its parsed configuration until FcFini; releasing it at
    // exit keeps leak checkers quiet about what is not a leak.
    static const bool releasedAtExit = [] { return std::atexit([] { FcFini(); }) == 0; }();
    (void)releasedAtExit;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        FcChar8* matchedFamily = nullptr;
        FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily);
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file = reinterpret_cast<const char*>(path);
            // fontconfig always answers with something; only a metric-compatible
            // face will do, so the family must be the one asked for or its alias.
            const std::string got = matchedFamily ? reinterpret_cast<const char*>(matchedFamily) : "";
            const bool arialAlias = family == "Arial" && got == "Liberation Sans";
            if (got != family && !arialAlias) file.clear();
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    if (file.empty())
        throw FontError("the font \"" + family +
                        "\" was not found (on Debian it is provided by the package fonts-liberation2)");
    return file;
}

}  // namespace kp
