// Key rows of every screen, driven through the headless game.
#include <gtest/gtest.h>

#include "tests/MenuTestSupport.h"

namespace kp::test {
namespace {

// One keyboard case: what labels a failure, script is the command text fed to a fresh run, and
// screen and fullScreen are what the dump must show afterwards.
struct KeyCase {
    const char* what;
    std::string script;
    int screen;
    bool fullScreen;
};

// Each case gets its own SimRun, so no case inherits another's screen, question or display mode.
// In these cases 1 is the splash, 2 the main menu and 3 the game, as the expectations show.
TEST(MenuKeyboard, SplashAndMainMenuRows) {
    const KeyCase cases[] = {
        {"Escape leaves the splash", "start\nkey escape\n", 2, false},
        {"Enter leaves the splash", "start\nkey enter\n", 2, false},
        {"Alt+Enter on the splash only switches the display", "start\nkey enter alt\n", 1, true},
        {"other keys do nothing on the splash", "start\nkey a\nkey space\nkey up\n", 1, false},
        {"Enter on the main menu starts a game", std::string(kToMainMenu) + "key enter\n", 3, false},
        {"Enter with the exit question open does nothing",
         std::string(kToMainMenu) + "key escape\nkey enter\n", 2, false},
        {"Alt+Enter on the main menu does not start a game", std::string(kToMainMenu) + "key enter alt\n", 2, true},
        {"arrows do nothing on the main menu", std::string(kToMainMenu) + "key down\nkey right\n", 2, false},
        {"Escape leaves help", std::string(kToHelp) + "key escape\n", 2, false},
        {"Escape leaves options", std::string(kToOptions) + "key escape\n", 2, false},
        {"Escape leaves the high scores", std::string(kToHighScores) + "key escape\n", 2, false},
    };
    for (const KeyCase& c : cases) {
        SimRun run;
        const Json d = run.After(c.script);
        EXPECT_EQ(d["Screen"], c.screen) << c.what;
        // The display state and the stored option are both checked, so Alt+Enter must flip both
        // together while leaving the screen number alone.
        EXPECT_EQ(d["fullscreen"], c.fullScreen) << c.what;
        EXPECT_EQ(d["GameFullScreen"], c.fullScreen) << c.what;
    }
}

TEST(MenuKeyboard, EscapeTwiceOnTheMainMenuOpensAndClosesTheQuestion) {
    SimRun run;
    run.Run(kToMainMenu);
    // A key leaves the splash with its timer still running.
    const bool timerBefore = run.sim().Dump()["timers"]["Timer1"]["enabled"];
    const Json open = run.After("key escape\n");
    EXPECT_TRUE(open["GameMainExit"].get<bool>());
    EXPECT_EQ(Sounds(open), std::vector<std::string>{"pause"});
    EXPECT_EQ(open["caption"], "Kelpmoor Raid [Pause]");
    EXPECT_EQ(open["cursor"], "hand");
    // Live counts the live sprites with a given name. Exactly one of each proves the question is
    // drawn once and not stacked.
    EXPECT_EQ(Live(open, "TMainExit"), 1);
    EXPECT_EQ(Live(open, "TMainExit_Word"), 1);
    EXPECT_EQ(open["timers"]["Timer1"]["enabled"], !timerBefore) << "opening inverts the one-shot timer";

    const Json closed = run.After("key escape\n");
    EXPECT_FALSE(closed["GameMainExit"].get<bool>());
    EXPECT_EQ(Sounds(closed), std::vector<std::string>{"after_pause"});
    EXPECT_EQ(closed["caption"], "Kelpmoor Raid");
    EXPECT_EQ(closed["cursor"], "none");
    EXPECT_EQ(Live(closed, "TMainExit") + Live(closed, "TMainExit_Word"), 0);
    EXPECT_EQ(closed["timers"]["Timer1"]["enabled"], timerBefore);
    EXPECT_EQ(closed["Screen"], 2);
}

TEST(MenuKeyboard, EscapeInTheGameOpensTheQuestionOnlyWhenNothingElseHoldsIt) {
    struct Case {
        const char* what;
        std::string script;
        bool opens;
    } cases[] = {
        {"under way", kToGame, true},
        {"while the level banner shows", std::string(kToMainMenu) + "key enter\ntick 1\n", false},
        {"while paused", std::string(kToGame) + "key p\n", false},
    };
    for (const Case& c : cases) {
        SimRun run;
        run.Run(c.script);
        // The ASSERT stops a case whose lead-in never reached the game, so a missed screen cannot
        // pass as a refused question.
        ASSERT_EQ(run.form().Screen, 3) << c.what;
        const bool running = run.form().GameRunning;
        const Json d = run.After("key escape\n");
        EXPECT_EQ(d["GameMainExit"], c.opens) << c.what;
        // When the question opens it stops the game; when it is held back, GameRunning keeps
        // whatever the lead-in left it as.
        EXPECT_EQ(d["GameRunning"], c.opens ? false : running) << c.what;
    }
    // A second Escape does not close it: only Yes or No do.
    SimRun run;
    run.Run(kToGame);
    // The dump drains the lead-in's sounds. A single "pause" after two Escapes then shows that the
    // second Escape played nothing and changed nothing.
    run.sim().Dump();
    const Json d = run.After("key escape\nkey escape\n");
    EXPECT_TRUE(d["GameMainExit"].get<bool>());
    EXPECT_EQ(Sounds(d), std::vector<std::string>{"pause"});
}

// P toggles the pause, so two presses cancel out. The level banner and the open exit question both
// keep P from pausing.
TEST(MenuKeyboard, PauseKeyIsHeldByTheBannerAndTheQuestion) {
    struct Case {
        const char* what;
        std::string script;
        bool paused;
    } cases[] = {
        {"under way", std::string(kToGame) + "key p\n", true},
        {"twice", std::string(kToGame) + "key p\nkey p\n", false},
        {"while the level banner shows", std::string(kToMainMenu) + "key enter\ntick 1\nkey p\n", false},
        {"with the exit question open", std::string(kToGame) + "key escape\nkey p\n", false},
    };
    for (const Case& c : cases) {
        SimRun run;
        const Json d = run.After(c.script);
        EXPECT_EQ(d["Paused"], c.paused) << c.what;
    }
}

// The expected text is the character whose code equals the key's Windows virtual-key code. Letter
// keys give their capital even without Shift ('A' is 0x41), F1 is 0x70 ('p'), F11 is 0x7A ('z'),
// keypad 1 is 0x61 ('a'), keypad * is 0x6A ('j') and keypad / is 0x6F ('o'). F12, keypad 0 and
// space add nothing.
TEST(MenuKeyboard, CountryTypingFollowsTheVirtualKeyCode) {
    struct Case {
        const char* keys;  // one key per tick group
        const char* typed;
    } cases[] = {
        {"a", "A"},
        {"a shift", "A"},
        {"5", "5"},
        {"f1", "p"},
        {"f11", "z"},
        {"f12", ""},
        {"kp1", "a"},
        {"kp9", "i"},
        {"kp0", ""},
        {"kpmul", "j"},
        {"kpdiv", "o"},
        {"space", ""},
    };
    for (const Case& c : cases) {
        SimRun run;
        // The tick after the key lets the typed character land. Edit1 and Country must then agree.
        const Json d = run.After(std::string(kToOptions) + "key " + c.keys + "\ntick 1\n");
        EXPECT_EQ(d["Edit1"], c.typed) << c.keys;
        EXPECT_EQ(d["Country"], c.typed) << c.keys;
    }
}

TEST(MenuKeyboard, CountryFieldLimits) {
    // Keys faster than the typing delay are dropped, a refused key still
    // restarts the delay, and the field stops at ten characters.
    SimRun run;
    run.Run(kToOptions);
    // 'b' comes in the same tick group as 'a', inside the typing delay, so only "A" lands.
    Json d = run.After("key a\nkey b\ntick 1\n");
    EXPECT_EQ(d["Edit1"], "A");
    // The space is refused but restarts the delay, so the 'c' two ticks later is still too early
    // and is dropped.
    d = run.After("tick 2\nkey space\ntick 2\nkey c\ntick 1\n");
    EXPECT_EQ(d["Edit1"], "A") << "the refused space held the delay";
    d = run.After("tick 1\nkey c\ntick 3\n");
    EXPECT_EQ(d["Edit1"], "AC");
    // Twelve '1's are sent, but "AC" plus eight of them makes ten characters. The last four are
    // dropped.
    for (int i = 0; i < 12; ++i) run.Run("key 1\ntick 3\n");
    d = run.After("tick 1\n");
    EXPECT_EQ(d["Edit1"], "AC11111111");
    d = run.After("key backspace\ntick 3\n");
    EXPECT_EQ(d["Edit1"], "AC1111111");

    // Width: a character more is refused once CountryWidth + 15 passes 180.
    for (int width : {165, 166}) {
        SimRun r;
        r.Run(kToOptions);
        r.form().CountryWidth = width;
        const Json w = r.After("key x\n");
        EXPECT_EQ(w["Edit1"], width == 165 ? "X" : "") << width;
    }
}

TEST(MenuKeyboard, CountryTypingNeedsEditing) {
    SimRun run;
    // A country already set: editing waits for a click on the field.
    const Json d = run.After("start\nset Edit1 NZ\nkey enter\nmove 600 200\npress left\ntick 3\nkey a\ntick 3\n");
    EXPECT_FALSE(d["GamegoEdit"].get<bool>());
    EXPECT_EQ(d["Edit1"], "NZ");
}

TEST(MenuKeyboard, EscapeOnTheHighScoresAnswersTheClearQuestionAndLeaves) {
    SimRun run;
    // The click at 100,540 lands on the high scores' Clear button and opens the clear question.
    run.Run(std::string(kToHighScores) + "move 100 540\npress left\n");
    ASSERT_TRUE(run.form().GameClearHighScore);
    const Json d = run.After("key escape\n");
    // Its rows run in order: the question is answered, then the closed
    // question lets the same key leave for the main menu.
    EXPECT_EQ(d["Screen"], 2);
    EXPECT_FALSE(d["GameClearHighScore"].get<bool>());
    EXPECT_EQ(Live(d, "TClearHighScore") + Live(d, "TClearHighScore_Word"), 0);
    EXPECT_EQ(Live(d, "TMainExit"), 0);
    EXPECT_EQ(d["HighScores"][0][1], 3000) << "Escape is No, not Yes";
}

TEST(MenuKeyboard, AQuestionOpenAcrossAScreenChangeStaysShownAndAnswerable) {
    const KeyCase cases[] = {
        {"close on a help page, then Escape", std::string(kToHelp) + "close\nkey escape\n", 2, false},
        {"close on help, then a click on the next-page button",
         std::string(kToHelp) + "close\nmove 400 540\npress left\n", 4, false},
        {"close on options, then Escape", std::string(kToOptions) + "close\nkey escape\n", 2, false},
        {"close on the high scores, then Escape", std::string(kToHighScores) + "close\nkey escape\n", 2, false},
        {"close over the clear-scores question, then Escape",
         std::string(kToHighScores) + "move 100 540\npress left\nclose\nkey escape\n", 2, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimRun run;
        // Even after the screen changes, the exit question stays open and any clear question is
        // gone, with only the exit sprites live.
        Json d = run.After(c.script + "tick 1\n");
        EXPECT_EQ(d["Screen"], c.screen);
        ASSERT_TRUE(d["GameMainExit"].get<bool>());
        EXPECT_FALSE(d["GameClearHighScore"].get<bool>());
        EXPECT_EQ(Live(d, "TMainExit"), 1);
        EXPECT_EQ(Live(d, "TMainExit_Word"), 1);
        EXPECT_EQ(Live(d, "TClearHighScore"), 0);
        // Its No answers it, and the screen works again.
        d = run.After("move 480 360\npress left\ntick 1\n");
        EXPECT_FALSE(d["GameMainExit"].get<bool>());
        EXPECT_EQ(Live(d, "TMainExit"), 0);
        d = run.After("key enter\n");
        EXPECT_EQ(d["Screen"], 3);
    }
}

// The game-over screen, entered with a score and the live table as given.
SimRun* GameOver(SimRun& run, int score) {
    // Score is set directly and GotoScreen(8) jumps straight to the game-over screen, so no game
    // has to be played. The high-score table stays as the run loaded it.
    run.Run(kToMainMenu);
    run.form().Score = score;
    run.form().GotoScreen(8);
    return &run;
}

// Leaving needs the pause to have passed and the score to miss the table. 100 ties row 10 and
// misses; 101 qualifies and holds the screen.
TEST(MenuKeyboard, GameOverLeavesOnlyWhenTheScoreMissedTheTable) {
    struct Case {
        const char* what;
        int score;
        const char* key;
        bool waitTimer;
        int screen;
    } cases[] = {
        {"Escape before the pause is over", 50, "escape", false, 8},
        {"Escape after the pause", 50, "escape", true, 2},
        {"Enter after the pause", 50, "enter", true, 2},
        {"Alt+Enter also leaves", 50, "enter alt", true, 2},
        {"a score equal to row 10 does not enter the table", 100, "enter", true, 2},
        {"a qualifying score is not left with Escape", 101, "escape", true, 8},
        {"nor with Enter while the name is empty", 101, "enter", true, 8},
    };
    for (const Case& c : cases) {
        SimRun run;
        GameOver(run, c.score);
        // "wait 5000" runs the clock past the game-over pause.
        if (c.waitTimer) run.Run("wait 5000\n");
        const uint64_t before = run.sim().Dump()["ms"];
        const Json d = run.After(std::string("key ") + c.key + "\n");
        EXPECT_EQ(d["Screen"], c.screen) << c.what;
        if (c.screen == 2) {
            // The dump's simulated ms clock shows that leaving takes exactly 200 ms of waiting.
            EXPECT_EQ(d["ms"].get<uint64_t>() - before, 200u) << c.what << ": the 200 ms wait";
        }
    }
}

TEST(MenuKeyboard, GameOverWithNoPanelAndNoNameIsNeverADeadEnd) {
    // An edited table whose row 10 is 50: a score of 80 beats it, but only a
    // score above 100 opens the name panel.
    struct Case {
        const char* what;
        const char* name;
        const char* input;
        int screen;
    } cases[] = {
        {"Escape", "", "key escape", 2},
        {"Enter", "", "key enter", 2},
        {"a click", "", "move 400 320\npress left", 2},
        {"a click on the hidden name field", "", "move 300 320\npress left", 2},
        {"with a name, Enter still commits it", "BOB", "key enter", 6},
        {"with a name, Escape does nothing", "BOB", "key escape", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimRun run;
        GameOver(run, 80);
        run.form().HighScores[9].score = 50;
        // The name field and the remembered name are set together, so the panel and the commit see
        // the same name.
        run.form().Edit2.Text = run.form().PlayerName = c.name;
        run.Run("tick 1\n");
        EXPECT_EQ(run.sim().Dump()["Screen"], 8) << "nothing leaves before the pause is over";
        const Json d = run.After(std::string("wait 5000\n") + c.input + "\ntick 1\n");
        EXPECT_EQ(d["Screen"], c.screen);
        EXPECT_FALSE(d["GameEnterName"].get<bool>());
        const HighScoreTable& table = run.form().HighScores;
        // Rows 0–8 must keep their defaults. Row 9 becomes 80 only when Enter commits a name and
        // screen 6 is reached.
        for (size_t row = 0; row < 9; ++row) EXPECT_EQ(table[row].score, DefaultHighScores[row].score) << row;
        EXPECT_EQ(table[9].score, c.screen == 6 ? 80 : 50);
    }
}

TEST(MenuKeyboard, NameTypingHasNoDelayAndStopsAtTen) {
    SimRun run;
    GameOver(run, 2000);
    // Editing is switched on directly rather than by a click on the name field.
    run.Run("wait 5000\nset GamegoEdit true\n");
    for (const char* k : {"b", "o", "b", "kp1", "f1", "2", "space", "c", "d", "e", "f", "g", "h"})
        run.Run(std::string("key ") + k + "\n");
    Json d = run.After("");
    // No ticks separate the keys, yet all land. Space is refused and kp1 and F1 give 'a' and 'p'
    // as in the country field. B O B a p 2 C D E F fills ten, so G and H are dropped.
    EXPECT_EQ(d["Edit2"], "BOBap2CDEF");
    d = run.After("key backspace\nkey backspace\n");
    EXPECT_EQ(d["Edit2"], "BOBap2CD");
}

}  // namespace
}  // namespace kp::test
