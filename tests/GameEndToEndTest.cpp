// From the main menu into a game and out again, played by the sim's pilot.
#include "GameHarness.h"

namespace kp::test {
namespace {

TEST(GameEndToEndTest, ThePilotStartsAGameFromTheMenuAndClearsTheFirstLevel) {
    SimRun run;
    auto d = run.After("seed 11\nstart\nkey enter\npilot on\ntick 1");
    EXPECT_EQ(d["Screen"], 3) << "the pilot chooses Start Game";
    d = run.After("tick 1500");
    EXPECT_EQ(d["Screen"], 3);
    EXPECT_GE(d["Level"].get<int>(), 2);
    EXPECT_GT(d["Score"].get<int>(), 45);
    // The last submarine lost: the same tick leaves for the game-over screen.
    d = run.After("pilot off\nset Lives 1\nset Health 1\nset Invulnerable false\nset ShieldOn false\nspawn TMolniaSkata " +
                  At(RoundHalfEven(run.form().CarX + 10), RoundHalfEven(run.form().CarY + 5)) + "\ntick 1");
    EXPECT_EQ(d["Screen"], 8);
    EXPECT_EQ(CountOf(d, "TCarSprite"), 0);
}

}  // namespace
}  // namespace kp::test
