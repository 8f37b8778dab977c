// kelpmoor-contact-sheet: lays every picture of both image libraries, frame
// by frame with its name, onto PNG pages for looking at the art as a whole.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/ImageLibrary.h"
#include "platform/Surface.h"
#include "platform/FontconfigFonts.h"
#include "platform/TextRenderer.h"

namespace {

// Page size in pixels, the gap around and between pictures, and the height kept above each picture
// for its label.
constexpr int kPageWidth = 1600, kPageHeight = 1200, kMargin = 16, kLabel = 22;

// A checkerboard shows where pictures are transparent.
void Checker(kp::Surface& page, int x, int y, int w, int h) {
    kp::Bitmap tile(16, 16, [] {
        std::vector<uint32_t> px(256);
        // Pixel i sits at column i%16 and row i/16; the parity of column/8 + row/8 picks the
        // shade, so 8-pixel squares alternate, e.g. i=8 differs from i=0.
        for (int i = 0; i < 256; ++i) px[i] = (((i % 16) / 8 + (i / 16) / 8) % 2) ? 0xFFD0D0D0u : 0xFFA8A8A8u;
        return px;
    }());
    // Tiles the area in 16-pixel steps, clipping the last column and row to what remains: w=40
    // draws widths 16, 16 and 8.
    for (int ty = 0; ty < h; ty += 16)
        for (int tx = 0; tx < w; tx += 16) page.DrawFrame(tile, 0, x + tx, y + ty, std::min(16, w - tx), std::min(16, h - ty));
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir = ".", outDir = "contact-sheet";
    // Options are read in pairs; an unknown flag is skipped together with its value, and a
    // trailing flag with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--data") dataDir = argv[i + 1];
        else if (a == "--out") outDir = argv[i + 1];
    }
    std::filesystem::create_directories(outDir);
    kp::TextRenderer text(kp::FontconfigFont);
    // Page numbers keep counting across both libraries.
    int pageNumber = 0;
    for (const std::string lib : {"GraphicsMenu", "GraphicsMain"}) {
        std::vector<kp::LibraryPicture> pictures;
        try {
            pictures = kp::ReadImageLibraryFile(dataDir + "/Data/" + lib + ".dxg");
        } catch (const std::exception& e) {
            std::cerr << "kelpmoor-contact-sheet: " << e.what() << "\n";
            return 1;
        }
        kp::Surface page(kPageWidth, kPageHeight);
        page.SetTextRenderer(&text);
        // x and y are the top-left of the next cell and rowHeight is the tallest cell in the
        // current row; y starts below the title line.
        int x = kMargin, y = kMargin + 30, rowHeight = 0;
        // Saves the page under the next page number; a failed save is reported without stopping
        // the run.
        auto flush = [&] {
            std::string error;
            const std::string path = outDir + "/" + lib + "-" + std::to_string(++pageNumber) + ".png";
            if (!page.SavePng(path, error)) std::cerr << error << "\n";
            else std::cout << path << "\n";
        };
        // Must follow each flush, since the same Surface is reused for the next page.
        auto fresh = [&] {
            page.Fill({40, 48, 56});
            page.DrawText("Arial", 14, {255, 255, 255}, kMargin, 8, lib + ".dxg");
            x = kMargin;
            y = kMargin + 30;
            rowHeight = 0;
        };
        fresh();
        for (auto& p : pictures) {
            // The pixels are moved out of the library picture, which is not read again afterwards.
            kp::Bitmap bitmap(static_cast<int>(p.width), static_cast<int>(p.height), std::move(p.pixels), p.patternWidth,
                              p.patternHeight);
            const int frames = bitmap.FrameTotal(), fw = bitmap.PatternWidth(), fh = bitmap.PatternHeight();
            // Big pictures are shown at half size so a page holds several.
            const int scale = (fw > 400 || fh > 300) ? 2 : 1;
            // Each frame takes its scaled width plus a 4-pixel gap: 3 frames of 900x600 at half
            // size give w = 3*(450+4) = 1362 and h = 300+22 = 322.
            const int w = frames * (fw / scale + 4), h = fh / scale + kLabel;
            // The picture first wraps to a new row, then starts a new page if it no longer fits
            // below.
            if (x + w > kPageWidth - kMargin) {
                x = kMargin;
                y += rowHeight + kMargin;
                rowHeight = 0;
            }
            if (y + h > kPageHeight - kMargin) {
                flush();
                fresh();
            }
            page.DrawText("Arial", 10, {255, 255, 255}, x, y,
                          p.name + "  " + std::to_string(fw) + "x" + std::to_string(fh) + " x" + std::to_string(frames));
            for (int f = 0; f < frames; ++f) {
                const int fx = x + f * (fw / scale + 4);
                Checker(page, fx, y + kLabel, fw / scale, fh / scale);
                page.DrawFrame(bitmap, f, fx, y + kLabel, fw / scale, fh / scale);
            }
            // Narrow pictures still take at least 160 pixels across.
            x += std::max(w, 160) + kMargin;
            rowHeight = std::max(rowHeight, h);
        }
        // Saves the last, partly filled page; a library with no pictures still yields one page
        // showing only its title.
        flush();
    }
    return 0;
}
