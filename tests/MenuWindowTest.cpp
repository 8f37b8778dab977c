// Window and full screen, the close button, activation captions.
#include <gtest/gtest.h>

#include "tests/MenuTestSupport.h"

namespace kp::test {
namespace {

// The first window gives a 794 by 600 surface. Full screen gives 800 by 600, and going back to a
// window restores the window's placement but keeps the 800 width.
TEST(MenuWindow, FullScreenAndBackRestoresThePlacement) {
    SimRun run;
    const Json before = run.After(kToMainMenu);
    EXPECT_EQ(before["surface"], Json::array({794, 600}));
    Json d = run.After("key enter alt\ntick 1\n");
    EXPECT_TRUE(d["fullscreen"].get<bool>());
    EXPECT_TRUE(d["GameFullScreen"].get<bool>());
    EXPECT_EQ(d["surface"], Json::array({800, 600}));
    EXPECT_NE(d["window"], before["window"]);
    // Compares tick counters to show the game loop did not stop at the mode switch.
    EXPECT_GT(d["tick"].get<int>(), before["tick"].get<int>()) << "the tick runs again after the switch";
    d = run.After("key enter alt\ntick 1\n");
    EXPECT_FALSE(d["fullscreen"].get<bool>());
    EXPECT_EQ(d["window"], before["window"]);
    EXPECT_EQ(d["surface"], Json::array({800, 600})) << "the first window's 794 does not come back";
}

TEST(MenuWindow, MaximizingSwitchesToFullScreenOnTheNextTick) {
    SimRun run;
    const Json before = run.After(kToMainMenu);
    // Maximizing alone does not switch the mode; the switch waits for the following tick.
    Json d = run.After("maximize\n");
    EXPECT_FALSE(d["fullscreen"].get<bool>());
    d = run.After("tick 1\n");
    EXPECT_TRUE(d["fullscreen"].get<bool>());
    // Leaving full screen must un-maximize the window and put back the x and width it had before
    // maximizing.
    d = run.After("key enter alt\ntick 2\n");
    EXPECT_FALSE(d["fullscreen"].get<bool>());
    EXPECT_FALSE(d["window"]["maximized"].get<bool>());
    EXPECT_EQ(d["window"]["x"], before["window"]["x"]);
    EXPECT_EQ(d["window"]["width"], before["window"]["width"]);
}

TEST(MenuWindow, SwitchingStopsCountryTyping) {
    SimRun run;
    // The options screen turns country typing on, which the assertion checks before the switch.
    run.Run(kToOptions);
    ASSERT_TRUE(run.form().GamegoEdit);
    // No tick is run, so the switch itself must turn the typing off.
    const Json d = run.After("key enter alt\n");
    EXPECT_FALSE(d["GamegoEdit"].get<bool>());
}

TEST(MenuWindow, CloseOpensTheExitQuestionWhereItCan) {
    struct Case {
        const char* what;
        std::string script;
        bool opens;
    } cases[] = {
        {"splash", "start\nclose\n", false},
        {"main menu", std::string(kToMainMenu) + "close\n", true},
        {"help", std::string(kToHelp) + "close\n", true},
        {"game", std::string(kToGame) + "close\n", true},
        {"paused game", std::string(kToGame) + "key p\nclose\n", true},
    };
    for (const Case& c : cases) {
        SimRun run;
        const Json d = run.After(c.script);
        // In every case close never ends the program and never leaves the game paused.
        EXPECT_EQ(d["GameMainExit"], c.opens) << c.what;
        EXPECT_FALSE(d["exited"].get<bool>()) << c.what;
        EXPECT_FALSE(d["Paused"].get<bool>()) << c.what;
    }
    // On the game-over screen too, nothing opens.
    SimRun over;
    over.Run(kToMainMenu);
    // Jumps straight to screen 8 instead of playing a game until it ends.
    over.form().GotoScreen(8);
    EXPECT_FALSE(over.After("close\n")["GameMainExit"].get<bool>());
    // A second close leaves the open question alone.
    SimRun twice;
    // The second close must not add a second TMainExit sprite.
    const Json d = twice.After(std::string(kToMainMenu) + "close\nclose\n");
    EXPECT_TRUE(d["GameMainExit"].get<bool>());
    EXPECT_EQ(Live(d, "TMainExit"), 1);
}

TEST(MenuWindow, PausedGameKeepsTheQuestionShut) {
    SimRun run;
    run.Run(std::string(kToGame) + "key p\n");
    ASSERT_TRUE(run.form().Paused);
    // Called directly while paused, the exit click leaves the question shut.
    run.form().GameMainExitClick();
    EXPECT_FALSE(run.form().GameMainExit);
    // The close button unpauses to ask; the world stays still until No.
    Json d = run.After("close\ntick 5\n");
    EXPECT_TRUE(d["GameMainExit"].get<bool>());
    EXPECT_FALSE(d["Paused"].get<bool>());
    // While the question is open after an unpause, the game does not run, even over five ticks.
    EXPECT_FALSE(d["GameRunning"].get<bool>());
    // The click at 450,360 answers No, which lets the game run again on screen 3.
    d = run.After("move 450 360\npress left\n");
    EXPECT_TRUE(d["GameRunning"].get<bool>());
    EXPECT_EQ(d["Screen"], 3);
}

TEST(MenuWindow, ActivationCaptions) {
    SimRun run;
    Json d = run.After(kToMainMenu);
    EXPECT_EQ(d["caption"], "KelpmoorRaid");
    const int ticks = d["tick"];
    // While inactive, the caption gains " [Pause]" and the five ticks are not run.
    d = run.After("deactivate\ntick 5\n");
    EXPECT_EQ(d["caption"], "KelpmoorRaid [Pause]");
    EXPECT_EQ(d["tick"], ticks) << "no tick while inactive";
    d = run.After("activate\ntick 1\n");
    EXPECT_EQ(d["caption"], "KelpmoorRaid");
}

TEST(MenuWindow, SplashTimerAfterTheQuestionChangesNothing) {
    SimRun run;
    // The first Escape opens the question and the second shuts it. The wait of 5000 then passes
    // Timer1's time, but the timer is off and the screen stays at 2.
    const Json d = run.After(std::string(kToMainMenu) + "key escape\nkey escape\nwait 5000\ntick 1\n");
    EXPECT_EQ(d["Screen"], 2);
    EXPECT_FALSE(d["GameMainExit"].get<bool>());
    EXPECT_FALSE(d["timers"]["Timer1"]["enabled"].get<bool>());
}

}  // namespace
}  // namespace kp::test
