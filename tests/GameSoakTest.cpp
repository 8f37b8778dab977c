// The pilot plays a long seeded run, game after game. Too long for the
// default run: start it with
//   kelpmoor-tests --gtest_also_run_disabled_tests --gtest_filter='*Soak*'
// (KP_SOAK_TICKS sets the length, 1,000,000 ticks by default; a Release
// build takes a few minutes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "GameHarness.h"

namespace kp::test {
namespace {

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

class GameSoakTest : public GameTest {};

TEST_F(GameSoakTest, DISABLED_ThePilotPlaysAMillionTicks) {
    const char* env = std::getenv("KP_SOAK_TICKS");
    const long total = env ? std::atol(env) : 1'000'000;
    NewGame(2024);
    Run().Run("pilot on");
    TMainForm& f = Form();

    long games = 1, bossFights = 0, bossesBeaten = 0, levelSum = 0;
    int maxSprites = 0, maxLevel = 0, gameMaxLevel = 0;
    bool inBossFight = false;
    long rssAfterWarmUp = 0, rssMax = 0;
    for (long tick = 0; tick < total; ++tick) {
        Run().Run("tick 1");
        // The headless platform records every sound started, about two a
        // tick, until a dump takes them; the records are not the game's.
        if (tick % 1000 == 0) Run().sim().Host().Sound().TakeStartedWaves();
        if (f.Screen != 3) {
            // Game over: the next game starts at once, as Start Game would.
            levelSum += gameMaxLevel;
            gameMaxLevel = 0;
            inBossFight = false;
            ++games;
            f.GotoScreen(3);
            continue;
        }
        maxSprites = std::max(maxSprites, f.SpriteEngine_.Count());
        gameMaxLevel = std::max(gameMaxLevel, f.Level);
        maxLevel = std::max(maxLevel, f.Level);
        if (f.BossActive && !inBossFight) ++bossFights;
        if (!f.BossActive && inBossFight && f.Level % 3 == 1) ++bossesBeaten;
        inBossFight = f.BossActive;
        ASSERT_FALSE(f.CarInAbyss) << "tick " << tick;
        ASSERT_LT(f.SpriteEngine_.Count(), 400) << "tick " << tick;
        if (tick == total / 10) rssAfterWarmUp = ResidentKb();
        if (tick > total / 10) rssMax = std::max(rssMax, ResidentKb());
        if (tick % 100000 == 0)
            std::cout << "tick " << tick << ": game " << games << ", level " << f.Level << ", "
                      << f.SpriteEngine_.Count() << " sprites, " << ResidentKb() << " kB\n";
    }
    levelSum += gameMaxLevel;
    std::cout << total << " ticks, " << games << " games, highest level " << maxLevel << ", mean highest level "
              << static_cast<double>(levelSum) / games << ", boss fights " << bossFights << ", bosses beaten "
              << bossesBeaten << ", most live sprites " << maxSprites << ", resident memory " << rssAfterWarmUp
              << " kB after warm-up, at most " << rssMax << " kB after\n";
    EXPECT_GT(bossFights, 0);
    EXPECT_LT(rssMax - rssAfterWarmUp, 16 * 1024) << "memory keeps growing";
}

}  // namespace
}  // namespace kp::test
