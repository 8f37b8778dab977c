// Name entry after a game: when the panel opens, where a confirmed score
// lands in the table, the send box and the blinking caret.
#include <gtest/gtest.h>

#include <fstream>

#include "scores/Base32Text.h"
#include "scores/NameEntry.h"
#include "tests/SimHarness.h"

namespace kp {
namespace {

// Starts the game, puts `score` on the game-over screen and lets its five
// seconds pass, as the end of a game does.
void ReachGameOver(test::SimRun& run, int32_t score, const std::string& name) {
    run.sim().EnsureStarted();
    TMainForm& f = run.form();
    f.Score = score;
    f.Edit2.Text = name;
    f.GotoScreen(8);
    run.Run("wait 5000\ntick 1");
}

template <class T>
int Live(TMainForm& f) { return f.SpriteEngine_.CountOf<T>(); }

TEST(ScoresNameEntry, ConfirmedScoreReplacesItsRow) {
    struct Case {
        int32_t score;
        int row;  // from 1; 0: the score does not enter
    } cases[] = {
        {1200, 5},  // the 1000 of row 5 leaves the table
        {3000, 1},  // equal to row 1: goes above it, replacing it
        {2999, 2},
        {101, 10},
        {100, 0},   // equal to row 10 does not enter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        test::SimRun run;
        ReachGameOver(run, c.score, "BOB");
        TMainForm& f = run.form();
        f.CommitNameEntry();
        HighScoreTable expected = DefaultHighScores;
        if (c.row) expected[static_cast<size_t>(c.row - 1)] = {"BOB", c.score};
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(f.HighScores[i].name, expected[i].name) << "row " << i + 1;
            EXPECT_EQ(f.HighScores[i].score, expected[i].score) << "row " << i + 1;
        }
        EXPECT_EQ(f.Screen, c.row ? 6 : 8);
        if (c.row) {
            EXPECT_FALSE(f.GameEnterName);
            // Leaving the game-over screen wrote the new row.
            std::ifstream in(run.Directory() / "Config.cfg", std::ios::binary);
            std::string line;
            for (int n = 0; n < 4 + 2 * c.row; ++n) std::getline(in, line);
            EXPECT_EQ(Base32TextDecode(line), "BOB%%");
        }
        EXPECT_TRUE(run.sim().Host().TakeRequests().empty());  // sending was not chosen
    }
}

TEST(ScoresNameEntry, RowRuleOnALiveTable) {
    HighScoreTable table = DefaultHighScores;
    for (auto& row : table) row.score = 500;
    EXPECT_EQ(NameEntryRow(table, 500), 1);  // every row ties: the first
    EXPECT_EQ(NameEntryRow(table, 499), 10);
    table = {};  // an unsorted table from an edited file: p counts rows, it does not search
    table[0].score = 100;
    table[1].score = 900;
    for (size_t i = 2; i < 10; ++i) table[i].score = 50;
    EXPECT_EQ(NameEntryRow(table, 800), 2);

    test::SimRun run;
    ReachGameOver(run, 500, "BOB");
    for (auto& row : run.form().HighScores) row.score = 500;
    run.form().CommitNameEntry();
    EXPECT_EQ(run.form().Screen, 8);  // equal to row 10 of the live table
}

TEST(ScoresNameEntry, PanelOpensForScoresAboveTheDefaultBottomRow) {
    struct Case {
        int32_t score;
        bool highLiveTable;
        bool opens;
    } cases[] = {{100, false, false}, {101, false, true}, {101, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << (c.highLiveTable ? " live rows all 5000" : ""));
        test::SimRun run;
        run.sim().EnsureStarted();
        TMainForm& f = run.form();
        if (c.highLiveTable)
            for (auto& row : f.HighScores) row.score = 5000;
        f.Score = c.score;
        f.GotoScreen(8);
        run.Run("wait 4980\ntick 1");
        EXPECT_EQ(Live<TEnter_Name>(f), 0);  // not before the five seconds
        run.Run("wait 10\ntick 1");
        EXPECT_EQ(f.GameEnterName, c.opens);
        ASSERT_EQ(Live<TEnter_Name>(f), c.opens ? 1 : 0);
        if (!c.opens) continue;
        const Sprite* panel = nullptr;
        for (int i = 0; i < f.SpriteEngine_.Count(); ++i)
            if (dynamic_cast<TEnter_Name*>(f.SpriteEngine_.At(i))) panel = f.SpriteEngine_.At(i);
        EXPECT_DOUBLE_EQ(panel->X, (800 - panel->Width) / 2.0);
        EXPECT_DOUBLE_EQ(panel->Y, (600 - panel->Height) / 2.0);
        EXPECT_EQ(panel->Z(), 0);
        // While the panel is open the score and the name are drawn.
        const auto dump = run.After("tick 1");
        bool scoreDrawn = false;
        for (const auto& t : dump["texts"])
            if (t["text"] == std::to_string(c.score) && t["y"] == 210) scoreDrawn = true;
        EXPECT_TRUE(scoreDrawn);
    }
}

TEST(ScoresNameEntry, ReturningPlayerKeepsTheNameAndConfirmsAtOnce) {
    test::SimRun run;
    ReachGameOver(run, 1200, "BOB");
    TMainForm& f = run.form();
    EXPECT_TRUE(f.GameEnterName);
    EXPECT_FALSE(f.GamegoEdit);
    run.Run("tick 40");
    EXPECT_EQ(Live<Palka>(f), 0);
    EXPECT_EQ(f.PlayerName, "BOB");
    f.CommitNameEntry();
    EXPECT_EQ(f.HighScores[4].name, "BOB");
    EXPECT_EQ(f.Screen, 6);
}

TEST(ScoresNameEntry, FirstTimePlayerTypesAtOnceAndTheCaretFollowsTheName) {
    test::SimRun run;
    ReachGameOver(run, 1200, "");
    TMainForm& f = run.form();
    EXPECT_TRUE(f.GamegoEdit);
    run.Run("tick 30");  // at least one shown phase has begun
    f.CaretBlink = 20;
    run.Run("tick 2");
    ASSERT_GT(Live<Palka>(f), 0);
    for (const std::string name : {"", "W", "WWWWWWWWWW", "Ab1"}) {
        f.Edit2.Text = name;
        f.CaretBlink = 25;
        run.Run("tick 2");  // the first tick copies the name, the second places the caret by it
        const int width = f.Canvas().TextWidth(f.FontName, 20, name);
        for (int i = 0; i < f.SpriteEngine_.Count(); ++i) {
            if (auto* caret = dynamic_cast<Palka*>(f.SpriteEngine_.At(i))) {
                EXPECT_DOUBLE_EQ(caret->X, 402 + RoundHalfEven(width / 2.0)) << name;
                EXPECT_DOUBLE_EQ(caret->Y, 330);
                EXPECT_EQ(caret->Z(), 800);
                EXPECT_TRUE(caret->PixelHits);
            }
        }
    }
    // An empty name cannot be confirmed.
    f.Edit2.Text = "";
    run.Run("tick 1");
    f.CommitNameEntry();
    EXPECT_EQ(f.Screen, 8);
}

TEST(ScoresNameEntry, CaretShowsFourteenTicksAndHidesSixteen) {
    test::SimRun run;
    ReachGameOver(run, 1200, "");
    TMainForm& f = run.form();
    f.CaretBlink = 0;
    std::vector<int> live;
    for (int i = 0; i < 90; ++i) {
        run.Run("tick 1");
        live.push_back(Live<Palka>(f));
    }
    // tick 1: 0 becomes 30, nothing shown; ticks 2..15 add one caret each; 16..31 hidden.
    std::vector<int> expected;
    for (int period = 0; period < 3; ++period) {
        expected.push_back(0);
        for (int n = 1; n <= 14; ++n) expected.push_back(n);
        for (int n = 0; n < 15; ++n) expected.push_back(0);
    }
    EXPECT_EQ(live, expected);

    // Editing stops half-way through a shown phase: the carets stay until it ends.
    f.CaretBlink = 0;
    run.Run("tick 6");
    EXPECT_EQ(Live<Palka>(f), 5);
    f.GamegoEdit = false;
    run.Run("tick 9");
    EXPECT_EQ(Live<Palka>(f), 5);
    run.Run("tick 1");
    EXPECT_EQ(Live<Palka>(f), 0);
}

TEST(ScoresNameEntry, CaretOnTheOptionsScreenFollowsTheCountry) {
    test::SimRun run;
    run.sim().EnsureStarted();
    TMainForm& f = run.form();
    f.Screen = 5;
    for (const std::string country : {"", "NL", "WWWWWWWWWW"}) {
        f.Country = country;
        auto* caret = new Palka(f.SpriteEngine_);
        caret->Advance(1);
        const int width = f.Canvas().TextWidth(f.FontName, 18, country);
        EXPECT_EQ(f.CountryWidth, width) << country;
        EXPECT_DOUBLE_EQ(caret->X, width + 272) << country;
        EXPECT_DOUBLE_EQ(caret->Y, 360);
    }
}

TEST(ScoresNameEntry, SendBoxTickFollowsTheChoice) {
    test::SimRun run;
    ReachGameOver(run, 1200, "BOB");
    TMainForm& f = run.form();
    for (int click = 1; click <= 4; ++click) {
        f.GameSendResultClick();
        EXPECT_EQ(f.GameSendResult, click % 2 == 1);
        EXPECT_EQ(Live<TEnter_Name_Send>(f), click % 2 == 1 ? 1 : 0);
    }
    f.GameSendResultClick();
    for (int i = 0; i < f.SpriteEngine_.Count(); ++i) {
        const Sprite* s = f.SpriteEngine_.At(i);
        if (dynamic_cast<const TEnter_Name_Send*>(s) && !s->Killed()) {
            EXPECT_DOUBLE_EQ(s->X, 201);
            EXPECT_DOUBLE_EQ(s->Y, 358);
            EXPECT_EQ(s->Z(), 1);
        }
    }
    // Leaving the screen clears the choice for the next game.
    f.CommitNameEntry();
    EXPECT_FALSE(f.GameSendResult);
}

}  // namespace
}  // namespace kp
