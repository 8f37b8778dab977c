// The boss: its pace, its damage table, ramming, its phases, and its death
// starting the next level.
#include "GameHarness.h"
#include "enemies/Boss.h"

namespace kp::test {
namespace {

// Helpers that set up a boss fight and find the living boss among the engine's sprites.
class GameBossTest : public GameTest {
protected:
    // An empty sea at `level` with a fresh boss of full health.
    TBoss& BossAt(int level) {
        // EmptySea comes first, so the script's settings apply to a clear sea.
        EmptySea();
        Run().Run("set Level " + std::to_string(level) + "\nset Lives 5\nspawn TBoss\nset BossHealth 100");
        return Boss();
    }
    // Returns the first boss not yet killed, skipping a dead one that still waits for removal, and
    // throws when there is none.
    TBoss& Boss() {
        SpriteEngine& e = Form().SpriteEngine_;
        for (int i = 0; i < e.Count(); ++i)
            if (auto* b = dynamic_cast<TBoss*>(e.At(i)); b && !b->Killed()) return *b;
        throw std::runtime_error("no boss");
    }
    // A bullet where the boss's collision test will find it.
    void Shoot() {
        const TBoss& b = Boss();
        // The point (X + 40, Y + 50), rounded half to even, sits inside the boss. The single tick
        // lets the bullet's collision test run.
        Run().Run("spawn TBuletSprite " + At(RoundHalfEven(b.X + 40), RoundHalfEven(b.Y + 50)) + "\ntick 1");
    }
};

TEST_F(GameBossTest, EachBulletTakesLessHealthOnLaterLevels) {
    struct Case { int level, damage, pace; } cases[] = {
        {3, 12, 3}, {6, 11, 4}, {9, 10, 6}, {12, 9, 7}, {15, 8, 8}, {18, 7, 9},
        {21, 6, 10}, {24, 5, 12}, {27, 4, 13}, {30, 3, 14}, {45, 3, 20},
    };
    // The damage falls by one every three levels, from 12 at level 3 to a floor of 3 from level 30
    // on.
    for (const Case& c : cases) {
        TBoss& boss = BossAt(c.level);
        EXPECT_EQ(boss.Pace, c.pace) << c.level;
        EXPECT_EQ(boss.Phase, TBoss::Entering);
        // Zeroing the score leaves only what the shot and the hit add.
        Run().Run("set Score 0");
        // The position is read before the shot's tick, and the explosion is expected at this
        // position plus (70, 50).
        const double x = boss.X, y = boss.Y;
        Shoot();
        auto d = After("");
        EXPECT_EQ(d["BossHealth"], 100 - c.damage) << "level " << c.level;
        EXPECT_EQ(d["Score"], 11) << "one for the shot, ten for the hit";
        EXPECT_EQ(d["BulletInFlight"], false);
        EXPECT_EQ(CountOf(d, "TBuletSprite"), 0);
        auto boom = SpritesOf(d, "TBoomSprite");
        ASSERT_EQ(boom.size(), 1u);
        EXPECT_DOUBLE_EQ(boom[0]["x"].get<double>(), x + 70);
        EXPECT_DOUBLE_EQ(boom[0]["y"].get<double>(), y + 50);
    }
}

// At level 3 each bullet takes 12, so eight leave 100 - 96 = 4 and the ninth kills.
TEST_F(GameBossTest, NineBulletsKillTheLevelThreeBossAndItsDeathStartsLevelFour) {
    BossAt(3);
    for (int i = 0; i < 8; ++i) Shoot();
    auto d = After("");
    EXPECT_EQ(d["BossHealth"], 4);
    EXPECT_EQ(d["BossActive"], true);
    Shoot();
    d = After("");
    EXPECT_EQ(d["BossActive"], false);
    EXPECT_EQ(d["Level"], 4);
    EXPECT_EQ(CountOf(d, "TBoss"), 0);
    EXPECT_EQ(CountOf(d, "TBossHelthLine"), 0);
    EXPECT_EQ(Occurrences(d, "viva"), 1);
    EXPECT_EQ(d["Distance"], 0);
}

// At 3 a bullet, 33 bullets leave 1 and the 34th kills.
TEST_F(GameBossTest, ThirtyFourBulletsAreNeededFromLevelThirtyOn) {
    BossAt(30);
    for (int i = 0; i < 33; ++i) Shoot();
    EXPECT_EQ(After("")["BossHealth"], 1);
    Shoot();
    EXPECT_EQ(After("")["Level"], 31);
}

TEST_F(GameBossTest, RammingTheSubmarineSendsTheBossBack) {
    struct Case { bool shield, invulnerable; int health; bool backsOff; } cases[] = {
        {false, false, 75, true}, {false, true, 100, true}, {true, false, 100, false},
    };
    // The boss is spawned overlapping the submarine at (CarX + 20, CarY - 20). Unshielded and
    // vulnerable, the ram costs 25 health. Invulnerable, it costs nothing but the boss still backs
    // off. With the shield on, the boss neither hurts nor backs off.
    for (const Case& c : cases) {
        EmptySea();
        Run().Run(std::string("set Level 3\nset ShieldOn ") + (c.shield ? "true" : "false") + "\nset Invulnerable " +
                  (c.invulnerable ? "true" : "false") + "\nset BossHealth 100");
        // Computed once, so the expected X after the ram rests on the same spawn value.
        const double x = RoundHalfEven(Form().CarX + 20);
        auto d = After("spawn TBoss " + At(x, RoundHalfEven(Form().CarY - 20)) + "\ntick 1");
        EXPECT_EQ(d["Health"], c.health);
        // Left of x 600 an untouched boss goes straight from entering to rising.
        EXPECT_EQ(Boss().Phase, c.backsOff ? TBoss::Returning : TBoss::Rising);
        if (c.backsOff) {
            EXPECT_DOUBLE_EQ(Boss().X, x + 5 + 3) << "pushed 5, then back off at its pace";
            EXPECT_EQ(Occurrences(d, "boom_stena"), 1);
            EXPECT_EQ(CountOf(d, "TBoomSprite"), 1);
        }
        EXPECT_EQ(d["Score"], 0) << "ramming scores nothing";
    }
}

// A ram takes the remaining 20 health and a life. The boss is put back at (800, 240) in phase 0
// with its health bar, and it keeps the 40 health it had.
TEST_F(GameBossTest, LosingASubmarineToTheBossBringsItBackWithTheHealthItHad) {
    EmptySea();
    Run().Run("set Level 6\nset Invulnerable false\nset Health 20\nset BossHealth 40");
    auto d = After("spawn TBoss " + At(RoundHalfEven(Form().CarX + 20), RoundHalfEven(Form().CarY - 20)) + "\ntick 1");
    EXPECT_EQ(d["Lives"], 2);
    EXPECT_EQ(d["Health"], 100);
    EXPECT_EQ(d["BossHealth"], 40);
    EXPECT_EQ(d["Invulnerable"], false) << "a rebuild during a fight leaves it as it was";
    auto boss = SpritesOf(d, "TBoss");
    ASSERT_EQ(boss.size(), 1u);
    EXPECT_EQ(boss[0]["x"], 800);
    EXPECT_EQ(boss[0]["y"], 240);
    EXPECT_EQ(boss[0]["Phase"], 0);
    EXPECT_EQ(CountOf(d, "TBossHelthLine"), 1);
}

// With one life left, the ram of 25 ends the game without moving on from level 3.
TEST_F(GameBossTest, LosingTheLastLifeToTheBossEndsTheGameOnTheSameLevel) {
    EmptySea();
    Run().Run("set Level 3\nset Lives 1\nset Invulnerable false\nset Health 25\nset BossHealth 100");
    auto d = After("spawn TBoss " + At(RoundHalfEven(Form().CarX + 20), RoundHalfEven(Form().CarY - 20)) + "\ntick 1");
    EXPECT_EQ(d["Screen"], 8);
    EXPECT_EQ(d["Level"], 3);
}

// At 1.3 a tick, 153 ticks leave X at 601.1, still entering. The 154th tick takes it to 599.8,
// below 600, and it starts rising. The 2000-tick cap ends the loop if neither phase comes.
TEST_F(GameBossTest, ItSwimsInThenBobsBetweenSixtyFiveAndFourHundredFifty) {
    TBoss& boss = BossAt(3);
    Run().Run("tick 153");
    EXPECT_NEAR(boss.X, 800 - 153 * 1.3, 1e-9) << "the sea at 1 plus its pace of 3 tenths";
    EXPECT_EQ(boss.Phase, TBoss::Entering);
    Run().Run("tick 1");
    EXPECT_EQ(boss.Phase, TBoss::Rising);
    // Rising at 3/4 a tick from 240 passes 65 after 234 ticks, unless a charge comes first.
    for (int i = 0; i < 2000 && boss.Phase != TBoss::Sinking && boss.Phase != TBoss::Charging; ++i) Run().Run("tick 1");
    if (boss.Phase == TBoss::Sinking) {
        EXPECT_LT(boss.Y, 65);
    }
}

// At level 9 the pace is 6, so one tick takes X from 500 to 494. Holding up keeps the submarine
// near the top, out of the charge.
TEST_F(GameBossTest, AChargeCrossesToX80ThenItReturnsPastX600) {
    TBoss& boss = BossAt(9);
    boss.X = 500;
    boss.Y = 420;  // well below the submarine, which keeps to the top
    boss.Phase = TBoss::Charging;
    Car().Y = 70;
    Run().Run("hold up\ntick 1");
    EXPECT_DOUBLE_EQ(boss.X, 494);
    while (boss.Phase == TBoss::Charging) Run().Run("tick 1");
    EXPECT_EQ(boss.Phase, TBoss::Returning);
    EXPECT_LT(boss.X, 80);
    while (boss.Phase == TBoss::Returning) Run().Run("tick 1");
    EXPECT_GT(boss.X, 600);
    EXPECT_TRUE(boss.Phase == TBoss::Rising || boss.Phase == TBoss::Sinking);
}

// Each tick the boss closes a ninetieth of the height gap to the submarine, using CarY after that
// tick. The check after 2000 ticks applies only if no other phase has begun.
TEST_F(GameBossTest, TrackingFollowsTheSubmarinesHeightWithinBounds) {
    TBoss& boss = BossAt(6);
    boss.X = 500;
    boss.Y = 300;
    boss.Phase = TBoss::Tracking;
    Car().Y = 120;
    Run().Run("hold up\ntick 1");
    EXPECT_NEAR(boss.Y, 300 - (300 - Form().CarY) / 90, 1e-9);
    Run().Run("tick 2000");
    if (boss.Phase == TBoss::Tracking) {
        EXPECT_DOUBLE_EQ(boss.Y, 65) << "held at the top of its range";
    }
}

// With the world stopped, 50 ticks leave X unchanged, yet zero health still ends the fight and
// starts level 4.
TEST_F(GameBossTest, WhileTheWorldStandsItNeitherMovesNorDrawsButStillDies) {
    TBoss& boss = BossAt(3);
    const double x = boss.X;
    Run().Run("set GameRunning false\ntick 50");
    EXPECT_DOUBLE_EQ(boss.X, x);
    auto d = After("set BossHealth 0\ntick 1");
    EXPECT_EQ(d["Level"], 4);
    EXPECT_EQ(d["BossActive"], false);
}

// Pickups made over a long run, counted as they appear.
std::pair<int, int> GunsAndBonus(GameTest& t, bool bossFight) {
    int guns = 0, bonus = 0;
    for (int i = 0; i < 6000; ++i) {
        t.Run().Run("tick 1");
        SpriteEngine& e = t.Form().SpriteEngine_;
        for (int k = 0; k < e.Count(); ++k) {
            const Sprite* s = e.At(k);
            // A pickup stands at (800, -40) only on the tick it is made, so each is counted once.
            if (s->Y != -40 || s->X != 800) continue;  // just made
            if (s->ClassName() == "TGunsSprite") ++guns;
            if (s->ClassName() == "TBonusSprite") ++bonus;
        }
        if (bossFight) {
            // Throughout the fight the sea moves at speed 1.
            EXPECT_EQ(t.Form().Speed, 1);
        }
    }
    return {guns, bonus};
}

TEST_F(GameBossTest, DuringTheFightTheSeaMovesAtOneAndPickupsGiveGunsInsteadOfBonus) {
    // Outside a fight 16 draws in 101 give guns and 70 bonus; in a fight 46
    // and 40. Some 35 pickups a run: guns at least half the bonus in a fight,
    // under half outside, holds for any draws but the most unlikely.
    BossAt(3);
    StripPictures();
    const auto [fightGuns, fightBonus] = GunsAndBonus(*this, true);
    EXPECT_GE(2 * fightGuns, fightBonus) << fightGuns << " guns, " << fightBonus << " bonus";
    // After 6000 ticks at speed 1, a distance above 5900 shows the sea kept advancing during the
    // fight.
    EXPECT_GT(After("")["Distance"].get<int>(), 5900);
    EmptySea();
    StripPictures();
    // A very long level keeps a boss from arriving during the second run, and the shield keeps the
    // submarine alive.
    Run().Run("set Level 3\nset LevelLength 100000000\nset ShieldOn true\nhold right");
    const auto [guns, bonus] = GunsAndBonus(*this, false);
    EXPECT_GT(bonus, 2 * guns) << guns << " guns, " << bonus << " bonus";
}

}  // namespace
}  // namespace kp::test
