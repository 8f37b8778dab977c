// The gun, its bullets, the pickups, the shield's time limit and the cockpit
// numbers that go with them.
#include "GameHarness.h"

namespace kp::test {
namespace {

// Adds two places, worked out from the submarine's current X and Y, that tests use as spawn
// coordinates.
class GameWeaponsTest : public GameTest {
protected:
    // Just ahead of a bullet fired now, clear of the submarine's nose: a
    // target placed here is hit in the second tick.
    std::string Ahead(double dx = 0) {
        // The target lies 80 right of the submarine's x and 14 below its y, plus dx, each rounded
        // half to even.
        return At(RoundHalfEven(Form().CarX + 80 + dx), RoundHalfEven(Form().CarY + 14));
    }
    // On the submarine, for pickups.
    std::string OnBoard() { return At(RoundHalfEven(Form().CarX + 17), RoundHalfEven(Form().CarY + 14)); }
};

TEST_F(GameWeaponsTest, CtrlFiresOnlyWithTheGunMountedNoBulletFlyingAndTheWorldRunning) {
    // Each case sets the three conditions, and a shot is expected only when the gun is mounted, no
    // bullet is flying and the world is running.
    struct Case { bool mounted, inFlight, running; bool fires; } cases[] = {
        {true, false, true, true}, {false, false, true, false}, {true, true, true, false}, {true, false, false, false},
    };
    for (const Case& c : cases) {
        EmptySea();
        // GunsAmmo starts at 5, so a shot leaves 4.
        auto d = After(std::string("set GunsAmmo 5\nset GunsMounted ") + (c.mounted ? "true" : "false") +
                       "\nset BulletInFlight " + (c.inFlight ? "true" : "false") + "\nset GameRunning " +
                       (c.running ? "true" : "false") + "\nkey ctrl");
        EXPECT_EQ(CountOf(d, "TBuletSprite"), c.fires ? 1 : 0);
        EXPECT_EQ(d["GunsAmmo"], c.fires ? 4 : 5);
        EXPECT_EQ(d["Score"], c.fires ? 1 : 0) << "every shot scores a point";
        EXPECT_EQ(Occurrences(d, "bulet"), c.fires ? 1 : 0);
    }
}

TEST_F(GameWeaponsTest, AnyKeyWithCtrlHeldFiresAndTheLastShotUnmountsTheGun) {
    EmptySea();
    // "key a ctrl" presses a with Ctrl held. The single round fires, leaving 0 ammo and the gun
    // unmounted.
    auto d = After("set GunsAmmo 1\nset GunsMounted true\nkey a ctrl");
    EXPECT_EQ(CountOf(d, "TBuletSprite"), 1);
    EXPECT_EQ(d["GunsAmmo"], 0);
    EXPECT_EQ(d["GunsMounted"], false);
    auto bullet = SpritesOf(d, "TBuletSprite")[0];
    // The bullet starts 47 right of and 20 below the submarine, at z 2.
    EXPECT_DOUBLE_EQ(bullet["x"].get<double>(), Form().CarX + 47);
    EXPECT_DOUBLE_EQ(bullet["y"].get<double>(), Form().CarY + 20);
    EXPECT_EQ(bullet["z"], 2);
    // Without Ctrl, a does not fire; the one bullet counted is the first, still flying.
    EXPECT_EQ(CountOf(After("key a"), "TBuletSprite"), 1) << "without Ctrl nothing happens";
}

TEST_F(GameWeaponsTest, ABulletFliesTwentyPixelsATickAndClearsTheFlagPastTheEdge) {
    EmptySea();
    Run().Run("set GunsAmmo 5\nset GunsMounted true\nkey ctrl");
    // The start x is read right after the shot, before any tick moves it.
    const double start = Form().CarX + 47;
    auto d = After("tick 3");
    // Three ticks at 20 pixels each take it 60 to the right.
    EXPECT_DOUBLE_EQ(SpritesOf(d, "TBuletSprite")[0]["x"].get<double>(), start + 60);
    EXPECT_EQ(d["BulletInFlight"], true);
    // Forty more ticks take it off the screen. The sprite is gone and BulletInFlight is false
    // again.
    d = After("tick 40");
    EXPECT_EQ(CountOf(d, "TBuletSprite"), 0);
    EXPECT_EQ(d["BulletInFlight"], false);
    EXPECT_EQ(CountOf(After("key ctrl"), "TBuletSprite"), 1) << "the next shot can go";
}

// One shot target: its class, the points it adds beyond the shot's own point, whether the bullet
// is removed, and how many explosion sprites appear.
struct ShotCase {
    const char* target;
    int points;
    bool bulletDies;
    int explosions;
};

class GameShotTest : public GameWeaponsTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(GameShotTest, EachTargetScoresAndIsDisabled) {
    const ShotCase& c = GetParam();
    EmptySea();
    // The target is placed Ahead and the shot fired before the first tick, so the hit falls in the
    // second tick.
    Run().Run(std::string("spawn ") + c.target + " " + Ahead() + "\nset GunsAmmo 5\nset GunsMounted true\nkey ctrl");
    auto d = After("tick 2");
    EXPECT_EQ(d["Score"], 1 + c.points);
    // The flag clears after every hit, even after a mine, when the bullet flies on.
    EXPECT_EQ(d["BulletInFlight"], false);
    EXPECT_EQ(CountOf(d, "TBuletSprite"), c.bulletDies ? 0 : 1);
    auto target = SpritesOf(d, c.target);
    ASSERT_EQ(target.size(), 1u);
    // The target stays on the sea but no longer collides.
    EXPECT_EQ(target[0]["collides"], false);
    EXPECT_EQ(CountOf(d, "TBoomSprite"), c.explosions);
    // One "boom" sound plays for every target, even the mine, which makes no TBoomSprite.
    EXPECT_EQ(Occurrences(d, "boom"), 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, GameShotTest,
                         ::testing::Values(ShotCase{"TEasyFish", 5, true, 1}, ShotCase{"TPilaFish", 10, true, 1},
                                           ShotCase{"TKonekFish", 10, true, 1}, ShotCase{"TSharkFish", 15, true, 1},
                                           ShotCase{"TSkatFish", 20, true, 1},
                                           ShotCase{"TMina", 20, false, 0}));  // disarmed; the bullet flies on

TEST_F(GameWeaponsTest, AShotEasyFishIsPushedThirtyPixelsAndTheBlastFollowsIt) {
    EmptySea();
    Run().Run("spawn TEasyFish " + Ahead() + "\nset GunsAmmo 5\nset GunsMounted true\nkey ctrl");
    auto d = After("tick 2");
    auto fish = SpritesOf(d, "TEasyFish")[0];
    auto boom = SpritesOf(d, "TBoomSprite")[0];
    // The explosion sits 10 right of the fish at the same y, the offset the TBoomSprite
    // constructor adds.
    EXPECT_DOUBLE_EQ(boom["x"].get<double>(), fish["x"].get<double>() + 10);
    EXPECT_DOUBLE_EQ(boom["y"].get<double>(), fish["y"].get<double>());
    // The fish starts at CarX + 80, and the push of 30 less at most 0.5 of swimming leaves it
    // beyond CarX + 109.
    EXPECT_GT(fish["x"].get<double>(), Form().CarX + 80 + 29) << "pushed right by 30, less its own swim";
}

TEST_F(GameWeaponsTest, OneBulletOverlappingASharkAndASkatHitsBoth) {
    EmptySea();
    // The skat lies 2 pixels beyond the shark, so the bullet overlaps both in the same tick.
    Run().Run("spawn TSharkFish " + Ahead() + "\nspawn TSkatFish " + Ahead(2) +
              "\nset GunsAmmo 5\nset GunsMounted true\nkey ctrl");
    auto d = After("tick 2");
    // Score is 36: the shot's point, 15 for the shark and 20 for the skat.
    EXPECT_EQ(d["Score"], 1 + 15 + 20);
    EXPECT_EQ(CountOf(d, "TBoomSprite"), 2);
}

TEST_F(GameWeaponsTest, AfterAMineASecondBulletMayFlyAndTheFirstStillClearsTheFlagWhenItLeaves) {
    EmptySea();
    // The first bullet disarms the mine in its second tick and flies on.
    Run().Run("spawn TMina " + Ahead() + "\nset GunsAmmo 5\nset GunsMounted true\nkey ctrl\ntick 2");
    auto d = After("tick 1\nkey ctrl");
    EXPECT_EQ(CountOf(d, "TBuletSprite"), 2);
    // Two shots from 5 rounds leave 3.
    EXPECT_EQ(d["GunsAmmo"], 3);
    EXPECT_EQ(d["BulletInFlight"], true);
    // The first bullet leaves the screen a few ticks before the second.
    d = After("tick 36");
    EXPECT_EQ(CountOf(d, "TBuletSprite"), 1);
    EXPECT_EQ(d["BulletInFlight"], false);
    EXPECT_EQ(CountOf(After("key ctrl"), "TBuletSprite"), 2) << "a third can fly beside the second";
}

// One pickup: its class, the sound it plays, and the Lives and Score expected after collecting it.
struct PickupCase {
    const char* cls;
    const char* sound;
    int lives, score;
};

class GamePickupTest : public GameWeaponsTest, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(GamePickupTest, TheSubmarineCollectsItWhateverProtectsIt) {
    const PickupCase& c = GetParam();
    // Each pickup is collected both without protection and with the shield up.
    for (const char* protection : {"", "set ShieldOn true\n"}) {
        EmptySea();
        Run().Run(std::string(protection) + "spawn " + c.cls + " " + OnBoard());
        auto d = After("tick 1");
        EXPECT_EQ(CountOf(d, c.cls), 0) << c.cls << " " << protection;
        // Only TLiveSprite adds a life, taking it from 3 to 4. TBonusSprite scores 20; the others
        // score 1.
        EXPECT_EQ(d["Lives"], c.lives);
        EXPECT_EQ(d["Score"], c.score);
        EXPECT_EQ(Occurrences(d, c.sound), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Pickups, GamePickupTest,
                         ::testing::Values(PickupCase{"TLiveSprite", "live", 4, 1},
                                           PickupCase{"TGunsSprite", "bell", 3, 1},
                                           PickupCase{"TShitSprite", "bell", 3, 1},
                                           PickupCase{"TBonusSprite", "beep", 3, 20}));

TEST_F(GameWeaponsTest, PickupsStartTopRightFallAndRestOnTheFloorDriftingWithTheSea) {
    EmptySea();
    // With no coordinates, a bonus starts at 800 -40.
    auto d = After("spawn TBonusSprite");
    auto p = SpritesOf(d, "TBonusSprite")[0];
    EXPECT_EQ(p["x"], 800);
    EXPECT_EQ(p["y"], -40);
    d = After("set Speed 2\nset SpeedTimer 0\ntick 10");
    p = SpritesOf(d, "TBonusSprite")[0];
    // Ten ticks take y from -40 to -15, 2.5 a tick. At Speed 2, x drifts 20 left to 780.
    EXPECT_DOUBLE_EQ(p["y"].get<double>(), -15);
    EXPECT_DOUBLE_EQ(p["x"].get<double>(), 780);
    d = After("spawn TLiveSprite 400 510\nset Speed 0\ntick 10");
    p = SpritesOf(d, "TLiveSprite")[0];
    // From y 510, ten falls of 2.5 would reach 535, but the pickup comes to rest at 520. At Speed
    // 0 its x stays at 400.
    EXPECT_DOUBLE_EQ(p["y"].get<double>(), 520);
    EXPECT_DOUBLE_EQ(p["x"].get<double>(), 400);
}

TEST_F(GameWeaponsTest, TwoGunPickupsGiveTenShotsOneIndicatorAndTwoGunsOnTheSubmarine) {
    EmptySea();
    // The first pickup is collected in its own tick before the second is spawned, so both are
    // picked up one after the other.
    Run().Run("spawn TGunsSprite " + OnBoard() + "\ntick 1\nspawn TGunsSprite " + OnBoard());
    auto d = After("tick 1");
    EXPECT_EQ(d["GunsMounted"], true);
    // Ten rounds come from the two pickups together.
    EXPECT_EQ(d["GunsAmmo"], 10);
    EXPECT_EQ(CountOf(d, "TIndexGuns"), 1);
    EXPECT_EQ(CountOf(d, "TGunsCar"), 2);
    auto gun = SpritesOf(d, "TGunsCar")[0];
    EXPECT_EQ(gun["z"], 3);
    // The first gun sits 49 right of and 18 below the submarine, at z 3.
    EXPECT_DOUBLE_EQ(gun["x"].get<double>(), Form().CarX + 49);
    EXPECT_DOUBLE_EQ(gun["y"].get<double>(), Form().CarY + 18);
    auto ind = SpritesOf(d, "TIndexGuns")[0];
    EXPECT_EQ(ind["x"], 725);
    EXPECT_EQ(ind["y"], 440);
    // The rounds left are written at 775 447 in size 16 and colour #000080.
    EXPECT_TRUE(HasText(d, "10", 775, 447, 16, "#000080")) << "shots left beside the indicator";
}

TEST_F(GameWeaponsTest, TheGunAndItsIndicatorGoTheTickAfterTheLastShot) {
    EmptySea();
    Run().Run("spawn TGunsSprite " + OnBoard() + "\ntick 1\nset GunsAmmo 1\nkey ctrl");
    // A dump with no commands, taken right after the last shot, still shows the indicator.
    auto d = After("");
    EXPECT_EQ(CountOf(d, "TIndexGuns"), 1);
    d = After("tick 1");
    // Even when the third argument is true, no TIndexGuns is returned.
    EXPECT_EQ(SpritesOf(d, "TIndexGuns", true).size(), 0u) << "killed in the tick's move, freed by its GameTick";
    EXPECT_EQ(CountOf(d, "TGunsCar"), 0);
    // No text in the cockpit colour #000080 remains once the gun is gone.
    for (const auto& t : d["texts"]) EXPECT_NE(t["color"], "#000080");
}

TEST_F(GameWeaponsTest, TheShieldLastsFivePeriodsOfItsTimerCountingDownOnTheCockpit) {
    EmptySea();
    Run().Run("spawn TShitSprite " + OnBoard());
    auto d = After("tick 1");
    EXPECT_EQ(d["ShieldOn"], true);
    EXPECT_EQ(d["timers"]["Timer_Nitro"]["enabled"], true);
    EXPECT_EQ(CountOf(d, "TIndexShit"), 1);
    EXPECT_EQ(CountOf(d, "TShitCar"), 1);
    // The count, starting at 5, is written at 775 397 and steps down once every 100 ticks.
    EXPECT_TRUE(HasText(d, "5", 775, 397, 16, "#000080"));
    const int shown[] = {4, 3, 2, 1};
    for (int s : shown) {
        d = After("tick 100");
        EXPECT_TRUE(HasText(d, std::to_string(s), 775, 397, 16, "#000080")) << s;
    }
    d = After("tick 100");
    // After 500 ticks the shield is off, its count is 0 and Timer_Nitro is stopped.
    EXPECT_EQ(d["ShieldOn"], false);
    EXPECT_EQ(d["ShieldSeconds"], 0);
    EXPECT_EQ(d["timers"]["Timer_Nitro"]["enabled"], false);
    d = After("tick 1");
    // The indicator and the TShitCar go one tick after the shield runs out.
    EXPECT_EQ(CountOf(d, "TIndexShit"), 0);
    EXPECT_EQ(CountOf(d, "TShitCar"), 0);
}

TEST_F(GameWeaponsTest, ASecondShieldResetsTheCountButNotTheTimersPeriodAndAddsNoIndicator) {
    EmptySea();
    // The first shield has run for 250 ticks when the second is spawned.
    Run().Run("spawn TShitSprite " + OnBoard() + "\ntick 250");
    Run().Run("spawn TShitSprite " + OnBoard());
    auto d = After("tick 1");
    EXPECT_EQ(d["ShieldSeconds"], 0);
    EXPECT_EQ(CountOf(d, "TIndexShit"), 1);
    // The second pickup adds a second TShitCar but no second indicator.
    EXPECT_EQ(CountOf(d, "TShitCar"), 2);
    // The timer's period still runs from the first pickup, half a second
    // ago, so the count moves on half a second later, not a whole one.
    d = After("tick 50");
    EXPECT_EQ(d["ShieldSeconds"], 1);
    d = After("tick 350");
    // The count steps at 50, 150, 250 and 350 ticks after the reset, giving 4 here. The fifth
    // step, at 450, turns the shield off.
    EXPECT_EQ(d["ShieldSeconds"], 4);
    EXPECT_EQ(d["ShieldOn"], true);
    d = After("tick 100");
    EXPECT_EQ(d["ShieldOn"], false);
}

TEST_F(GameWeaponsTest, TheShieldRunsOutOnTheWallClockDuringAPause) {
    EmptySea();
    // The wait after pickup, then pausing with p, then four more seconds of waiting: six seconds
    // of wall time, more than the shield's five periods.
    Run().Run("spawn TShitSprite " + OnBoard() + "\ntick 1\nwait 2000\nkey p");
    auto d = After("wait 4000");
    EXPECT_EQ(d["Paused"], true);
    EXPECT_EQ(d["ShieldOn"], false);
}

TEST_F(GameWeaponsTest, AnExplosionPlaysOnceAndDriftsWithTheSeaUntilPastMinusFifty) {
    EmptySea();
    auto d = After("spawn TBoomSprite 100 200");
    auto b = SpritesOf(d, "TBoomSprite")[0];
    EXPECT_EQ(b["z"], 2);
    d = After("set Speed 0\ntick 200");
    b = SpritesOf(d, "TBoomSprite")[0];
    // Two hundred ticks at Speed 0 end the animation on frame 7, with x still at 100.
    EXPECT_EQ(b["frame"], 7) << "it stops on its last frame";
    EXPECT_DOUBLE_EQ(b["x"].get<double>(), 100) << "and does not drift while the sea stands";
    // Speed is set straight on the form, with SpeedTimer 0, before the 40 ticks that carry the
    // explosion past -50.
    Form().Speed = 5;
    d = After("set SpeedTimer 0\ntick 40");
    EXPECT_EQ(CountOf(d, "TBoomSprite"), 0);
}

TEST_F(GameWeaponsTest, TheExplosionConstructorPlacesItTenPixelsRightOfTheGivenPoint) {
    EmptySea();
    // Created through the constructor rather than a spawn command, so the 10-pixel offset checked
    // below comes from the constructor itself.
    new TBoomSprite(Form().SpriteEngine_, 100, 200);
    auto b = SpritesOf(After(""), "TBoomSprite")[0];
    EXPECT_EQ(b["x"], 110);
    EXPECT_EQ(b["y"], 200);
}

}  // namespace
}  // namespace kp::test
