// The submarine: how the held keys pace the speed, how it stalls and sinks,
// what each kind of collision does to it, and losing it.
#include <cmath>

#include "GameHarness.h"

namespace kp::test {
namespace {

class GameCarTest : public GameTest {};

// The sea and speed timer are reset on every case, so each count starts from rest. The cases show
// one step per 32 held ticks: 31 ticks still give 0, 64 give 2, and 256 = 8 × 32 give 8. At 400
// ticks the speed is still 8, so 8 is the cap.
TEST_F(GameCarTest, HoldingRightGainsOneStepEveryThirtyTwoTicksUpToMaxSpeed) {
    struct Case { int ticks, speed; } cases[] = {{31, 0}, {32, 1}, {63, 1}, {64, 2}, {256, 8}, {400, 8}};
    for (const Case& c : cases) {
        // EmptySea builds a fresh run for each case, so no speed, timer or position carries over
        // from the previous row.
        EmptySea();
        auto d = After("set Speed 0\nset SpeedTimer 0\nhold right\ntick " + std::to_string(c.ticks));
        EXPECT_EQ(d["Speed"], c.speed) << c.ticks << " ticks";
    }
}

// With no brake carried in, one step is lost per 10 ticks, and the speed stops at 0 (45 ticks from
// 3 still give 0). A SlowDownStep of 0.5 means only 5 more ticks finish the first step. This fits
// an accumulator that gains a tenth per tick: 0.5 + 5 × 0.1 = 1.
TEST_F(GameCarTest, HoldingLeftLosesOneStepEveryTenTicksCarryingTheBrakeOver) {
    struct Case { double slowDown; int speed, ticks, expected; } cases[] = {
        {0, 3, 9, 3}, {0, 3, 10, 2}, {0, 3, 20, 1}, {0, 3, 30, 0}, {0, 3, 45, 0},
        {0.5, 3, 4, 3}, {0.5, 3, 5, 2},  // earlier braking counts on
    };
    for (const Case& c : cases) {
        EmptySea();
        // std::to_string on a double writes six decimals, such as "0.500000". The script's set
        // command is handed that text.
        auto d = After("set Speed " + std::to_string(c.speed) + "\nset SlowDownStep " + std::to_string(c.slowDown) +
                       "\nhold left\ntick " + std::to_string(c.ticks));
        EXPECT_EQ(d["Speed"], c.expected) << "brake from " << c.slowDown << " for " << c.ticks << " ticks";
    }
}

// From speed 2 with the timer at 0, the speed drops one step per 32 ticks and stays at 0. The
// submarine starts at the left edge, so reaching speed 0 there leaves Stalled false.
TEST_F(GameCarTest, LetGoTheSubmarineCoastsDownOneStepEveryThirtyTwoTicks) {
    struct Case { int ticks, speed; } cases[] = {{31, 2}, {32, 1}, {63, 1}, {64, 0}, {200, 0}};
    for (const Case& c : cases) {
        EmptySea();
        auto d = After("set Speed 2\nset SpeedTimer 0\ntick " + std::to_string(c.ticks));
        EXPECT_EQ(d["Speed"], c.speed) << c.ticks;
        EXPECT_EQ(d["Stalled"], false) << "at the left edge it does not stall";
    }
}

// Moving the submarine to X 100 puts it right of the edge. A SpeedTimer of 31 makes the very next
// tick the 32nd, so coasting brings it to a stop and it stalls. Stalled, it creeps back one pixel
// per tick: 99 after one tick, then 90 after nine more.
TEST_F(GameCarTest, StoppedRightOfTheEdgeItStallsCreepsBackAndIgnoresUpAndDown) {
    EmptySea();
    // This writes the sprite's field directly, after the tick that EmptySea ran.
    Car().X = 100;
    auto d = After("set Speed 1\nset SpeedTimer 31\ntick 1");
    EXPECT_EQ(d["Stalled"], true);
    EXPECT_EQ(d["Speed"], 1) << "the sea keeps moving at 1";
    EXPECT_EQ(d["SpeedTimer"], 35);
    EXPECT_DOUBLE_EQ(d["CarX"].get<double>(), 99);
    d = After("tick 9");
    EXPECT_DOUBLE_EQ(d["CarX"].get<double>(), 90);
    const double y = d["CarY"];
    // Up and down are each held for 5 ticks. The Y saved before this must come back unchanged.
    d = After("hold up\ntick 5\nrelease up\nhold down\ntick 5");
    EXPECT_DOUBLE_EQ(d["CarY"].get<double>(), y) << "a stalled submarine neither climbs nor dives";
    d = After("release down\nhold right\ntick 1");
    EXPECT_EQ(d["Stalled"], false);
    EXPECT_EQ(d["Speed"], 2) << "the first step comes at once after a stall";
}

// The stall is set directly. The 2000 ticks leave room for the submarine to sink to the floor at Y
// 520, which clears Stalled.
TEST_F(GameCarTest, ReachingTheFloorEndsAStall) {
    EmptySea();
    auto d = After("set Stalled true\ntick 2000");
    EXPECT_DOUBLE_EQ(d["CarY"].get<double>(), 520);
    EXPECT_EQ(d["Stalled"], false);
}

// Per-tick vertical rates. Climbing and diving each gain 0.5 per tick from speed 0 to speed 5.
// Sinking with no key is 0.4 at either speed.
TEST_F(GameCarTest, ClimbingDivingAndSinkingAreBoundedBySurfaceAndFloor) {
    struct Case { const char* key; int speed; double perTick; } cases[] = {
        {"up", 0, -1.0}, {"up", 5, -1.5}, {"down", 0, 1.2}, {"down", 5, 1.7}, {nullptr, 0, 0.4}, {nullptr, 5, 0.4},
    };
    for (const Case& c : cases) {
        EmptySea();
        // Starting at Y 300 keeps 10 ticks inside the bounds: the fastest climb ends at 285 and
        // the fastest dive at 317.
        Car().Y = 300;
        std::string script = "set Speed " + std::to_string(c.speed) + "\nset SpeedTimer 0\n";
        if (c.key) script += std::string("hold ") + c.key + "\n";
        auto d = After(script + "tick 10");
        // A tolerance is used because ten summed fractional steps need not land exactly on 300 +
        // 10 × rate.
        EXPECT_NEAR(d["CarY"].get<double>(), 300 + 10 * c.perTick, 1e-9) << (c.key ? c.key : "none") << c.speed;
    }
    EmptySea();
    // Climbing at 1 per tick for 600 ticks would pass the surface from any start, so the Y shows
    // the clamp at 70. Diving likewise shows the floor clamp at 520.
    EXPECT_DOUBLE_EQ(After("hold up\ntick 600")["CarY"].get<double>(), 70);
    EXPECT_DOUBLE_EQ(After("release up\nhold down\ntick 600")["CarY"].get<double>(), 520);
}

// The table matches 7 minus half the speed, rounded half to even. For speed 5, 2.5 rounds to 2,
// giving 1/5. For speed 7, 3.5 rounds to 4, giving 1/3.
TEST_F(GameCarTest, PropellerSpeedFollowsSpeedWithHalvesRoundedToEven) {
    const int denominators[] = {7, 7, 6, 5, 5, 5, 4, 3, 3};
    for (int speed = 0; speed <= 8; ++speed) {
        EmptySea();
        // Run() is used because no dump is needed. FrameSpeed is read straight from the sprite
        // after the tick.
        Run().Run("set Speed " + std::to_string(speed) + "\nset SpeedTimer 0\ntick 1");
        EXPECT_DOUBLE_EQ(Car().FrameSpeed, 1.0 / denominators[speed]) << "Speed " << speed;
    }
}

// A new game's submarine is visible at tick 20, hidden from 21 through 40, visible at 41 and
// hidden again at 61: it toggles every 20 ticks. It stays Invulnerable the whole time.
TEST_F(GameCarTest, ANewSubmarineBlinksUntilSpeedPassesTwo) {
    struct Case { int ticks; bool visible; } cases[] = {{20, true}, {21, false}, {40, false}, {41, true}, {61, false}};
    for (const Case& c : cases) {
        NewGame();
        auto d = After("tick " + std::to_string(c.ticks));
        EXPECT_EQ(SpritesOf(d, "TCarSprite")[0]["visible"], c.visible) << c.ticks;
        EXPECT_EQ(d["Invulnerable"], true);
    }
    NewGame();
    // Tick 21 falls in a hidden phase. Raising the speed to 3 must both end the invulnerability
    // and bring the sprite back into view.
    auto d = After("tick 21\nset Speed 3\nset SpeedTimer 0\ntick 1");
    EXPECT_EQ(d["Invulnerable"], false);
    EXPECT_EQ(SpritesOf(d, "TCarSprite")[0]["visible"], true);
}

// Across 12 seeds, the start X is always 20 and the Y is one of four values 110 apart. After("")
// runs an empty script only to get a dump.
TEST_F(GameCarTest, StartsAtTheLeftEdgeAtOneOfFourHeights) {
    for (int seed = 1; seed <= 12; ++seed) {
        NewGame(seed);
        auto car = SpritesOf(After(""), "TCarSprite");
        ASSERT_EQ(car.size(), 1u);
        EXPECT_EQ(car[0]["x"], 20);
        const double y = car[0]["y"];
        EXPECT_TRUE(y == 70 || y == 180 || y == 290 || y == 400) << y;
        EXPECT_EQ(car[0]["z"], 2);
    }
}

// While a boss is active the speed is pinned to 1 even when 5 is set. Holding right then moves 3
// per tick: 20 + 10 × 3 = 50. After 300 more ticks the X is held at 680. Holding left moves back
// 1.8 per tick.
TEST_F(GameCarTest, InABossFightSpeedIsHeldAtOneAndTheSubmarineRoamsUpToX680) {
    EmptySea();
    auto d = After("set BossActive true\nset Speed 5\nhold right\ntick 10");
    EXPECT_EQ(d["Speed"], 1);
    EXPECT_DOUBLE_EQ(d["CarX"].get<double>(), 20 + 10 * 3.0) << "2 by the key and 1 by the speed";
    EXPECT_DOUBLE_EQ(After("tick 300")["CarX"].get<double>(), 680);
    d = After("release right\nhold left\ntick 10");
    EXPECT_NEAR(d["CarX"].get<double>(), 680 - 10 * 1.8, 1e-9);
}

// Each collision row: the other sprite is placed on the submarine, one tick runs.
struct HitCase {
    // Class name used both by the spawn command and to find the sprite in the dump.
    const char* cls;
    int speed;
    bool invulnerable, shield, rowMarker;
    // Health after the tick, from the run's starting value; rows that take no damage expect 100.
    int health, speedAfter;
    const char* fate;  // "killed", "harmless" (no longer collides), "untouched", "pushed"
    // How many extra TEasyFish the contact adds: a whole new row of 7, or none.
    int newEasyFish;
};

class GameCollisionTest : public GameTest, public ::testing::WithParamInterface<HitCase> {};

// Every row starts from an empty sea with speed, invulnerability, shield and row marker forced.
// The other sprite is spawned on the submarine, and one tick decides the outcome.
TEST_P(GameCollisionTest, EachKindOfContactCostsWhatItShould) {
    const HitCase& c = GetParam();
    EmptySea();
    // Adding 10 to the published car position and rounding puts the spawned sprite inside the
    // submarine's box.
    const double x = RoundHalfEven(Form().CarX + 10), y = RoundHalfEven(Form().CarY + 10);
    Run().Run("set Speed " + std::to_string(c.speed) + "\nset SpeedTimer 0\nset Invulnerable " +
              (c.invulnerable ? "true" : "false") + "\nset ShieldOn " + (c.shield ? "true" : "false") +
              "\nset RowMarkerHit " + (c.rowMarker ? "true" : "false") + "\nspawn " + c.cls + " " + At(x, y));
    auto d = After("tick 1");
    EXPECT_EQ(d["Health"], c.health);
    EXPECT_EQ(d["Speed"], c.speedAfter);
    EXPECT_EQ(d["Lives"], 3);
    // A killed sprite is already freed by the tick's GameTick.
    auto others = SpritesOf(d, c.cls, true);
    const std::string fate = c.fate;
    // A killed sprite is gone from the dump. The rammed easy fish with a row marker gives 1 + 7 =
    // 8 entries.
    const int expectedCount = (fate == "killed" ? 0 : 1) + c.newEasyFish;
    ASSERT_EQ(static_cast<int>(others.size()), expectedCount);
    if (fate == "harmless") {
        EXPECT_FALSE(others[0]["collides"].get<bool>());
    } else if (fate == "pushed") {
        // A pushed rock ends 70 lower and somewhere to the right, and it still collides.
        EXPECT_DOUBLE_EQ(others[0]["y"].get<double>(), y + 70);
        EXPECT_GT(others[0]["x"].get<double>(), x);
        EXPECT_TRUE(others[0]["collides"].get<bool>());
    } else if (fate == "untouched") {
        EXPECT_TRUE(others[0]["collides"].get<bool>());
    }
    // A mine that is killed leaves one explosion, placed at car X + 20 and car Y − 30.
    if (std::string(c.cls) == "TMina" && fate == "killed") {
        auto boom = SpritesOf(d, "TBoomSprite");
        ASSERT_EQ(boom.size(), 1u);
        const auto car = SpritesOf(d, "TCarSprite")[0];
        EXPECT_DOUBLE_EQ(boom[0]["x"].get<double>(), car["x"].get<double>() + 20);
        EXPECT_DOUBLE_EQ(boom[0]["y"].get<double>(), car["y"].get<double>() - 30);
    }
    const bool reacted = fate != "untouched";
    // Every contact except an untouched one plays boom_stena exactly once.
    EXPECT_EQ(Occurrences(d, "boom_stena"), reacted ? 1 : 0);
    // Making a new row uses up the row marker.
    if (c.newEasyFish) {
        EXPECT_EQ(d["RowMarkerHit"], false);
    }
}

// Health losses by class are 25 for a mine, 20 for a rock, 10 for lightning, 17 for a shark, 11
// for a pila, 7 for a konek, 15 for a skat and 8 for an easy fish. Most hits cost two speed steps
// and stop at 0, for example konek 1 → 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, GameCollisionTest,
    ::testing::Values(
        HitCase{"TMina", 1, false, false, false, 75, 0, "killed", 0},
        HitCase{"TMina", 1, true, false, false, 100, 0, "killed", 0},      // no damage, still slowed
        HitCase{"TMina", 1, false, true, false, 100, 1, "untouched", 0},   // the shield ignores it all
        HitCase{"TBigRock", 4, false, false, false, 80, 2, "pushed", 0},
        HitCase{"TMolniaSkata", 4, false, false, false, 90, 4, "killed", 0},  // no speed loss
        HitCase{"TSharkFish", 4, false, false, false, 83, 2, "harmless", 0},
        HitCase{"TPilaFish", 3, false, false, false, 89, 1, "harmless", 0},
        HitCase{"TKonekFish", 1, false, false, false, 93, 0, "harmless", 0},
        HitCase{"TSkatFish", 5, false, false, false, 85, 3, "harmless", 0},
        HitCase{"TEasyFish", 3, false, false, true, 92, 1, "harmless", 7},   // and brings a new row
        HitCase{"TEasyFish", 3, false, false, false, 100, 3, "untouched", 0}));

// With the row marker set, ramming gives 8 easy fish. The rammed one is pushed at least 20 ahead,
// allowing half a pixel for rounding. The new row is based on the start X 20 plus 200, which is
// 220. The fish at index 1 sits at 220 + 860 and the one at index 3 at 220 + 800.
TEST_F(GameCarTest, RammingAnEasyFishPushesItAndStartsTheNextRowAheadOfTheSubmarine) {
    EmptySea();
    const double x = RoundHalfEven(Form().CarX + 10), y = RoundHalfEven(Form().CarY + 10);
    Run().Run("set RowMarkerHit true\nspawn TEasyFish " + At(x, y));
    auto d = After("tick 1");
    auto fish = SpritesOf(d, "TEasyFish");
    ASSERT_EQ(fish.size(), 8u);
    EXPECT_GE(fish[0]["x"].get<double>(), x + 20 - 0.5);
    // The new row starts at the submarine's X rounded plus 200; made during
    // the tick, it has not moved yet.
    EXPECT_DOUBLE_EQ(fish[1]["x"].get<double>(), 220 + 860);
    EXPECT_DOUBLE_EQ(fish[3]["x"].get<double>(), 220 + 800);
}

TEST_F(GameCarTest, AnInvisibleEasyFishPassesThroughHarmlessly) {
    EmptySea();
    const double x = RoundHalfEven(Form().CarX + 10), y = RoundHalfEven(Form().CarY + 10);
    Run().Run("set RowMarkerHit true\nspawn TEasyFish " + At(x, y));
    // The spawned fish is the engine's last sprite, so hiding that entry hides the fish just
    // placed.
    Form().SpriteEngine_.At(Form().SpriteEngine_.Count() - 1)->Visible = false;
    auto d = After("tick 1");
    EXPECT_EQ(d["Health"], 100);
    EXPECT_EQ(CountOf(d, "TEasyFish"), 1);
}

// Lightning costs 10, so Health 10 drops to 0 and a life is lost. Score and Distance survive the
// rebuild, while the guns are taken off and emptied.
TEST_F(GameCarTest, ASubmarineDestroyedByLightningCostsALifeAndRebuildsTheWorld) {
    EmptySea();
    const double x = RoundHalfEven(Form().CarX + 10), y = RoundHalfEven(Form().CarY + 10);
    Run().Run("set Health 10\nset Invulnerable false\nset Score 7\nset Distance 1234\nset GunsMounted true\n"
              "set GunsAmmo 3\nspawn TMolniaSkata " + At(x, y));
    // This dump takes in the lightning's spawn sound, so the next dump holds only what the tick
    // plays.
    After("");  // the lightning's own sound
    auto d = After("tick 1");
    EXPECT_EQ(d["Lives"], 2);
    EXPECT_EQ(d["Health"], 100);
    EXPECT_EQ(d["Score"], 7);
    EXPECT_EQ(d["Distance"], 1234) << "the level goes on where it was";
    EXPECT_EQ(d["GunsMounted"], false);
    EXPECT_EQ(d["GunsAmmo"], 0);
    EXPECT_EQ(d["Invulnerable"], true);
    EXPECT_EQ(d["GameRunning"], true);
    EXPECT_EQ(d["sounds"], nlohmann::ordered_json({"bossMove", "boom"}));
    // The old world is gone; the new one starts with the fixed sprites and the level's fish.
    EXPECT_EQ(CountOf(d, "TCarSprite"), 1);
    EXPECT_EQ(CountOf(d, "TMolniaSkata"), 0);
    EXPECT_EQ(CountOf(d, "TEasyFish"), 7);
    EXPECT_EQ(d["sprites"][0]["class"], "TScrollBackground");
    EXPECT_EQ(d["sprites"][1]["class"], "TScrollBackground2");
    EXPECT_EQ(d["sprites"][2]["class"], "TCarSprite");
    EXPECT_EQ(d["sprites"][3]["class"], "Tcr_prSprite");
    EXPECT_EQ(d["sprites"][4]["class"], "TMarker");
    EXPECT_EQ(d["sprites"][5]["class"], "TPropast");
    // The rebuilt list ends with the cockpit. TPanel sits fourth from last and the radar pixel is
    // last.
    const size_t n = d["sprites"].size();
    EXPECT_EQ(d["sprites"][n - 4]["class"], "TPanel");
    EXPECT_EQ(d["sprites"][n - 1]["class"], "TIndexRadarPixel");
}

// A mine costs 25, more than the 20 health left. Losing the last life goes to screen 8 with
// GameOver set, stops the run and plays gameOver once.
TEST_F(GameCarTest, LosingTheLastSubmarineEndsTheGameWithoutARebuild) {
    EmptySea();
    const double x = RoundHalfEven(Form().CarX + 10), y = RoundHalfEven(Form().CarY + 10);
    Run().Run("set Lives 1\nset Health 20\nset Invulnerable false\nspawn TMina " + At(x, y));
    auto d = After("tick 1");
    EXPECT_EQ(d["Screen"], 8);
    EXPECT_EQ(d["Lives"], 0);
    EXPECT_EQ(d["GameOver"], true);
    EXPECT_EQ(d["GameRunning"], false);
    EXPECT_EQ(d["Level"], 1);
    EXPECT_EQ(Occurrences(d, "gameOver"), 1);
}

}  // namespace
}  // namespace kp::test
