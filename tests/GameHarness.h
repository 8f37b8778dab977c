#pragma once
// A game in progress for behaviour tests: started from a seed, with helpers
// to empty the sea and to read sprites out of dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimHarness.h"
#include "world/Backgrounds.h"
#include "world/Car.h"
#include "world/Cockpit.h"
#include "world/Weapons.h"
#include "enemies/SeaFloor.h"

namespace kp::test {

class GameTest : public ::testing::Test {
public:
    // Each run works in its own scratch directory (SimRun), so start-up's
    // Config.cfg never leaks from one test into another.
    void TearDown() override { run_.reset(); }

    // A new game on the game screen, as Start Game makes it.
    SimRun& NewGame(int seed = 1) {
        run_ = std::make_unique<SimRun>();
        run_->Run("seed " + std::to_string(seed) + "\nstart");
        run_->form().GotoScreen(3);
        return *run_;
    }

    // A new game whose sea holds only the fixed sprites: backgrounds,
    // submarine, the three edge sprites and the cockpit. One tick has run, so
    // the submarine has published its position.
    SimRun& EmptySea(int seed = 1) {
        NewGame(seed);
        run_->Run("tick 1");
        ClearSea();
        return *run_;
    }

    // Removes every sprite that is not part of the fixed world.
    void ClearSea() {
        SpriteEngine& e = run_->form().SpriteEngine_;
        for (int i = 0; i < e.Count(); ++i) {
            Sprite* s = e.At(i);
            const bool fixed = dynamic_cast<TScrollBackground*>(s) || dynamic_cast<TScrollBackground2*>(s) ||
                               dynamic_cast<TCarSprite*>(s) || dynamic_cast<Tcr_prSprite*>(s) ||
                               dynamic_cast<TMarker*>(s) || dynamic_cast<TPropast*>(s) || dynamic_cast<TPanel*>(s) ||
                               dynamic_cast<THelthLine*>(s) || dynamic_cast<TIndexRadar*>(s) ||
                               dynamic_cast<TIndexRadarPixel*>(s);
            if (!fixed) s->Kill();
        }
        e.RemoveDead();
    }

    // Removes the two sea layers and the cockpit too: long runs that only
    // count sprites need not pay for drawing the whole screen every tick.
    void StripPictures() {
        SpriteEngine& e = run_->form().SpriteEngine_;
        for (int i = 0; i < e.Count(); ++i) {
            Sprite* s = e.At(i);
            if (dynamic_cast<TBackgroundSprite*>(s) || dynamic_cast<TPanel*>(s) || dynamic_cast<TIndexRadar*>(s))
                s->Kill();
        }
        e.RemoveDead();
    }

    TCarSprite& Car() {
        SpriteEngine& e = run_->form().SpriteEngine_;
        for (int i = 0; i < e.Count(); ++i)
            if (auto* c = dynamic_cast<TCarSprite*>(e.At(i)); c && !c->Killed()) return *c;
        throw std::runtime_error("no submarine");
    }

    SimRun& Run() { return *run_; }
    TMainForm& Form() { return run_->form(); }
    nlohmann::ordered_json After(const std::string& script) { return run_->After(script); }

    std::unique_ptr<SimRun> run_;

};

// The sprite entries of one class in a dump, in list order; killed ones
// only when asked.
inline std::vector<nlohmann::ordered_json> SpritesOf(const nlohmann::ordered_json& dump, const std::string& cls,
                                                     bool includeKilled = false) {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& s : dump["sprites"])
        if (s["class"] == cls && (includeKilled || !s["killed"].get<bool>())) out.push_back(s);
    return out;
}

inline int CountOf(const nlohmann::ordered_json& dump, const std::string& cls) {
    return static_cast<int>(SpritesOf(dump, cls).size());
}

inline int Occurrences(const nlohmann::ordered_json& dump, const std::string& sound) {
    int n = 0;
    for (const auto& s : dump["sounds"])
        if (s == sound) ++n;
    return n;
}

inline bool HasText(const nlohmann::ordered_json& dump, const std::string& text, int x, int y, int size,
                    const std::string& color) {
    for (const auto& t : dump["texts"])
        if (t["text"] == text && t["x"] == x && t["y"] == y && t["size"] == size && t["color"] == color) return true;
    return false;
}

// A fixed-point position for `spawn`, so scripts read naturally.
inline std::string At(double x, double y) { return std::to_string(x) + " " + std::to_string(y); }

}  // namespace kp::test
