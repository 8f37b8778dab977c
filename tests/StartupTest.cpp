// Start-up, the frame tick and the headless driver itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "SimHarness.h"

namespace kp::test {
namespace {

// The two waits split Timer1's 4000 ms interval at its last millisecond: 3999 ms leave the splash
// up, and the next 1 ms reaches the full interval, after which the screen is 2 and Timer1 reads as
// disabled.
TEST(StartupTest, StartShowsTheSplashAndItsTimerEndsItAfterFourSeconds) {
    SimRun run;
    auto d = run.After("seed 7\nstart");
    EXPECT_EQ(d["Screen"], 1);
    EXPECT_EQ(d["caption"], "KelpmoorRaid");
    EXPECT_EQ(d["surface"], nlohmann::ordered_json({794, 600}));
    EXPECT_EQ(d["timers"]["Timer1"]["enabled"], true);
    EXPECT_EQ(d["timers"]["Timer1"]["interval"], 4000);
    EXPECT_EQ(d["music"], "1");
    ASSERT_EQ(d["sprites"].size(), 2u);
    EXPECT_EQ(d["sprites"][0]["image"], "mySplash_fon");
    EXPECT_EQ(d["sprites"][1]["image"], "mySplash");
    EXPECT_EQ(d["sprites"][1]["x"], 150);
    EXPECT_EQ(d["sprites"][1]["y"], 250);
    EXPECT_EQ(d["sprites"][1]["z"], 100);
    // The path is relative, so it names the file in this SimRun's own scratch directory and can
    // only have been written by this run.
    EXPECT_TRUE(std::filesystem::exists("Config.cfg")) << "leaving the start-up high-score screen saves";

    EXPECT_EQ(run.After("wait 3999")["Screen"], 1);
    d = run.After("wait 1");
    EXPECT_EQ(d["Screen"], 2);
    EXPECT_EQ(d["timers"]["Timer1"]["enabled"], false);
}

TEST(StartupTest, EscapeEnterOrAClickEndTheSplashAtOnce) {
    // Each action gets a fresh SimRun, so no action starts from the screen another one left.
    for (const char* action : {"key escape", "key enter", "move 10 10\npress left"}) {
        SimRun run;
        EXPECT_EQ(run.After(std::string("start\n") + action)["Screen"], 2) << action;
    }
    SimRun run;
    // With Alt held, Enter switches the window mode and leaves the splash on Screen 1.
    EXPECT_EQ(run.After("start\nkey enter alt")["Screen"], 1) << "Alt+Enter switches the window mode instead";
}

// After setting TypeDelay 3 and CaretBlink 9, five ticks without a drawable surface change neither
// counter; two ticks with drawing back take them to 1 and 7, one step per tick run.
TEST(StartupTest, ATickWhileTheSurfaceCannotDrawIsSkippedWhole) {
    SimRun run;
    run.Run("start\nset TypeDelay 3\nset CaretBlink 9");
    run.sim().Host().SetCanDraw(false);
    auto d = run.After("tick 5");
    EXPECT_EQ(d["TypeDelay"], 3);
    EXPECT_EQ(d["CaretBlink"], 9);
    run.sim().Host().SetCanDraw(true);
    d = run.After("tick 2");
    EXPECT_EQ(d["TypeDelay"], 1);
    EXPECT_EQ(d["CaretBlink"], 7);
}

// While deactivated, the dump's tick count stays 0 and TypeDelay stays 3; after activating, one
// tick takes TypeDelay from 3 to 2.
TEST(StartupTest, NoTickRunsWhileTheApplicationIsInactive) {
    SimRun run;
    run.Run("start\nset TypeDelay 3");
    auto d = run.After("deactivate\ntick 2");
    EXPECT_EQ(d["TypeDelay"], 3);
    EXPECT_EQ(d["tick"], 0);
    d = run.After("activate\ntick 1");
    EXPECT_EQ(d["TypeDelay"], 2);
}

TEST(RunnerTest, ATickCountsTheWholeTenMillisecondPeriodsSinceTheLast) {
    ScratchDirectory scratch;
    HeadlessPlatform platform;
    TMainForm form(platform, DataDir());
    Runner runner(platform, form);
    runner.Start();
    struct Case { int advanceMs; uint64_t ticksAfter; uint64_t lastTickMs; } cases[] = {
        {9, 0, 0},     // not yet due
        {1, 1, 10},    // one period
        {35, 2, 40},   // three periods at once: one tick, the phase kept
        {10, 3, 50},
    };
    // The clock advances cumulatively: 9, 10, 45, 55 ms. At 45 ms three periods are due, yet one
    // tick runs and LastTickMs becomes 40, not 45, so the next tick falls due at 50.
    for (const Case& c : cases) {
        platform.AdvanceClock(static_cast<uint64_t>(c.advanceMs));
        runner.TickIfDue();
        EXPECT_EQ(runner.TicksRun(), c.ticksAfter);
        EXPECT_EQ(runner.LastTickMs(), c.lastTickMs);
    }
}

// The tap records the elapsed value handed to each tick, so each case shows how many ticks a frame
// ran and how many periods each one covered.
TEST(RunnerTest, AFrameRunsEachDuePeriodAsATickOfItsOwnAndAHitchEndsWithOneLateTick) {
    ScratchDirectory scratch;
    HeadlessPlatform platform;
    TMainForm form(platform, DataDir());
    Runner runner(platform, form);
    runner.Start();
    struct Tap final : RunnerTap {
        std::vector<int> ticks;
        void BeforeEvent(const Event&) override {}
        void BeforeTick(int elapsed) override { ticks.push_back(elapsed); }
        void BeforePass(int) override {}
        void AfterCall() override {}
    } tap;
    runner.SetTap(&tap);
    // Trace: clock 17 runs the period at 10; 34 runs those at 20 and 30; 50 runs 40 and 50; 350
    // owes 30 periods, taken here as nine ticks of 1 and a last tick of 21.
    struct Case { int frameMs; std::vector<int> ticks; uint64_t lastTickMs; } cases[] = {
        {17, {1}, 10},           // a 60-Hz frame: one period due, its remainder kept
        {17, {1, 1}, 30},        // the next one: two periods, two ticks
        {16, {1, 1}, 40 + 10},   // and so on, never a late tick
        {300, {1, 1, 1, 1, 1, 1, 1, 1, 1, 21}, 350},  // a hitch: ten ticks, the last one late
    };
    for (const Case& c : cases) {
        tap.ticks.clear();
        platform.AdvanceClock(static_cast<uint64_t>(c.frameMs));
        EXPECT_TRUE(runner.StepFrame());
        EXPECT_EQ(tap.ticks, c.ticks) << c.frameMs;
        EXPECT_EQ(runner.LastTickMs(), c.lastTickMs) << c.frameMs;
    }
    // tap is declared after runner and is destroyed first, so the runner must not keep a pointer
    // to it.
    runner.SetTap(nullptr);
}

// Each SimRun has its own scratch directory, so neither run sees the other's saved settings.
// Comparing the dump strings also compares key order, because the dumps are ordered_json.
TEST(StartupTest, ASeededRunRepeatsExactly) {
    const std::string script = "seed 42\nstart\nwait 4000\ntick 20\nkey enter\ntick 300\n";
    SimRun a, b;
    EXPECT_EQ(a.After(script).dump(), b.After(script).dump());
}

// The third case shows that a comment line and a blank line still count toward the line number
// reported.
TEST(SimScriptTest, ABadLineStopsWithItsNumberAndStatusTwo) {
    struct Case { const char* script; const char* says; } cases[] = {
        {"start\nfly away\n", "line 2: unknown command"},
        {"tick x\n", "line 1: bad tick count"},
        {"# comment\n\nhold sideways\n", "line 3: bad direction"},
        {"set NoSuchValue 1\n", "line 1: unknown value"},
        {"set Speed fast\n", "line 1: bad value"},
        {"spawn TNoSuchSprite\n", "line 1: unknown sprite class"},
    };
    ScratchDirectory scratch;
    for (const Case& c : cases) {
        std::ostringstream out, err;
        Sim sim(DataDir(), out);
        std::istringstream in(c.script);
        EXPECT_EQ(sim.RunScript(in, err), 2) << c.script;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace kp::test
