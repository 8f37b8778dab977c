/*
 * Draws text into ARGB bitmaps and measures its width through SDL_ttf. Font handles are opened
 * lazily by family and size. The finder is asked for a family's file only once, and its path is
 * kept for every later size. Rendered bitmaps and widths are memoized under string keys, so
 * repeated texts skip SDL_ttf entirely. Texts are converted from Windows-1252 to UTF-8 before they
 * reach SDL_ttf. The destructor closes every font that was opened.
 */
#include "platform/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cstring>

#include "platform/Cp1252.h"

namespace kp {

namespace {
// Bound on the entries of each text cache; reaching it empties that cache wholesale rather than
// evicting single entries.
constexpr size_t kMaxCachedTexts = 4096;

// Joins the parts with a 0x1F control byte, so adjacent fields cannot run together: family "A" at
// size 12 differs from family "A1" at size 2.
std::string CacheKey(const std::string& family, int size, Rgb c, const std::string& text) {
    return family + '\x1f' + std::to_string(size) + '\x1f' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' +
           std::to_string(c.b) + '\x1f' + text;
}
}  // namespace

TextRenderer::TextRenderer(FontFinder finder) : finder_(finder) {
    // SDL_ttf is started only when nobody has started it yet; a failed start throws with SDL_ttf's
    // message.
    if (!TTF_WasInit() && TTF_Init() != 0) throw FontError(std::string("cannot start the font engine: ") + TTF_GetError());
}

TextRenderer::~TextRenderer() {
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

_TTF_Font* TextRenderer::Font(const std::string& family, int size) {
    const auto key = std::make_pair(family, size);
    // A font already open at this size is reused; FontError from the finder or from opening
    // propagates to the caller.
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    auto fileIt = files_.find(family);
    // The family's file is looked up once and cached, so opening the same family at another size
    // skips the finder.
    if (fileIt == files_.end()) fileIt = files_.emplace(family, finder_(family)).first;
    TTF_Font* font = TTF_OpenFontDPI(fileIt->second.c_str(), size, 96, 96);
    if (!font) throw FontError("cannot open the font " + fileIt->second + ": " + TTF_GetError());
    fonts_.emplace(key, font);
    return font;
}

const Bitmap& TextRenderer::Render(const std::string& family, int size, Rgb color, const std::string& text) {
    const std::string key = CacheKey(family, size, color, text);
    if (auto it = rendered_.find(key); it != rendered_.end()) return it->second;
    // When the cache is full, all entries go at once; the new bitmap then starts a fresh cache.
    if (rendered_.size() >= kMaxCachedTexts) rendered_.clear();

    SDL_Surface* rendered = TTF_RenderUTF8_Blended(Font(family, size), Cp1252ToUtf8(text).c_str(),
                                                   SDL_Color{color.r, color.g, color.b, 255});
    Bitmap bitmap;
    // A failed render or conversion leaves an empty Bitmap, which is cached too, so the same
    // failing text is not retried.
    if (rendered) {
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (argb) {
            std::vector<uint32_t> pixels(static_cast<size_t>(argb->w) * argb->h);
            // Rows are copied one by one because the surface pitch may exceed the width times four
            // bytes; the vector is tightly packed, w pixels per row.
            for (int y = 0; y < argb->h; ++y)
                std::memcpy(&pixels[static_cast<size_t>(y) * argb->w],
                            static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                            sizeof(uint32_t) * argb->w);
            bitmap = Bitmap(argb->w, argb->h, std::move(pixels));
            SDL_FreeSurface(argb);
        }
    }
    return rendered_.emplace(key, std::move(bitmap)).first->second;
}

int TextRenderer::Width(const std::string& family, int size, const std::string& text) {
    // The key leaves out the color, since width does not depend on it.
    const std::string key = family + '\x1f' + std::to_string(size) + '\x1f' + text;
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    if (widths_.size() >= kMaxCachedTexts) widths_.clear();
    int w = 0, h = 0;
    // Empty text measures 0 without opening a font; a failed measurement also gives 0.
    if (!text.empty() && TTF_SizeUTF8(Font(family, size), Cp1252ToUtf8(text).c_str(), &w, &h) != 0) w = 0;
    widths_.emplace(key, w);
    return w;
}

}  // namespace kp
