// kelpmoor-pack-images: renders the SVG sources of one image library with
// rsvg-convert and writes the library file. Fails when a picture is missing
// or its rendered size does not match the frame size and count it must have.
#include <SDL.h>
#include <SDL_image.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/ImageLibrary.h"

// Passed to posix_spawnp so that rsvg-convert inherits this tool's environment.
extern char** environ;

namespace {

// Succeeds only when the child, found through PATH, exits normally with status 0.
bool Render(const std::string& svg, const std::string& png, std::string& error) {
    char program[] = "rsvg-convert";
    std::string out = "--output=" + png;
    std::string in = svg;
    // argv needs writable strings, so local copies are used; they outlive the spawn call.
    char* argv[] = {program, out.data(), in.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        error = "cannot run rsvg-convert (install librsvg2-bin)";
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "rsvg-convert failed";
        return false;
    }
    return true;
}

// Converts to ARGB8888 so each picture ends up as one 32-bit word per pixel, then fills in its
// width, height and pixels.
bool LoadPixels(const std::string& png, kp::LibraryPicture& picture, std::string& error) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) {
        error = std::string("cannot read the rendered picture: ") + IMG_GetError();
        return false;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb) {
        error = SDL_GetError();
        return false;
    }
    picture.width = static_cast<uint32_t>(argb->w);
    picture.height = static_cast<uint32_t>(argb->h);
    picture.pixels.resize(static_cast<size_t>(argb->w) * argb->h);
    // Copied row by row, because the surface pitch may be wider than width*4.
    for (int y = 0; y < argb->h; ++y)
        std::memcpy(&picture.pixels[static_cast<size_t>(y) * argb->w],
                    static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                    sizeof(uint32_t) * argb->w);
    SDL_FreeSurface(argb);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Accepts exactly five arguments, or six when the last is --placeholders.
    if (argc != 6 && !(argc == 7 && std::string(argv[6]) == "--placeholders")) {
        std::cerr << "usage: kelpmoor-pack-images MANIFEST ASSET_DIR LIBRARY OUTPUT WORK_DIR [--placeholders]\n";
        return 2;
    }
    // Development aid only: a missing source becomes a flat box of the right size.
    const bool placeholders = argc == 7;
    const std::string manifestPath = argv[1], assetDir = argv[2], library = argv[3], output = argv[4], work = argv[5];
    nlohmann::json manifest;
    try {
        std::ifstream in(manifestPath);
        if (!in) throw std::runtime_error("cannot read " + manifestPath);
        manifest = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        std::cerr << "kelpmoor-pack-images: " << e.what() << "\n";
        return 1;
    }
    // A library name absent from the manifest yields null here, which the check below reports.
    const auto& entries = manifest["libraries"][library];
    if (!entries.is_array() || entries.empty()) {
        std::cerr << "kelpmoor-pack-images: the manifest lists no pictures for " << library << "\n";
        return 1;
    }
    std::filesystem::create_directories(work);
    std::vector<kp::LibraryPicture> pictures;
    int failures = 0;
    // Every entry is tried, so one run reports all failing pictures before exiting.
    for (const auto& entry : entries) {
        kp::LibraryPicture p;
        std::string error;
        try {
            p.name = entry.at("name").get<std::string>();
            const int fw = entry.at("frameWidth").get<int>(), fh = entry.at("frameHeight").get<int>();
            const int frames = entry.at("frames").get<int>();
            const std::string svg = assetDir + "/" + entry.at("svg").get<std::string>();
            // Files are numbered by entries seen so far, kept and failed, so each gets its own
            // work file: the third entry writes LIBRARY-2.png.
            const std::string png = work + "/" + library + "-" + std::to_string(pictures.size() + failures) + ".png";
            if (!std::filesystem::exists(svg) && placeholders) {
                // The placeholder is the frames laid side by side in one colour: 4 frames of 32x24
                // give 128x24.
                p.width = static_cast<uint32_t>(fw * frames);
                p.height = static_cast<uint32_t>(fh);
                p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0xC0FF00FFu);
                p.patternWidth = static_cast<uint16_t>(fw);
                p.patternHeight = static_cast<uint16_t>(fh);
            } else if (!std::filesystem::exists(svg)) {
                error = "its source " + svg + " is missing";
            } else if (Render(svg, png, error) && LoadPixels(png, p, error)) {
                // The render must be exactly the frames side by side: fw*frames wide and fh tall.
                if (static_cast<int>(p.width) != fw * frames || static_cast<int>(p.height) != fh)
                    error = "it renders " + std::to_string(p.width) + "x" + std::to_string(p.height) + " but must be " +
                            std::to_string(frames) + " frames of " + std::to_string(fw) + "x" + std::to_string(fh);
                p.patternWidth = static_cast<uint16_t>(fw);
                p.patternHeight = static_cast<uint16_t>(fh);
            }
        } catch (const std::exception& e) {
            // at() throws on a missing key and get<> on a wrong type; the entry is reported,
            // possibly with an empty name.
            error = std::string("bad manifest entry: ") + e.what();
        }
        if (!error.empty()) {
            std::cerr << "kelpmoor-pack-images: " << library << ": \"" << p.name << "\": " << error << "\n";
            ++failures;
            continue;
        }
        pictures.push_back(std::move(p));
    }
    // Nothing is written when any entry failed, so an earlier OUTPUT stays as it was.
    if (failures) return 1;
    const std::vector<uint8_t> bytes = kp::WriteImageLibrary(pictures);
    // Writing to a temporary file and then renaming it means OUTPUT is replaced in one step, never
    // left half written.
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "kelpmoor-pack-images: cannot write " << temp << "\n";
            return 1;
        }
    }
    std::filesystem::rename(temp, output);
    return 0;
}
