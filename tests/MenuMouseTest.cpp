// Hot rectangles, highlights, the hover sound and the clicks of every screen.
#include <gtest/gtest.h>

#include "tests/MenuTestSupport.h"

namespace kp::test {
namespace {

// One pointer position and the single highlight expected there. An empty highlight also means the
// arrow cursor.
struct Spot {
    int x, y;
    const char* highlight;  // "" for none
};

std::string Move(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

// Each spot gets a fresh run after the setup, so the previous spot's hover state cannot carry
// over. The check expects exactly one highlight, with the hand cursor, or none, with the arrow
// cursor.
void ExpectHover(const std::string& setup, const std::vector<Spot>& spots, const char* where) {
    for (const Spot& s : spots) {
        SimRun run;
        run.Run(setup);
        const Json d = run.After(Move(s.x, s.y));
        const std::vector<std::string> expected =
            *s.highlight ? std::vector<std::string>{s.highlight} : std::vector<std::string>{};
        EXPECT_EQ(Highlights(d), expected) << where << " at " << s.x << "," << s.y;
        EXPECT_EQ(d["cursor"], *s.highlight ? "hand" : "arrow") << where << " at " << s.x << "," << s.y;
    }
}

// Edges count as inside: Start_Game spans x 514–770 and y 118–172, while 513, 771, 117 and 173
// miss it. Options (188–242), High_Score (258–302) and Exit_ (468–522) behave the same. The logo,
// qztActive, spans x 680–753 and y 530–587.
TEST(MenuMouse, MainMenuRectanglesAreInclusive) {
    ExpectHover(kToMainMenu,
                {
                    {514, 118, "Start_Game"}, {770, 172, "Start_Game"}, {513, 150, ""}, {771, 150, ""},
                    {600, 117, ""},           {600, 173, ""},           {600, 188, "Options"},
                    {600, 242, "Options"},    {600, 258, "High_Score"}, {600, 302, "High_Score"},
                    {600, 303, ""},           {600, 328, "Help"},       {600, 452, "Visit_Web_Site"},
                    {600, 468, "Exit_"},      {770, 522, "Exit_"},      {600, 523, ""},
                    {680, 530, "qztActive"},  {753, 587, "qztActive"},  {679, 560, ""},
                    {754, 560, ""},           {700, 588, ""},           {300, 360, ""},
                },
                "main menu");
}

TEST(MenuMouse, HoverSoundOncePerEnteredButton) {
    SimRun run;
    run.Run(std::string(kToMainMenu) + "move 100 100\n");
    // The dump drains the lead-in's sounds, including the move to 100,100, so only the sweep's
    // sounds are counted.
    run.sim().Dump();
    // Down the column, with a move in each gap: one sound per item.
    std::string sweep;
    // Steps of 10 from y 120 to 520 land in every gap (for example 180 and 250) and inside all six
    // items. The sweep ends at 520, inside Exit_, which is why Exit_ stays lit and the latch is
    // disarmed.
    for (int y = 120; y <= 520; y += 10) sweep += Move(600, y);
    Json d = run.After(sweep);
    EXPECT_EQ(Sounds(d), std::vector<std::string>(6, "button_up"));
    EXPECT_EQ(Highlights(d), std::vector<std::string>{"Exit_"}) << "one highlight left";
    EXPECT_FALSE(d["HoverSoundArmed"].get<bool>());

    // Moving inside a button, or straight from one button into another
    // without passing over nothing, starts no further sound.
    d = run.After(Move(610, 480) + Move(620, 470) + Move(700, 540));
    EXPECT_TRUE(Sounds(d).empty());
    EXPECT_EQ(Highlights(d), std::vector<std::string>{"qztActive"});
    // Below the logo (y 600 > 587) the pointer is over nothing, which rearms the latch, so
    // re-entering sounds once.
    d = run.After(Move(700, 600) + Move(700, 540));
    EXPECT_EQ(Sounds(d), std::vector<std::string>{"button_up"});
}

TEST(MenuMouse, PointerOnlyChoicesDoNotArmOrSound) {
    // The options' choices change the pointer but are no buttons: the latch
    // stays armed over them, so entering Back afterwards still sounds.
    SimRun run;
    run.Run(kToOptions);
    run.sim().Dump();
    Json d = run.After(Move(170, 300));
    EXPECT_EQ(d["cursor"], "hand");
    EXPECT_TRUE(d["HoverSoundArmed"].get<bool>());
    EXPECT_TRUE(Highlights(d).empty());
    d = run.After(Move(300, 350));
    EXPECT_EQ(d["cursor"], "ibeam");
    d = run.After(Move(200, 540));
    EXPECT_EQ(Highlights(d), std::vector<std::string>{"HelpGame_Back"});
    EXPECT_EQ(Sounds(d), std::vector<std::string>{"button_up"});
}

// One click case: sounds counts only the sounds since the last dump, and opened lists the
// addresses handed out to be opened.
struct ClickCase {
    const char* what;
    std::string script;
    int screen;
    std::vector<std::string> sounds;
    std::vector<std::string> opened;
};

// Each case runs fresh and compares the screen, the sounds and the opened list exactly.
void ExpectClicks(const std::vector<ClickCase>& cases) {
    for (const ClickCase& c : cases) {
        SimRun run;
        const Json d = run.After(c.script);
        EXPECT_EQ(d["Screen"], c.screen) << c.what;
        EXPECT_EQ(Sounds(d), c.sounds) << c.what;
        EXPECT_EQ(d["opened"].get<std::vector<std::string>>(), c.opened) << c.what;
    }
}

// Both addresses are built from values fixed at build time. kTable is what the high scores' View
// button is expected to open.
const std::string kHome = KP_TEST_HOME_PAGE;
const std::string kTable = std::string("http://") + KP_TEST_SCORE_HOST + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0";

TEST(MenuMouse, MainMenuClicks) {
    // Sounds are taken by a dump after each lead-in, so only the click's remain.
    const std::string menu = std::string(kToMainMenu) + "dump\n";
    ExpectClicks({
        {"Options", menu + Move(600, 200) + "press left\n", 5, {"button_down"}, {}},
        {"High Score", menu + Move(600, 280) + "press left\n", 6, {"button_down"}, {}},
        {"Help", menu + Move(600, 350) + "press left\n", 4, {"button_down"}, {}},
        {"Visit Web Site", menu + Move(600, 420) + "press left\n", 2, {"button_down"}, {kHome}},
        {"Exit", menu + Move(600, 500) + "press left\n", 2, {"pause", "button_down"}, {}},
        {"right button on an item", menu + Move(600, 200) + "press right\n", 2, {}, {}},
        {"right button on the logo", menu + Move(700, 560) + "press right\n", 2, {"button_down"}, {kHome}},
        {"between items", menu + Move(600, 180) + "press left\n", 2, {}, {}},
        // A click acts where the pointer last moved, not where the click says.
        {"the logo while the question is open", menu + "key escape\ndump\n" + Move(700, 560) + "press left\n", 2,
         {"button_down"}, {kHome}},
        {"an item while the question is open", menu + "key escape\ndump\n" + Move(600, 200) + "press left\n", 2, {},
         {}},
    });
}

TEST(MenuMouse, ExitQuestionYesEndsTheProgramAndNoRebuildsTheMenu) {
    SimRun yes;
    // Exit opens the question, and the click at 300,360 lands on Yes, which ends the program.
    Json d = yes.After(std::string(kToMainMenu) + Move(600, 500) + "press left\n" + Move(300, 360) + "press left\n");
    EXPECT_TRUE(d["exited"].get<bool>());

    SimRun no;
    // The dump before the click leaves only the No click's own sounds: "button_down", then
    // "after_pause" as the question closes.
    d = no.After(std::string(kToMainMenu) + Move(600, 500) + "press left\n" + Move(450, 360) + "dump\npress left\n");
    EXPECT_FALSE(d["exited"].get<bool>());
    EXPECT_FALSE(d["GameMainExit"].get<bool>());
    EXPECT_EQ(Sounds(d), (std::vector<std::string>{"button_down", "after_pause"}));
    EXPECT_EQ(Live(d, "TMainExit"), 0);
    EXPECT_EQ(d["cursor"], "arrow") << "the rebuilt menu shows the arrow again";
    // The menu is drawn again with seven image sprites live.
    EXPECT_EQ(Live(d, "TImageSprite"), 7);

    // With the question open the column is dead, Yes and No are live.
    ExpectHover(std::string(kToMainMenu) + "key escape\n",
                {{240, 340, "TMainExit_Yes"}, {386, 396, "TMainExit_Yes"}, {387, 360, ""},
                 {414, 340, "TMainExit_No"},  {560, 396, "TMainExit_No"},  {561, 360, ""},
                 {600, 150, ""},              {700, 560, "qztActive"}},
                "exit question");
}

TEST(MenuMouse, SubScreensReturnWhenThePointerLeavesThePanel) {
    struct Case {
        int x;
        int screen;
    } cases[] = {{17, 2}, {18, 4}, {491, 4}, {492, 2}};
    for (const Case& c : cases) {
        SimRun run;
        const Json d = run.After(std::string(kToHelp) + Move(c.x, 300));
        EXPECT_EQ(d["Screen"], c.screen) << c.x;
    }
    // Out onto the column: the main menu comes back with the item lit.
    SimRun run;
    // 600,350 lies on the Help item, so the main menu comes back with Help already highlighted.
    const Json d = run.After(std::string(kToOptions) + Move(600, 350));
    EXPECT_EQ(d["Screen"], 2);
    EXPECT_EQ(Highlights(d), std::vector<std::string>{"Help"});
}

TEST(MenuMouse, ChosenFromTheColumnThePointerIsParkedOnThePanel) {
    for (const char* lead : {kToHelp, kToOptions, kToHighScores}) {
        SimRun run;
        const Json d = run.After(lead);
        // Choosing an item from the column moves both the real pointer and the form's MouseX and
        // MouseY to 255,320.
        EXPECT_EQ(d["pointer"], Json::array({255, 320})) << lead;
        EXPECT_EQ(d["MouseX"], 255) << lead;
        EXPECT_EQ(d["MouseY"], 320) << lead;
        EXPECT_NE(d["Screen"], 2) << lead;
    }
    // Re-entered with the pointer already on the panel, it stays put.
    SimRun run;
    // The click at 400,540 is the help's next-page button. It turns to page 2, and the pointer,
    // already on the panel, is not moved.
    const Json d = run.After(std::string(kToHelp) + Move(400, 540) + "press left\n");
    EXPECT_EQ(d["HelpPage"], 2);
    EXPECT_EQ(d["pointer"], Json::array({400, 540}));
}

TEST(MenuMouse, HelpPageButtons) {
    // The dump after the lead-in and the one before each press leave only the press's own sounds.
    // Turning past either end of the help plays nothing and keeps the page.
    const std::string help = std::string(kToHelp) + "dump\n";
    struct Case {
        const char* what;
        std::string script;
        int page;
        int screen;
        std::vector<std::string> sounds;
    } cases[] = {
        {"previous on page 1", help + Move(38, 523) + "dump\npress left\n", 1, 4, {}},
        {"next", help + Move(470, 554) + "dump\npress left\n", 2, 4, {"button_down"}},
        {"next is narrower for clicks", help + Move(471, 540) + "dump\npress left\n", 1, 4, {}},
        {"next twice", help + Move(400, 540) + "press left\npress left\ndump\n", 3, 4, {}},
        {"next on page 3", help + Move(400, 540) + "press left\npress left\ndump\npress left\n", 3, 4, {}},
        {"back a page", help + Move(400, 540) + "press left\n" + Move(174, 554) + "dump\npress left\n", 1, 4,
         {"button_down"}},
        {"Back", help + Move(187, 523) + "dump\npress left\n", 1, 2, {"button_down"}},
        {"Back's left edge", help + Move(186, 523) + "dump\npress left\n", 1, 4, {}},
    };
    for (const Case& c : cases) {
        SimRun run;
        const Json d = run.After(c.script);
        EXPECT_EQ(d["Screen"], c.screen) << c.what;
        if (c.screen == 4) {
            EXPECT_EQ(d["HelpPage"], c.page) << c.what;
        }
        EXPECT_EQ(Sounds(d), c.sounds) << c.what;
    }
    ExpectHover(kToHelp,
                {{38, 523, "HelpGame_Down"}, {174, 554, "HelpGame_Down"}, {175, 540, ""},
                 {187, 540, "HelpGame_Back"}, {323, 540, "HelpGame_Back"}, {472, 540, "HelpGame_Up"},
                 {473, 540, ""}, {400, 522, ""}, {400, 555, ""}},
                "help");
}

// A click on the choice already in effect changes nothing and plays nothing. Sound OFF plays
// nothing because sound is then off. Every case stays on screen 5.
TEST(MenuMouse, OptionsChoicesActOnlyWhenTheyChangeSomething) {
    const std::string options = std::string(kToOptions) + "dump\n";
    struct Case {
        const char* what;
        std::string script;
        const char* field;
        bool value;
        std::vector<std::string> sounds;
    } cases[] = {
        {"music ON while on", options + Move(150, 287) + "press left\n", "GameMusic", true, {}},
        {"music OFF", options + Move(256, 309) + "press left\n", "GameMusic", false, {"button_down"}},
        {"music back ON", options + Move(230, 300) + "press left\n" + Move(188, 300) + "dump\npress left\n",
         "GameMusic", true, {"button_down"}},
        {"between ON and OFF", options + Move(197, 300) + "press left\n", "GameMusic", true, {}},
        {"sound OFF is silent", options + Move(216, 317) + "press left\n", "GameSound", false, {}},
        {"sound ON is heard", options + Move(216, 317) + "press left\n" + Move(200, 338) + "press left\n",
         "GameSound", true, {"button_down"}},
        {"sound ON while on", options + Move(160, 330) + "press left\n", "GameSound", true, {}},
        {"full screen", options + Move(301, 258) + "press left\n", "GameFullScreen", true, {"button_down"}},
        {"full screen's right edge", options + Move(465, 278) + "press left\n", "GameFullScreen", true,
         {"button_down"}},
        {"window while windowed", options + Move(200, 270) + "press left\n", "GameFullScreen", false, {}},
        {"window again", options + Move(400, 270) + "press left\n" + Move(173, 258) + "dump\npress left\n",
         "GameFullScreen", false, {"button_down"}},
        {"above the display line", options + Move(400, 257) + "press left\n", "GameFullScreen", false, {}},
    };
    for (const Case& c : cases) {
        SimRun run;
        const Json d = run.After(c.script);
        EXPECT_EQ(d[c.field], c.value) << c.what;
        EXPECT_EQ(Sounds(d), c.sounds) << c.what;
        EXPECT_EQ(d["Screen"], 5) << c.what;
    }
}

TEST(MenuMouse, OptionsCountryEditing) {
    // With a country set, a click anywhere ends editing, and the field starts it.
    SimRun run;
    // With a country already set, opening Options through the column leaves editing off.
    run.Run("start\nset Edit1 NZ\nkey enter\nmove 600 200\npress left\ntick 1\n");
    EXPECT_FALSE(run.form().GamegoEdit);
    // The field takes clicks from 268,342 to 467,370. Any click outside it, such as 100,450 or
    // 468,370, ends editing.
    Json d = run.After(Move(268, 342) + "press left\n");
    EXPECT_TRUE(d["GamegoEdit"].get<bool>());
    d = run.After(Move(100, 450) + "press left\n");
    EXPECT_FALSE(d["GamegoEdit"].get<bool>());
    d = run.After(Move(467, 370) + "press left\n");
    EXPECT_TRUE(d["GamegoEdit"].get<bool>());
    d = run.After(Move(468, 370) + "press left\n");
    EXPECT_FALSE(d["GamegoEdit"].get<bool>());

    // With the country still empty a stray click leaves typing on.
    SimRun empty;
    d = empty.After(std::string(kToOptions) + Move(100, 450) + "press left\n");
    EXPECT_TRUE(d["GamegoEdit"].get<bool>());
}

TEST(MenuMouse, HighScoreButtonsAndClearQuestion) {
    // Back takes clicks at x 324 but lights only up to 323. View lights at 472 but takes clicks
    // only up to 470, opening kTable without leaving screen 6.
    const std::string scores = kToHighScores;
    ExpectClicks({
        {"Back's wider click edge", scores + Move(324, 540) + "dump\npress left\n", 2, {"button_down"}, {}},
        {"View", scores + Move(470, 540) + "dump\npress left\n", 6, {"button_down"}, {kTable}},
        {"View's narrower click edge", scores + Move(471, 540) + "dump\npress left\n", 6, {}, {}},
    });
    ExpectHover(kToHighScores,
                {{38, 523, "HighScore_Clear"}, {324, 540, ""}, {323, 540, "HighScore_Back"},
                 {472, 554, "HighScore_View"}},
                "high scores");

    // Clear, then Yes: the default table returns; No leaves the table as it was.
    for (bool yes : {true, false}) {
        SimRun run;
        run.Run(std::string(kToHighScores) + "tick 1\n");
        // A row-0 score of 9999 tells the answers apart: Yes restores the default 3000, and No
        // keeps 9999.
        run.form().HighScores[0] = {"ME", 9999};
        Json d = run.After(Move(100, 540) + "press left\n");
        EXPECT_TRUE(d["GameClearHighScore"].get<bool>());
        EXPECT_EQ(Live(d, "TClearHighScore"), 1);
        EXPECT_EQ(Live(d, "TClearHighScore_Word"), 1);
        // The question's buttons light up; the table's own buttons are dead.
        d = run.After(Move(100, 540));
        // With the question open, hovering over Clear at 100,540 lights nothing. The question's
        // Yes and No appear under the TMainExit names.
        EXPECT_TRUE(Highlights(d).empty());
        d = run.After(Move(yes ? 300 : 450, 360));
        EXPECT_EQ(Highlights(d), std::vector<std::string>{yes ? "TMainExit_Yes" : "TMainExit_No"});
        d = run.After("dump\npress left\n");
        EXPECT_FALSE(d["GameClearHighScore"].get<bool>());
        EXPECT_EQ(Live(d, "TClearHighScore"), 0);
        EXPECT_EQ(d["Screen"], 6);
        EXPECT_EQ(d["HighScores"][0][1], yes ? 3000 : 9999);
        EXPECT_EQ(Sounds(d), std::vector<std::string>{"button_down"});
    }
}

TEST(MenuMouse, TheClearQuestionsNoIsReachablePastThePanelEdge) {
    SimRun run;
    run.Run(std::string(kToHighScores) + Move(100, 540) + "press left\n");
    // x 540 lies past the panel edge at 491, which would otherwise return to the main menu. The
    // open question keeps screen 6 and lights No.
    Json d = run.After(Move(540, 360));
    EXPECT_EQ(d["Screen"], 6);
    EXPECT_EQ(Highlights(d), std::vector<std::string>{"TMainExit_No"});
    d = run.After("press left\n");
    EXPECT_FALSE(d["GameClearHighScore"].get<bool>());
    EXPECT_EQ(d["Screen"], 6);
}

// In the game, Yes with 101 goes to game over (8), while 100, which ties row 10, goes to the main
// menu. Yes also takes the right button. No resumes the game. A click at x 400, between the
// buttons, leaves the question open and the game stopped.
TEST(MenuMouse, GameQuestion) {
    struct Case {
        const char* what;
        int score;
        const char* spot;
        const char* button;
        int screen;
        bool running;
    } cases[] = {
        {"Yes with a table score", 101, "300 360", "left", 8, false},
        {"Yes with a score equal to row 10", 100, "300 360", "left", 2, false},
        {"Yes with the right button", 50, "300 360", "right", 2, false},
        {"No", 5000, "450 360", "left", 3, true},
        {"beside the buttons", 5000, "400 360", "left", 3, false},
    };
    for (const Case& c : cases) {
        SimRun run;
        run.Run(std::string(kToGame) + "key escape\n");
        run.form().Score = c.score;
        const Json d = run.After(std::string("move ") + c.spot + "\npress " + c.button + "\n");
        EXPECT_EQ(d["Screen"], c.screen) << c.what;
        EXPECT_EQ(d["GameRunning"], c.running) << c.what;
        if (c.screen != 3) {
            EXPECT_FALSE(d["GameMainExit"].get<bool>()) << c.what;
        }
    }
    // In the game the pointer is left as it is outside the buttons.
    SimRun run;
    // After moving from Yes to 100,100, the game keeps the hand cursor but shows no highlight.
    const Json d = run.After(std::string(kToGame) + "key escape\n" + Move(300, 360) + Move(100, 100));
    EXPECT_EQ(d["cursor"], "hand");
    EXPECT_TRUE(Highlights(d).empty());
}

TEST(MenuMouse, SplashAndGameOverClicks) {
    SimRun splash;
    // The splash ignores the right button. The left button leaves it and stops Timer1.
    Json d = splash.After("start\npress right\n");
    EXPECT_EQ(d["Screen"], 1);
    d = splash.After("press left\n");
    EXPECT_EQ(d["Screen"], 2);
    EXPECT_FALSE(d["timers"]["Timer1"]["enabled"].get<bool>());

    struct Case {
        const char* what;
        int score;
        const char* name;  // remembered from an earlier game
        bool afterPause;
        const char* spot;
        int screen;
        bool editing, sending;
    } cases[] = {
        {"during the pause", 50, "", false, "400 320", 8, false, false},
        {"missed the table", 50, "", true, "10 10", 2, false, false},
        {"equal to row 10 acts on the panel", 100, "", true, "213 312", 8, true, false},
        {"name field's far corner", 2000, "BOB", true, "587 339", 8, true, false},
        {"outside the name field", 2000, "BOB", true, "588 339", 8, false, false},
        {"an empty name keeps typing on", 2000, "", true, "588 339", 8, true, false},
        {"send box", 2000, "BOB", true, "282 424", 8, false, true},
        {"outside the send box", 2000, "BOB", true, "283 424", 8, false, false},
    };
    for (const Case& c : cases) {
        SimRun run;
        // With an empty name, the command is "set Edit2 " with nothing after it, which leaves the
        // field empty.
        run.Run(std::string(kToMainMenu) + "set Edit2 " + c.name + "\n");
        run.form().Score = c.score;
        run.form().GotoScreen(8);
        if (c.afterPause) run.Run("wait 5000\n");
        d = run.After(std::string("move ") + c.spot + "\npress left\n");
        EXPECT_EQ(d["Screen"], c.screen) << c.what;
        if (c.screen == 8) {
            EXPECT_EQ(d["GamegoEdit"], c.editing) << c.what;
            EXPECT_EQ(d["GameSendResult"], c.sending) << c.what;
        }
    }
    // The name field shows the I-beam.
    SimRun run;
    run.Run(kToMainMenu);
    run.form().GotoScreen(8);
    // 213,312 is the name field's top-left corner, where the cursor turns to the I-beam. One pixel
    // left of it, at 212, the arrow returns.
    EXPECT_EQ(run.After("move 213 312\n")["cursor"], "ibeam");
    EXPECT_EQ(run.After("move 212 312\n")["cursor"], "arrow");
}

}  // namespace
}  // namespace kp::test
