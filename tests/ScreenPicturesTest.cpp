// Faster drawing must not change a single pixel. Every stop of the screen
// tour is shot with the sim's `shot` and compared with the hash of the
// picture the drawing code made before it was made faster (FNV-1a over the
// red, green and blue bytes of every pixel, row by row; alpha means nothing
// on screen). Program texts depend on the font files and FreeType of the
// machine, so pictures with texts are compared only where those are the ones
// the hashes were made with.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/FontconfigFonts.h"
#include "platform/TextRenderer.h"
#include "tests/ScreenTour.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

using Json = nlohmann::ordered_json;

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void Add(uint8_t byte) { h = (h ^ byte) * 0x100000001b3ull; }
};

uint64_t PictureHash(const std::string& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) throw std::runtime_error("cannot read " + png + ": " + IMG_GetError());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!s) throw std::runtime_error("cannot convert " + png);
    Fnv f;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            f.Add(static_cast<uint8_t>(row[x] >> 16));
            f.Add(static_cast<uint8_t>(row[x] >> 8));
            f.Add(static_cast<uint8_t>(row[x]));
        }
    }
    SDL_FreeSurface(s);
    return f.h;
}

// What program texts look like depends on: the font file, SDL_ttf, FreeType.
uint64_t TextStack() {
    Fnv f;
    std::ifstream font(FontconfigFont("Arial"), std::ios::binary);
    for (std::istreambuf_iterator<char> it(font), end; it != end; ++it) f.Add(static_cast<uint8_t>(*it));
    const SDL_version* ttf = TTF_Linked_Version();
    int major = 0, minor = 0, patch = 0;
    TTF_GetFreeTypeVersion(&major, &minor, &patch);
    for (int v : {int(ttf->major), int(ttf->minor), int(ttf->patch), major, minor, patch}) f.Add(static_cast<uint8_t>(v));
    return f.h;
}

// Made by the drawing code as it was before it learnt to blend eight pixels
// a step and to leave out rows the cockpit covers, with Liberation Sans
// 2.1.5, SDL_ttf 2.20.1 and FreeType 2.12.1.
constexpr uint64_t kReferenceTextStack = 0xc92c36478fdb9782ull;
const std::map<std::string, uint64_t> kReference = {
    {"splash", 0xa68656688d615273ull},
    {"main menu", 0xcec5046ab153a9e6ull},
    {"main menu, Help lit", 0x4963458823d1b7eaull},
    {"help, overview", 0x5a65b20c5eff0e80ull},
    {"help, controls", 0xa71181b8619cb0a2ull},
    {"help, about", 0x42ef3ce1928075a8ull},
    {"options", 0xf47aedfe4f091056ull},
    {"high scores", 0x30d73c14c7dbf1c2ull},
    {"clear the high scores?", 0x384a7f251dbf81c0ull},
    {"exit the game?", 0x3ee603fc8c4f53e1ull},
    {"game", 0x3e92b507386a1af9ull},
    {"game, later", 0x263cf1abc1b51884ull},
    {"game, paused", 0x78957fc8c44a8368ull},
    {"game, exit the game?", 0x5dc83b27a0342039ull},
    {"boss", 0x185fd97820b59b34ull},
    {"game over", 0x6f0d2350915cebd1ull},
    {"name entry", 0x97ae6519f4844443ull},
};

TEST(ScreenPictures, EveryScreenLooksExactlyAsBefore) {
    SimRun run;
    const bool sameTextStack = TextStack() == kReferenceTextStack;
    std::ostringstream actual;
    int compared = 0, leftOut = 0;
    const auto& tour = ScreenTour();
    for (size_t i = 0; i < tour.size(); ++i) {
        run.Run(tour[i].script);
        const Json dump = run.sim().Dump();
        ASSERT_EQ(dump["Screen"], tour[i].screen) << tour[i].name;
        char file[32];
        std::snprintf(file, sizeof file, "stop-%02zu.png", i + 1);
        run.Run(std::string("shot ") + file);
        const uint64_t hash = PictureHash(file);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(hash));
        actual << "    {\"" << tour[i].name << "\", " << hex << "},\n";
        if (!dump["texts"].empty() && !sameTextStack) {
            ++leftOut;
            continue;
        }
        ++compared;
        auto it = kReference.find(tour[i].name);
        ASSERT_NE(it, kReference.end()) << "no reference for " << tour[i].name;
        EXPECT_EQ(hash, it->second) << tour[i].name << " looks different";
    }
    char stack[32];
    std::snprintf(stack, sizeof stack, "0x%016llxull", static_cast<unsigned long long>(TextStack()));
    if (HasFailure()) std::cout << "text stack " << stack << "; the pictures' hashes:\n" << actual.str();
    if (leftOut > 0)
        std::cout << leftOut << " pictures with texts not compared: the fonts (" << stack
                  << ") are not those the hashes were made with\n";
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kp::test
