// The game screen's own work: a new game, the end of a level and its bonus,
// the engine sound, the spawn draws by level, the opening fish of each
// level, the cockpit numbers, and the P and Ctrl keys.
#include <map>

#include "GameHarness.h"
#include "enemies/Boss.h"
#include "enemies/Fish.h"
#include "enemies/SeaFloor.h"

namespace kp::test {
namespace {

class GameLevelTest : public GameTest {};

// A new game's first tick shows the level 1 state and draws the level banner. "wait 2000" advances
// the timers rather than ticks. After it, Timer_Level is off and the banner is gone.
TEST_F(GameLevelTest, ANewGameStartsLevelOneWithThreeLivesAndShowsTheBannerForTwoSeconds) {
    NewGame();
    auto d = After("tick 1");
    EXPECT_EQ(d["Screen"], 3);
    EXPECT_EQ(d["Level"], 1);
    EXPECT_EQ(d["Lives"], 3);
    EXPECT_EQ(d["Score"], 0);
    EXPECT_EQ(d["LevelLength"], 7000);
    EXPECT_EQ(d["Distance"], 0);
    EXPECT_EQ(d["GameRunning"], true);
    EXPECT_EQ(d["cursor"], "none");
    EXPECT_EQ(Occurrences(d, "viva"), 0) << "no fanfare and no bonus for the first level";
    EXPECT_TRUE(HasText(d, "Level 1", 320, 250, 30, "#000000"));
    EXPECT_TRUE(HasText(d, "0", 260, 19, 16, "#008080"));
    EXPECT_TRUE(HasText(d, "0", 471, 19, 16, "#008080"));
    EXPECT_TRUE(HasText(d, "3", 74, 31, 16, "#008080"));
    EXPECT_TRUE(HasText(d, "1", 688, 19, 16, "#008080"));
    // The level opens with one row of 7 easy fish.
    EXPECT_EQ(CountOf(d, "TEasyFish"), 7);
    d = After("wait 2000\ntick 1");
    EXPECT_EQ(d["timers"]["Timer_Level"]["enabled"], false);
    EXPECT_FALSE(HasText(d, "Level 1", 320, 250, 30, "#000000"));
}

// Speed 7 is drawn as "70" at the cockpit position X 471.
TEST_F(GameLevelTest, SpeedShowsTimesTenOnTheCockpit) {
    EmptySea();
    auto d = After("set Speed 7\nset SpeedTimer 0\ntick 1");
    EXPECT_TRUE(HasText(d, "70", 471, 19, 16, "#008080"));
}

// Level 1 with length 7000 and 3 lives gives 7 + 3 + 33 + 2 = 45, so Score becomes 145. Each new
// level is 700 longer, resets Distance, empties the guns and plays viva once.
TEST_F(GameLevelTest, CoveringTheDistanceStartsTheNextLevelWithItsBonus) {
    // bonus = Round(length / 1000) + guns (0) + lives + Round(100 / 3) + new level
    struct Case { int level, length, lives, bonus; } cases[] = {
        {1, 7000, 3, 7 + 3 + 33 + 2},
        {2, 7700, 3, 8 + 3 + 33 + 3},
        {4, 9100, 1, 9 + 1 + 33 + 5},
        {5, 10500, 3, 10 + 3 + 33 + 6},  // 10.5 rounds to the even 10
        {5, 11500, 3, 12 + 3 + 33 + 6},  // 11.5 rounds to the even 12
        {7, 9800, 2, 10 + 2 + 33 + 8},
    };
    for (const Case& c : cases) {
        NewGame();
        // The first tick lets the game finish starting. Setting Distance equal to LevelLength then
        // makes the next tick end the level.
        auto d = After("tick 1\nset Level " + std::to_string(c.level) + "\nset LevelLength " +
                       std::to_string(c.length) + "\nset Distance " + std::to_string(c.length) + "\nset Lives " +
                       std::to_string(c.lives) + "\nset Score 100\nset GunsAmmo 4\nset GunsMounted true\ntick 1");
        EXPECT_EQ(d["Score"], 100 + c.bonus) << "level " << c.level << " length " << c.length;
        EXPECT_EQ(d["Level"], c.level + 1);
        EXPECT_EQ(d["Lives"], c.lives) << "a new level costs no life";
        EXPECT_EQ(d["LevelLength"], c.length + 700);
        EXPECT_EQ(d["Distance"], 0);
        EXPECT_EQ(d["GunsAmmo"], 0);
        EXPECT_EQ(Occurrences(d, "viva"), 1);
        EXPECT_EQ(d["timers"]["Timer_Level"]["enabled"], true);
    }
}

// On levels 3, 6 and 9, reaching the distance starts a boss fight: the level stays the same and
// one boss appears with its health bar. Five more ticks must not spawn a second boss, and Distance
// goes on rising.
TEST_F(GameLevelTest, EveryThirdLevelEndsWithTheBossInsteadOfANewLevel) {
    for (int level : {3, 6, 9}) {
        NewGame();
        auto d = After("tick 1\nset Level " + std::to_string(level) + "\nset Distance 7000\ntick 1");
        EXPECT_EQ(d["Level"], level);
        EXPECT_EQ(d["BossActive"], true);
        EXPECT_EQ(d["BossHealth"], 100);
        EXPECT_EQ(CountOf(d, "TBoss"), 1);
        EXPECT_EQ(CountOf(d, "TBossHelthLine"), 1);
        EXPECT_EQ(Occurrences(d, "viva"), 0);
        d = After("tick 5");
        EXPECT_EQ(CountOf(d, "TBoss"), 1) << "the test does not fire again while the boss lives";
        EXPECT_GE(d["Distance"].get<int>(), 7000) << "the distance keeps counting";
    }
}

// Engine sounds by speed: none at 0, back1 from 1 to 3, back1 plus forward1 from 4 up. Speed −1
// plays back1.
TEST_F(GameLevelTest, TheEngineIsHeardAccordingToSpeed) {
    struct Case { int speed; std::vector<std::string> sounds; } cases[] = {
        {0, {}}, {1, {"back1"}}, {3, {"back1"}}, {4, {"back1", "forward1"}}, {8, {"back1", "forward1"}}, {-1, {"back1"}},
    };
    for (const Case& c : cases) {
        EmptySea();
        // This clears the sounds left over from setup, so only the tick's own sounds are compared.
        After("");
        auto d = After("set Speed " + std::to_string(c.speed) + "\nset SpeedTimer 0\nset GameRunning false\ntick 1");
        EXPECT_EQ(d["sounds"], nlohmann::ordered_json(c.sounds)) << c.speed;
    }
}

// EmptySea leaves the speed at 0. Even at level 12, 3000 ticks then add no sprites and no
// distance.
TEST_F(GameLevelTest, WithTheSeaStillNothingIsSpawnedAndNoDistanceCounted) {
    EmptySea();
    StripPictures();
    const int before = Form().SpriteEngine_.Count();
    auto d = After("set Level 12\ntick 3000");
    EXPECT_EQ(d["Distance"], 0);
    EXPECT_EQ(static_cast<int>(d["sprites"].size()), before);
}

// In the abyss at speed −1, the distance falls by one per tick: 100 ticks give −100.
TEST_F(GameLevelTest, SinkingInTheAbyssTheDistanceRunsBackwardsBelowZero) {
    EmptySea();
    auto d = After("set CarInAbyss true\nset Speed -1\ntick 100");
    EXPECT_EQ(d["Distance"], -100);
}

// Runs the sea at speed for a while and reports whether a sprite of class T
// ever appeared.
template <class T>
bool EverSpawns(GameTest& t, int level, bool bossFight, int ticks) {
    // A huge LevelLength keeps the level from ending, and the shield protects the submarine.
    // Holding right builds speed so the sea moves and spawns.
    t.EmptySea(1);
    t.StripPictures();
    t.Run().Run("set Level " + std::to_string(level) + "\nset LevelLength 100000000\nset ShieldOn true\nhold right" +
                (bossFight ? "\nset BossActive true" : ""));
    for (int i = 0; i < ticks; ++i) {
        t.Run().Run("tick 1");
        // The search stops at the first tick a T exists, so a hit ends the run early.
        if (t.Form().SpriteEngine_.CountOf<T>(true) > 0) return true;
    }
    return false;
}

TEST_F(GameLevelTest, MinesComeFromLevelEightBigRocksFromFourRingsFromThreeButNotInBossFights) {
    // About one mine or big rock in 280 ticks, one ring in 1500: runs long
    // enough that a level that has them misses them once in hundreds of seeds.
    EXPECT_FALSE(EverSpawns<TMina>(*this, 7, false, 2000));
    EXPECT_TRUE(EverSpawns<TMina>(*this, 8, false, 2000));
    EXPECT_FALSE(EverSpawns<TBigRock>(*this, 3, false, 2000));
    EXPECT_TRUE(EverSpawns<TBigRock>(*this, 4, false, 2000));
    EXPECT_FALSE(EverSpawns<TKrugSprite>(*this, 2, false, 4000));
    // Rings are about one per 1500 ticks, so this positive check gets 9000 ticks.
    EXPECT_TRUE(EverSpawns<TKrugSprite>(*this, 3, false, 9000));
    // At level 5 rings would be allowed, but BossActive must keep them away.
    EXPECT_FALSE(EverSpawns<TKrugSprite>(*this, 5, true, 4000));
}

TEST_F(GameLevelTest, ScenerySpawnsOnEveryLevel) {
    EXPECT_TRUE(EverSpawns<TRocksMassovka>(*this, 1, false, 2000));
    EXPECT_TRUE(EverSpawns<TCrab>(*this, 1, false, 9000));
    EXPECT_TRUE(EverSpawns<TUlitka>(*this, 1, false, 9000));
}

// The fish of a level in creation order: E a row of seven easy fish, P pila,
// K konek, S skat, H shark; with the X of each single fish.
std::string FishOf(const nlohmann::ordered_json& d) {
    // Each letter is followed by the sprite's X, and each entry ends with a space, for example
    // "E860 P900 ".
    static const std::map<std::string, std::string> letters = {
        {"TEasyFish", "E"}, {"TPilaFish", "P"}, {"TKonekFish", "K"}, {"TSkatFish", "S"}, {"TSharkFish", "H"}};
    std::string out;
    int easy = 0;
    for (const auto& s : d["sprites"]) {
        auto it = letters.find(s["class"]);
        if (it == letters.end()) continue;
        if (it->second == "E") {
            // Every seventh easy fish counts as the start of a row, so a row of seven adds one
            // entry. This relies on each row's fish being listed one after another.
            if (easy++ % 7 == 0) out += "E" + std::to_string(s["x"].get<int>()) + " ";
            continue;
        }
        out += it->second + std::to_string(s["x"].get<int>()) + " ";
    }
    return out;
}

// ByeByeMyCar loses the submarine and rebuilds the world for the set level. Five lives keep that
// from ending the game.
TEST_F(GameLevelTest, EachScriptedLevelOpensWithItsOwnFish) {
    // A row's first fish sits at 860 plus the offset.
    const std::map<int, std::string> expected = {
        {1, "E860 "},
        {2, "E860 P900 "},
        {3, "P860 K860 "},
        {4, "E860 H880 "},
        {5, "P860 H860 "},
        {6, "K860 H860 "},
        {7, "P860 S900 "},
        {8, "S900 H860 "},
        {9, "K860 S900 "},
        {10, "P860 E880 K860 "},
        {11, "H860 S900 "},
        {12, "P860 H860 S980 "},
        {13, "E880 K860 S980 "},
        {14, "E880 H860 S980 "},
        {15, "K860 H860 S980 "},
        {16, "E880 P860 K860 S980 "},
        {17, "S900 S1390 "},
        {18, "P860 K860 S900 "},
        {19, "H860 H1360 S900 "},
        {20, "E880 H860 H1360 S900 "},
    };
    for (const auto& [level, fish] : expected) {
        EmptySea();
        Run().Run("set Level " + std::to_string(level) + "\nset Lives 5");
        Form().ByeByeMyCar();
        EXPECT_EQ(FishOf(After("")), fish) << "level " << level;
    }
}

TEST_F(GameLevelTest, PastLevelTwentyTheOpeningFishAreDrawnWithinTheirLimits) {
    for (int level : {21, 43}) {
        // This is the cap on single fish. For level 21, 21/4.3 ≈ 4.88 rounds to 5. For level 43,
        // 43/4.3 = 10.
        const int most = RoundHalfEven(level / 4.3);
        for (int seed = 1; seed <= 8; ++seed) {
            EmptySea(seed);
            Run().Run("set Level " + std::to_string(level) + "\nset Lives 5");
            Form().ByeByeMyCar();
            auto d = After("");
            const int easy = CountOf(d, "TEasyFish");
            const int single = CountOf(d, "TPilaFish") + CountOf(d, "TKonekFish") + CountOf(d, "TSkatFish") +
                               CountOf(d, "TSharkFish");
            // Easy fish come only as a whole row of 7, or not at all.
            EXPECT_TRUE(easy == 0 || easy == 7) << easy;
            EXPECT_GE(single, 1);
            EXPECT_LE(single, most);
            for (const auto& s : d["sprites"]) {
                const double x = s["x"];
                if (s["class"] == "TSkatFish") {
                    EXPECT_TRUE(x >= 900 && x < 1000) << x;
                } else if (s["class"] == "TPilaFish" || s["class"] == "TKonekFish" || s["class"] == "TSharkFish") {
                    EXPECT_TRUE(x >= 860 && x < 960) << x;
                }
            }
        }
    }
}

// The base X drops 16 per level over a cycle of three: 792, 776, 760, then 792 again at level 4.
// Within a level the pixel moves 16 left across the length. For example, 3500 of 7000 gives 792 −
// 8 = 784, and 1.5 lengths on level 3 give 760 − 24 = 736.
TEST_F(GameLevelTest, TheRadarPixelWalksSixteenPixelsAcrossEachLevel) {
    struct Case { int level, length, distance; double x; } cases[] = {
        {1, 7000, 0, 792}, {1, 7000, 3500, 784}, {1, 7000, 7000 - 1, 776 + 16.0 / 7000},
        {2, 7700, 0, 776}, {3, 8400, 0, 760}, {3, 8400, 8400 + 4200, 736},  // a boss fight runs past the base
        {4, 9100, 0, 792}, {51, 42000, 0, 760}, {52, 42700, 0, 16},  // beyond 51 the pixel sits top left
    };
    for (const Case& c : cases) {
        EmptySea();
        Run().Run("set Level " + std::to_string(c.level) + "\nset Lives 5\nset LevelLength " + std::to_string(c.length));
        Form().ByeByeMyCar();
        Run().Run("set BossActive true");  // keeps the level from ending during the test
        // GameRunning false keeps the tick from moving Distance away from the value just set.
        auto d = After("set Distance " + std::to_string(c.distance) + "\nset GameRunning false\ntick 1");
        auto pixel = SpritesOf(d, "TIndexRadarPixel")[0];
        EXPECT_NEAR(pixel["x"].get<double>(), c.x, 1e-9) << c.level << " " << c.distance;
        EXPECT_EQ(pixel["y"], c.level > 51 ? 0 : 539);
    }
}

// The health bar's width equals Health, 83. With a boss present it shrinks to 10 high, and the
// boss's bar, 64 wide, sits under it at Y 19.
TEST_F(GameLevelTest, TheHealthBarIsHealthWideAndHalvedInABossFight) {
    EmptySea();
    auto d = After("set Health 83\ntick 1");
    auto bar = SpritesOf(d, "THelthLine")[0];
    EXPECT_EQ(bar["w"], 83);
    EXPECT_EQ(bar["h"], 20);
    EXPECT_EQ(bar["x"], 72);
    EXPECT_EQ(bar["y"], 9);
    EXPECT_EQ(bar["z"], 801);
    d = After("set Level 3\nspawn TBoss\nset BossHealth 64\ntick 1");
    bar = SpritesOf(d, "THelthLine")[0];
    EXPECT_EQ(bar["h"], 10);
    auto boss = SpritesOf(d, "TBossHelthLine")[0];
    EXPECT_EQ(boss["w"], 64);
    EXPECT_EQ(boss["h"], 10);
    EXPECT_EQ(boss["x"], 72);
    EXPECT_EQ(boss["y"], 19);
}

class GameKeysTest : public GameTest {};

// P is ignored while the level banner shows. Once paused, 50 ticks with down held leave the fish
// in place while its Age still grows by 50. A second P resumes and clears the PAUSE text.
TEST_F(GameKeysTest, PPausesAndResumesOnlyOnceTheBannerIsGone) {
    NewGame();
    auto d = After("tick 1\nkey p");
    EXPECT_EQ(d["Paused"], false) << "the level banner is still showing";
    d = After("wait 2000\nkey p\ntick 1");
    EXPECT_EQ(d["Paused"], true);
    EXPECT_EQ(d["GameRunning"], false);
    EXPECT_TRUE(HasText(d, "PAUSE", 335, 270, 30, "#000000"));
    const auto fish = SpritesOf(d, "TEasyFish")[0];
    d = After("hold down\ntick 50");
    EXPECT_EQ(SpritesOf(d, "TEasyFish")[0]["x"], fish["x"]) << "the sea stands";
    EXPECT_EQ(SpritesOf(d, "TEasyFish")[0]["Age"], fish["Age"].get<double>() + 50) << "but fish still age";
    d = After("key p\ntick 1");
    EXPECT_EQ(d["Paused"], false);
    EXPECT_EQ(d["GameRunning"], true);
    EXPECT_FALSE(HasText(d, "PAUSE", 335, 270, 30, "#000000"));
}

// With the exit confirmation open, P changes nothing. Even when Paused is set directly, no PAUSE
// text is drawn.
TEST_F(GameKeysTest, PDoesNothingWhileTheExitConfirmationIsOpen) {
    NewGame();
    auto d = After("wait 2000\nset GameMainExit true\nset GameRunning false\nkey p\ntick 1");
    EXPECT_EQ(d["Paused"], false);
    EXPECT_EQ(d["GameRunning"], false);
    d = After("set Paused true\ntick 1");
    EXPECT_FALSE(HasText(d, "PAUSE", 335, 270, 30, "#000000")) << "the confirmation hides the pause text";
}

// The first Ctrl+P only pauses, so no bullet is fired. The second resumes first, so its shot goes
// out.
TEST_F(GameKeysTest, PWithCtrlPausesFirstAndThenTestsTheShotWithTheWorldStopped) {
    EmptySea();
    auto d = After("wait 2000\nset GunsAmmo 5\nset GunsMounted true\nkey p ctrl");
    EXPECT_EQ(d["Paused"], true);
    EXPECT_EQ(CountOf(d, "TBuletSprite"), 0);
    d = After("key p ctrl");
    EXPECT_EQ(d["Paused"], false);
    EXPECT_EQ(CountOf(d, "TBuletSprite"), 1) << "resumed first, so the shot goes";
}

// Auto-repeat is simulated as one Ctrl press per tick. With 2 rounds, the test expects 2 once 80
// ticks are over and the guns to come off afterwards.
TEST_F(GameKeysTest, HeldCtrlFiresOnEveryRepeatOnceThePreviousBulletIsGone) {
    EmptySea();
    Run().Run("set GunsAmmo 2\nset GunsMounted true");
    int fired = 0;
    for (int i = 0; i < 80; ++i) {
        Run().Run("key ctrl\ntick 1");  // the keyboard's auto-repeat, once a tick
        fired = Form().Score;
    }
    EXPECT_EQ(fired, 2) << "two shots, one after the other";
    EXPECT_EQ(Form().GunsMounted, false);
}

// When the banner timer fires it sets GameRunning true even though Paused is still true.
TEST_F(GameKeysTest, TheBannerTimerSetsTheWorldGoingWhateverThePauseSays) {
    NewGame();
    auto d = After("set Paused true\nset GameRunning false\nwait 2000");
    EXPECT_EQ(d["GameRunning"], true);
    EXPECT_EQ(d["Paused"], true);
}

}  // namespace
}  // namespace kp::test
