// The sea floor and the edges of the sea: the abyss renewing fish, the row
// marker, the strip beyond, the ring, mines and the scenery's movement.
#include "GameHarness.h"
#include "enemies/Fish.h"

namespace kp::test {
namespace {

// Adds nothing to GameTest; each test clears the sea with EmptySea before it spawns anything, so
// only the sprites it names are present.
class GameSeaFloorTest : public GameTest {};

TEST_F(GameSeaFloorTest, TheAbyssSendsEachCaughtFishBackAsANewOneAtTheRight) {
    // Each case gives the x a renewed fish of that class must have after one tick, and the range
    // its new y must fall in: TPilaFish, TKonekFish and TSharkFish come back at 860 between 100
    // and 500, and TSkatFish at 900 between 200 and 400.
    struct Case { const char* cls; double x, yLow, yHigh; } cases[] = {
        {"TPilaFish", 860, 100, 500}, {"TKonekFish", 860, 100, 500},
        {"TSharkFish", 860, 100, 500}, {"TSkatFish", 900, 200, 400},
    };
    for (const Case& c : cases) {
        EmptySea();
        // Spawning at x -150 puts the fish past the left edge at the start of the tick.
        auto d = After(std::string("spawn ") + c.cls + " -150 300\ntick 1");
        auto fish = SpritesOf(d, c.cls);
        // Exactly one sprite of the class is left, so the caught fish comes back as one fish, not
        // as a copy beside the old one.
        ASSERT_EQ(fish.size(), 1u) << c.cls;
        EXPECT_DOUBLE_EQ(fish[0]["x"].get<double>(), c.x) << c.cls;
        EXPECT_GE(fish[0]["y"].get<double>(), c.yLow);
        EXPECT_LE(fish[0]["y"].get<double>(), c.yHigh);
        // The renewed fish collides again.
        EXPECT_EQ(fish[0]["collides"], true);
    }
}

TEST_F(GameSeaFloorTest, AnEasyFishRowIsRenewedOnceByTheFirstFishAfterTheMarker) {
    // Two TEasyFish are caught in the same tick. With RowMarkerHit set, the first renews the row
    // and 7 TEasyFish remain in all; the second renews nothing. Without the flag, both are killed
    // and none remain.
    struct Case { bool marker; int newFish; } cases[] = {{true, 7}, {false, 0}};
    for (const Case& c : cases) {
        EmptySea();
        auto d = After(std::string("set RowMarkerHit ") + (c.marker ? "true" : "false") +
                       "\nspawn TEasyFish -150 300\nspawn TEasyFish -140 320\ntick 1");
        EXPECT_EQ(CountOf(d, "TEasyFish"), c.newFish);
        // The flag is false afterwards in both cases, so a renewal happens at most once for each
        // setting of the marker.
        EXPECT_EQ(d["RowMarkerHit"], false);
    }
}

TEST_F(GameSeaFloorTest, EverythingElseThatDriftsIntoTheAbyssIsKilledButTheIndicatorsAreLeftAlone) {
    // Each of these classes is removed when it is spawned at -150, with no replacement.
    for (const char* cls : {"TRocksMassovka", "TBigRock", "TUlitka", "TKrugSprite", "TLiveSprite", "TMina",
                            "TMolniaSkata"}) {
        EmptySea();
        auto d = After(std::string("spawn ") + cls + " -150 300\ntick 1");
        EXPECT_EQ(CountOf(d, cls), 0) << cls;
    }
    EmptySea();
    // TIndexGuns at the same x stays. GunsMounted is set first so that the indicator belongs to a
    // mounted gun.
    EXPECT_EQ(CountOf(After("set GunsMounted true\nspawn TIndexGuns -150 300\ntick 1"), "TIndexGuns"), 1);
}

TEST_F(GameSeaFloorTest, ASubmarineInTheAbyssIsLostForGoodAndTheAbyssStopsWorking) {
    EmptySea();
    // The submarine's y is read before the tick, so the sinking below is measured from its
    // starting place.
    const double y = Form().CarY;
    // TPropast is placed at the submarine's rounded x and y 0, so they overlap in the first tick.
    auto d = After("spawn TPropast " + At(RoundHalfEven(Form().CarX), 0) + "\ntick 1");
    EXPECT_EQ(d["CarInAbyss"], true);
    EXPECT_EQ(d["Speed"], -1);
    EXPECT_EQ(SpritesOf(d, "TCarSprite")[0]["visible"], false);
    EXPECT_EQ(Occurrences(d, "boom"), 1);
    EXPECT_EQ(CountOf(d, "TBoomSprite"), 1);
    // Lives stays at 3, so this loss takes no life and starts no rebuild.
    EXPECT_EQ(d["Lives"], 3) << "no submarine is lost and nothing is rebuilt";
    d = After("hold up\ntick 10");
    // Eleven ticks have passed since y was read: the expected value is y plus 0.4 plus one pixel
    // for each of the ten ticks, even though "up" is held.
    EXPECT_NEAR(d["CarY"].get<double>(), y + 0.4 + 10, 1e-9) << "the wreck sinks a pixel a tick whatever is held";
    d = After("spawn TPilaFish -150 300\ntick 1");
    auto fish = SpritesOf(d, "TPilaFish");
    ASSERT_EQ(fish.size(), 1u);
    // A fish past the left edge is neither renewed nor moved to the right once the submarine is in
    // the abyss.
    EXPECT_LT(fish[0]["x"].get<double>(), 0) << "not caught, not renewed";
}

// Three cases: a colliding TEasyFish at x 282 sets RowMarkerHit within one tick, an easy fish with
// Collides false does not, and a TPilaFish does not.
TEST_F(GameSeaFloorTest, OnlyASwimmingEasyFishCrossingTheMarkerSetsIt) {
    EmptySea();
    EXPECT_EQ(After("spawn TEasyFish 282 300\ntick 1")["RowMarkerHit"], true);
    EmptySea();
    Run().Run("spawn TEasyFish 282 300");
    // The sprite just spawned is the last one in the engine, so this marks that fish as already
    // shot.
    Form().SpriteEngine_.At(Form().SpriteEngine_.Count() - 1)->Collides = false;  // shot before the marker
    EXPECT_EQ(After("tick 1")["RowMarkerHit"], false);
    EmptySea();
    EXPECT_EQ(After("spawn TPilaFish 282 300\ntick 1")["RowMarkerHit"], false);
}

TEST_F(GameSeaFloorTest, TheStripBeyondTheAbyssKillsWhateverTouchesIt) {
    EmptySea();
    // Both sprites lie at or past x -300, where the strip starts, at y 10.
    auto d = After("spawn TPilaFish -298 10\nspawn TBoomSprite -310 10\ntick 1");
    // Unlike the abyss, the strip does not renew the fish.
    EXPECT_EQ(CountOf(d, "TPilaFish"), 0) << "killed without a replacement";
    EXPECT_EQ(CountOf(d, "TBoomSprite"), 0);
    auto strip = SpritesOf(d, "Tcr_prSprite")[0];
    EXPECT_EQ(strip["h"], 50);
    // The strip is 50 high and lies at x -300.
    EXPECT_EQ(strip["x"], -300);
}

TEST_F(GameSeaFloorTest, TheRingBlowsUpEveryFishAndMineEvenWithTheShieldUp) {
    // The run is made once without protection and once with the shield up. The results must match,
    // so the shield saves nothing from the ring.
    for (const char* protection : {"", "set ShieldOn true\n"}) {
        EmptySea();
        Run().Run(std::string(protection) +
                  "spawn TPilaFish 500 100\nspawn TSharkFish 500 200\nspawn TSkatFish 500 300\n"
                  "spawn TKonekFish 500 400\nspawn TEasyFish 600 100\nspawn TMina 700 100\nspawn TBigRock 600 300");
        // The ring is placed on the submarine's rounded position, so the submarine touches it in
        // the first tick.
        auto d = After("spawn TKrugSprite " + At(RoundHalfEven(Form().CarX), RoundHalfEven(Form().CarY)) + "\ntick 1");
        EXPECT_EQ(d["Score"], 50) << protection;
        EXPECT_EQ(CountOf(d, "TKrugSprite"), 0);
        EXPECT_EQ(Occurrences(d, "krug"), 1);
        // Six explosions: one for each of the five fish and one for the mine. TBigRock gets none
        // and stays.
        EXPECT_EQ(CountOf(d, "TBoomSprite"), 6);
        EXPECT_EQ(CountOf(d, "TMina"), 0);
        EXPECT_EQ(CountOf(d, "TBigRock"), 1);
        // Each fish the ring catches is renewed further right than the abyss puts it. Pila, Konek
        // and Skat are 700 beyond their abyss x (860 or 900), and the shark is 300 beyond.
        EXPECT_DOUBLE_EQ(SpritesOf(d, "TPilaFish")[0]["x"].get<double>(), 1560);
        EXPECT_DOUBLE_EQ(SpritesOf(d, "TSharkFish")[0]["x"].get<double>(), 1160);
        EXPECT_DOUBLE_EQ(SpritesOf(d, "TSkatFish")[0]["x"].get<double>(), 1600);
        EXPECT_DOUBLE_EQ(SpritesOf(d, "TKonekFish")[0]["x"].get<double>(), 1560);
        auto easy = SpritesOf(d, "TEasyFish");
        ASSERT_EQ(easy.size(), 1u);
        // The easy fish is not renewed. It is hidden but still collides.
        EXPECT_EQ(easy[0]["visible"], false) << "hidden, still swimming";
        EXPECT_EQ(easy[0]["collides"], true);
    }
}

TEST_F(GameSeaFloorTest, TheRingSinksToFourHundredEightyAndStaysThere) {
    EmptySea();
    // Ten ticks take the ring from -80 to -65, 1.5 a tick.
    auto d = After("spawn TKrugSprite 400 -80\ntick 10");
    EXPECT_DOUBLE_EQ(SpritesOf(d, "TKrugSprite")[0]["y"].get<double>(), -65);
    d = After("tick 500");
    // Five hundred more ticks at 1.5 would carry it far past 480, so this shows that it stops
    // there.
    EXPECT_DOUBLE_EQ(SpritesOf(d, "TKrugSprite")[0]["y"].get<double>(), 480);
}

TEST_F(GameSeaFloorTest, AMineLiesStillUntilTheSubmarineIsWithinFourHundredPixels) {
    EmptySea();
    // The test name says a mine moves only once the submarine is within 400 pixels. This mine at x
    // 600 stays at 600 540 on frame 0 for 20 ticks.
    auto d = After("spawn TMina 600 540\ntick 20");
    auto mine = SpritesOf(d, "TMina")[0];
    EXPECT_DOUBLE_EQ(mine["x"].get<double>(), 600);
    EXPECT_DOUBLE_EQ(mine["y"].get<double>(), 540);
    EXPECT_EQ(mine["frame"], 0);
    d = After("spawn TMina 300 540\ntick 12");
    mine = SpritesOf(d, "TMina")[1];
    // The mine at x 300 drifts 0.2 left each tick and rises between 3.3 and 3.7 each tick, so
    // after 12 ticks its y lies between 495.6 and 500.4.
    EXPECT_NEAR(mine["x"].get<double>(), 300 - 12 * 0.2, 1e-9);
    EXPECT_GE(mine["y"].get<double>(), 540 - 12 * 3.7 - 1e-9);
    EXPECT_LE(mine["y"].get<double>(), 540 - 12 * 3.3 + 1e-9);
    EXPECT_EQ(mine["frame"], 1) << "it blinks as it rises";
    d = After("tick 200");
    // The one mine left is the still mine at x 600. The rising one has gone.
    EXPECT_EQ(CountOf(d, "TMina"), 1) << "gone above the surface";
}

TEST_F(GameSeaFloorTest, SpawnedObstaclesStartWhereTheyShouldAndMoveAtTheirOwnPace) {
    // Each case gives the class, its z, its start x, its y range, and its x change per tick at
    // speed 0 and at speed 3. At speed 3, TBigRock moves 3/1.3 (about 2.31) left, TUlitka moves
    // its own 1 plus 2, and TCrab moves 0.42 right.
    struct Case { const char* cls; int z; double xStart, yLow, yHigh, perTickAt0, perTickAt3; } cases[] = {
        {"TBigRock", 3, 810, 450, 509, 0, -3 / 1.3},
        {"TCrab", 3, -30, 545, 559, 0.4, 0.4 + 3 / 150.0},
        {"TUlitka", 3, 810, 550, 559, -1, -1 - 3 / 1.5},
        {"TKrugSprite", 2, 800, -80, -80, 0, -3 / 1.5},
    };
    for (const Case& c : cases) {
        EmptySea();
        // With no coordinates, spawn uses the class's own start place.
        auto s = SpritesOf(After(std::string("spawn ") + c.cls), c.cls)[0];
        EXPECT_EQ(s["x"], c.xStart) << c.cls;
        EXPECT_GE(s["y"].get<double>(), c.yLow) << c.cls;
        EXPECT_LE(s["y"].get<double>(), c.yHigh) << c.cls;
        EXPECT_EQ(s["z"], c.z) << c.cls;
        s = SpritesOf(After("tick 10"), c.cls)[0];
        EXPECT_NEAR(s["x"].get<double>(), c.xStart + 10 * c.perTickAt0, 1e-9) << c.cls;
        // Speed is set to 3 with SpeedTimer 0, and the expected x adds one tick at that speed to
        // the ten ticks at speed 0.
        s = SpritesOf(After("set Speed 3\nset SpeedTimer 0\ntick 1"), c.cls)[0];
        EXPECT_NEAR(s["x"].get<double>(), c.xStart + 10 * c.perTickAt0 + c.perTickAt3, 1e-9) << c.cls;
    }
}

TEST_F(GameSeaFloorTest, FloorRocksLieBehindEverythingAndSeaweedInFront) {
    int rocks = 0, weed = 0;
    // Twelve seeds give twelve draws between rocks and seaweed.
    for (int seed = 1; seed <= 12; ++seed) {
        EmptySea(seed);
        auto s = SpritesOf(After("spawn TRocksMassovka"), "TRocksMassovka")[0];
        EXPECT_EQ(s["x"], 1000);
        // The "vodorosl" image is expected at z 6 and y 495. Any other image is expected at z 1
        // with y from 560 to 579.
        if (s["image"] == "vodorosl") {
            ++weed;
            EXPECT_EQ(s["z"], 6);
            EXPECT_EQ(s["y"], 495);
        } else {
            ++rocks;
            EXPECT_EQ(s["z"], 1);
            EXPECT_GE(s["y"].get<double>(), 560);
            EXPECT_LE(s["y"].get<double>(), 579);
        }
    }
    // Both kinds must occur, and rocks must be the more common.
    EXPECT_GT(rocks, weed) << "three in four are rocks";
    EXPECT_GT(weed, 0);
}

TEST_F(GameSeaFloorTest, ACrabDisappearsBeyondX810) {
    EmptySea();
    // At 0.4 a tick in a still sea, the crab reaches 809.8 after two ticks and 810.2 after the
    // third.
    Run().Run("spawn TCrab 809 550");
    EXPECT_EQ(CountOf(After("tick 2"), "TCrab"), 1);
    EXPECT_EQ(CountOf(After("tick 1"), "TCrab"), 0);
}

// The fish on their own: swimming at a standing sea, ageing, the hit picture.
TEST_F(GameSeaFloorTest, FishSwimAtTheirOwnPaceWhenTheSeaStands) {
    // An easy fish's swim per tick lies somewhere between 0.1 and 0.5. The other classes have one
    // fixed pace each.
    struct Case { const char* cls; double low, high; } cases[] = {
        {"TEasyFish", 0.1, 0.5}, {"TPilaFish", 1.5, 1.5}, {"TKonekFish", 2.5, 2.5}, {"TSkatFish", 1, 1},
        {"TSharkFish", 0.2, 0.2},
    };
    for (const Case& c : cases) {
        EmptySea();
        auto d = After(std::string("spawn ") + c.cls + " 500 300\ntick 1");
        // Moved is measured leftward from x 500 after one tick.
        const double moved = 500 - SpritesOf(d, c.cls)[0]["x"].get<double>();
        EXPECT_GE(moved, c.low - 1e-9) << c.cls;
        EXPECT_LE(moved, c.high + 1e-9) << c.cls;
    }
    EmptySea();
    auto d = After("spawn TPilaFish 700 300\ntick 32");
    // 1.5 a tick, plus Age div 16 once it is 16 ticks old: 16 ticks at +0, 16 at +1.
    EXPECT_DOUBLE_EQ(SpritesOf(d, "TPilaFish")[0]["x"].get<double>(), 700 - 32 * 1.5 - 16);
    // Age counts the ticks the fish has swum.
    EXPECT_EQ(SpritesOf(d, "TPilaFish")[0]["Age"], 32);
}

TEST_F(GameSeaFloorTest, AHitFishShowsItsHitPictureAndCollidesAgainOnlyPastItsLeftLimit) {
    // Each case gives the image a hit fish shows and its left limit: -120 for the shark and -100
    // for the rest.
    struct Case { const char* cls; const char* hit; double limit; } cases[] = {
        {"TPilaFish", "pilaFish_s", -100}, {"TSharkFish", "sharkFish_s", -120}, {"TSkatFish", "skatFish_s", -100},
        {"TKonekFish", "konekFish_s", -100}, {"TEasyFish", "easyFish_s", -100},
    };
    for (const Case& c : cases) {
        EmptySea();
        // The fish starts 5 pixels to the right of its limit.
        Run().Run(std::string("spawn ") + c.cls + " " + At(c.limit + 5, 300));
        Form().SpriteEngine_.At(Form().SpriteEngine_.Count() - 1)->Collides = false;
        // GameRunning is set false for this tick and the next.
        auto d = After("set GameRunning false\ntick 1");
        auto f = SpritesOf(d, c.cls)[0];
        EXPECT_EQ(f["image"], c.hit);
        EXPECT_EQ(f["collides"], false);
        // Moving the newest sprite, the fish, to one pixel past its limit makes it collide again
        // after the next tick.
        Form().SpriteEngine_.At(Form().SpriteEngine_.Count() - 1)->X = c.limit - 1;
        f = SpritesOf(After("tick 1"), c.cls)[0];
        EXPECT_EQ(f["collides"], true) << c.cls;
        EXPECT_EQ(f["image"], c.hit) << "it keeps the hit picture";
    }
}

TEST_F(GameSeaFloorTest, ALightningBoltFliesSixteenPixelsATickAndGoesPastMinusTen) {
    EmptySea();
    // Spawning the bolt plays "bossMove" once and puts it 5 below the given y, at z 4.
    auto d = After("spawn TMolniaSkata -5 100");
    EXPECT_EQ(Occurrences(d, "bossMove"), 1);
    auto bolt = SpritesOf(d, "TMolniaSkata")[0];
    EXPECT_EQ(bolt["y"], 105);
    EXPECT_EQ(bolt["z"], 4);
    d = After("tick 1");
    // The bolt moves 16 left in one tick, from -5 to -21.
    EXPECT_DOUBLE_EQ(SpritesOf(d, "TMolniaSkata")[0]["x"].get<double>(), -21);
    // At -21 it is already past -10 but still listed. It is gone one tick later.
    EXPECT_EQ(CountOf(After("tick 1"), "TMolniaSkata"), 0);
}

TEST_F(GameSeaFloorTest, ASwimmingSkatFiresLightningNowAndThenAHitOneNever) {
    for (bool hit : {false, true}) {
        EmptySea();
        // At x 5000, a skat swimming 1 a tick is still far from the left edge after the 2000 ticks
        // counted here.
        Run().Run("spawn TSkatFish 5000 300");
        // Collides false stands for a skat that has been hit.
        Form().SpriteEngine_.At(Form().SpriteEngine_.Count() - 1)->Collides = !hit;
        int bolts = 0;
        // Twenty runs of 100 ticks, with the bossMove sounds added up across them.
        for (int i = 0; i < 20; ++i) {
            auto d = After("tick 100");
            bolts += Occurrences(d, "bossMove");
        }
        if (hit)
            EXPECT_EQ(bolts, 0);
        else
            EXPECT_GT(bolts, 2) << "about one in 220 ticks";
    }
}

}  // namespace
}  // namespace kp::test
