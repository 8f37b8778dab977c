// What the menu screens build and write.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/MenuTestSupport.h"

namespace kp::test {
namespace {

// One picture as the dump reports it: image name, position and layer z. The defaulted equality
// lets EXPECT_EQ compare whole expected and actual lists.
struct Placed {
    std::string image;
    double x, y;
    int z;
    bool operator==(const Placed&) const = default;
};

// Keeps the dump's sprite order, so every comparison also checks the order in which the pictures
// appear. Killed sprites and sprites whose image is not a string are dropped, so a sprite with no
// image never shows up here.
std::vector<Placed> Pictures(const Json& d) {
    std::vector<Placed> out;
    for (const Json& s : d["sprites"])
        // The blinking caret comes and goes with the ticks.
        if (!s["killed"].get<bool>() && s["image"].is_string() && s["image"] != "palka")
            out.push_back({s["image"], s["x"], s["y"], s["z"]});
    return out;
}

// Google Test finds this overload by argument-dependent lookup and uses it to print Placed values
// in failure messages, for example "Exit_n@514,468 z0".
void PrintTo(const Placed& p, std::ostream* os) { *os << p.image << "@" << p.x << "," << p.y << " z" << p.z; }

// The main menu's six buttons stand at x 514 and 70 px apart, from y 118 down to 468, followed by
// qzt_inactiv and the menu picture. The help and high-score cases expect their own pictures before
// this column, while the options case puts only the panel before it.
const std::vector<Placed> kColumn = {
    {"Start Game_n", 514, 118, 0}, {"Options_n", 514, 188, 0},        {"High Score_n", 514, 258, 0},
    {"Help_n", 514, 328, 0},       {"Visit Web Site_n", 514, 398, 0}, {"Exit_n", 514, 468, 0},
    {"qzt_inactiv", 680, 530, 0},  {"menu", 0, 0, 0},
};

// Takes the first list by value, so it can append and return without touching the caller's vector;
// this is what lets calls nest, as the options case does.
std::vector<Placed> Join(std::vector<Placed> a, const std::vector<Placed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MenuScreens, BuildersPlaceTheirPictures) {
    // The same panel at 17,117 opens the help, options and high-score lists.
    const Placed panel{"menuPodmenu", 17, 117, 0};
    std::vector<Placed> scores = {panel,
                                  {"HighScore_head", 42, 168, 1},
                                  {"HighScore_Clear_n", 38, 523, 2},
                                  {"HighScore_View_n", 336, 523, 2},
                                  {"HighScore_Back_n", 187, 523, 2}};
    // Ten table rows 30 px apart: row 0 sits at y 198 and row 9 at 198 + 270 = 468, all on layer
    // 1.
    for (int row = 0; row < 10; ++row) scores.push_back({"HighScore_Table_row", 42, 198.0 + 30 * row, 1});
    struct Case {
        const char* what;
        const char* script;
        std::vector<Placed> expected;
    } cases[] = {
        {"main menu", kToMainMenu, kColumn},
        {"help",
         kToHelp,
         Join({panel, {"Help_prev", 38, 523, 1}, {"Help_back_n", 186, 523, 1}, {"Help_next", 336, 523, 1}},
              kColumn)},
        {"options",
         kToOptions,
         Join(Join({panel}, kColumn), {{"Options_Country", 266, 340, 1}, {"Options_Back_n", 187, 523, 1}})},
        {"high scores", kToHighScores, Join(scores, kColumn)},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh run, so no sprite left from an earlier screen can match.
        SimRun run;
        EXPECT_EQ(Pictures(run.After(c.script)), c.expected) << c.what;
        // Whatever the creation order, the background is drawn first.
        const auto& order = run.form().SpriteEngine_.DrawOrder();
        // Stops the case before front() is called on an empty draw order.
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front()->ClassName(), "TBackgroundSprite") << c.what;
    }
}

TEST(MenuScreens, HelpPagesAndTheAboutLogo) {
    SimRun run;
    // The extra tick lets the page's texts appear in the dump.
    Json d = run.After(std::string(kToHelp) + "tick 1\n");
    std::vector<std::string> texts = Texts(d);
    // Fifteen texts: the page's lines, then the white "HELP" title last. Index 13 is the welcome
    // line, placed at y 430 in size 11.
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts.front(), "GAME OVERVIEW AND OBJECTIVES");
    EXPECT_EQ(texts[13], "Welcome to the underwater world!");
    EXPECT_EQ(texts.back(), "HELP");
    EXPECT_EQ(d["texts"][13]["y"], 430);
    EXPECT_EQ(d["texts"][13]["size"], 11);
    EXPECT_EQ(d["texts"][14]["color"], "#ffffff");

    // One click at 400,540 moves to another page. That page also holds 15 texts, and its ninth
    // names the arrow keys.
    d = run.After("move 400 540\npress left\ntick 1\n");
    texts = Texts(d);
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[8], "Use the keys \"Up Arrow\",\"Down Arrow\",\"Left Arrow\" and \"Right Arrow\"");

    // A second click and then 300 ticks reach page 3, the ABOUT page, which must still hold a
    // single logo.
    d = run.After("press left\ntick 300\n");
    EXPECT_EQ(d["HelpPage"], 3);
    EXPECT_EQ(Texts(d).front(), "ABOUT");
    // Of the live TImageSprite sprites, 11 are expected besides the logo, so the difference must
    // be exactly one.
    EXPECT_EQ(Live(d, "TImageSprite") - 11, 1) << "one about-page logo however long the page stays";
    const std::vector<Placed> pictures = Pictures(d);
    // The logo is created last, as qzt_active at 100,300 on layer 15.
    EXPECT_EQ(pictures.back(), (Placed{"qzt_active", 100, 300, 15}));

    // With the exit question open only the title stays; the logo too.
    d = run.After("close\ntick 1\n");
    EXPECT_EQ(Texts(d), std::vector<std::string>{"HELP"});
    EXPECT_EQ(Pictures(d).size(), 13u + 2u);
}

TEST(MenuScreens, HelpAlwaysOpensOnPageOneFromTheMainMenu) {
    SimRun run;
    // Turns the pages forward and leaves with Escape, so Help is left on a later page before it is
    // opened again.
    run.Run(std::string(kToHelp) + "move 400 540\npress left\npress left\nkey escape\n");
    const Json d = run.After("move 600 350\npress left\ntick 1\n");
    // Screen 4 shows that the click at 600,350 opened Help again. HelpPage must then be back at 1.
    EXPECT_EQ(d["Screen"], 4);
    EXPECT_EQ(d["HelpPage"], 1);
}

TEST(MenuScreens, OptionsOverprintTheChoicesInForce) {
    struct Case {
        bool full, music, sound;
        // An empty list would mean that no overprint was drawn.
        std::vector<std::pair<std::string, int>> white;  // overprints and their X
    } cases[] = {
        {false, true, true, {{"WINDOW", 175}, {"ON", 151}, {"ON", 162}}},
        {true, false, false, {{"FULL SCREEN", 301}, {"OFF", 208}, {"OFF", 219}}},
    };
    for (const Case& c : cases) {
        SimRun run;
        // The country is typed on the splash before Enter, so it is already in force when the menu
        // appears.
        run.Run("start\nset Edit1 Chile\n");
        // These are set straight on the form before the options screen is built, so that screen
        // draws these values and not the defaults.
        run.form().GameFullScreen = c.full;
        run.form().GameMusic = c.music;
        run.form().GameSound = c.sound;
        const Json d = run.After("key enter\nmove 600 200\npress left\ntick 1\n");
        std::vector<std::pair<std::string, int>> white;
        for (const Json& t : d["texts"])
            if (t["color"] == "#ffffff" && t["text"] != "OPTIONS") white.emplace_back(t["text"], t["x"]);
        EXPECT_EQ(white, c.white);
        // The country is drawn as the first text, at x 269.
        EXPECT_EQ(d["texts"][0]["text"], "Chile");
        EXPECT_EQ(d["texts"][0]["x"], 269);
        EXPECT_EQ(d["Country"], "Chile");
    }
    SimRun run;
    const Json d = run.After(std::string(kToOptions) + "close\ntick 1\n");
    EXPECT_EQ(Texts(d), std::vector<std::string>{"OPTIONS"});
}

TEST(MenuScreens, HighScoreRows) {
    SimRun run;
    run.Run("start\n");
    // Row 3 gets an empty name and 777 points before the high-score screen is opened.
    run.form().HighScores[2] = {"", 777};
    Json d = run.After("key enter\nmove 600 280\npress left\ntick 1\n");
    std::vector<std::string> texts = Texts(d);
    // One title plus three texts (number, name, score) for each of the ten rows, less one for the
    // row with no name: 1 + 30 - 1 = 30.
    ASSERT_EQ(texts.size(), 1u + 10 * 3 - 1);
    EXPECT_EQ(texts[0], "HIGH SCORE");
    EXPECT_EQ((std::vector<std::string>(texts.begin() + 1, texts.begin() + 4)),
              (std::vector<std::string>{"1", "ANONYMOUS", "3000"}));
    // Index 7 starts row 3: the title is at 0, row 1 takes 1 to 3, row 2 takes 4 to 6, and row 3
    // has only its number at 7 and its score at 8.
    EXPECT_EQ((std::vector<std::string>(texts.begin() + 7, texts.begin() + 9)),
              (std::vector<std::string>{"3", "777"}))
        << "an empty name shows only number and score";
    // The last text is row 10's score, on the same y, 468, as the last table picture.
    EXPECT_EQ(d["texts"].back()["y"], 198 + 270);
    EXPECT_EQ(d["texts"].back()["x"], 362);

    // This click opens the clear question.
    d = run.After("move 100 540\npress left\ntick 1\n");
    EXPECT_TRUE(Texts(d).empty()) << "the clear question hides title and rows";
    d = run.After("move 480 360\npress left\nclose\ntick 1\n");  // No, then the exit question
    EXPECT_EQ(Texts(d), std::vector<std::string>{"HIGH SCORE"}) << "the exit question hides the rows";
}

}  // namespace
}  // namespace kp::test
