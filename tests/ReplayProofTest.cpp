// What a replay can still claim. A verifier starts each game as a fresh one
// starts and works out every clock reading, timer and random draw itself, so
// a replay is taken only for the input a player and their machine gave. The
// attacks below are the ways a cheater's file tried to say more.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "replay/GameState.h"
#include "replay/ReplayFile.h"
#include "replay/ServiceProtocol.h"
#include "replay/Verify.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

namespace fs = std::filesystem;
using namespace kp::replay;

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kChallenge(protocol::kChallengeChars, 'Q');

// A game from the menu, played by the script, kept as the game keeps it.
// `before` runs in the game; its end is Yes in the exit question unless
// the script ends it otherwise.
std::string Recorded(const std::string& before, const std::function<void(SimRun&)>& midGame = {},
                     bool leave = true) {
    SimRun run;
    run.Run("seed 6\nstart\nkey enter\nkey enter\n");
    if (midGame) midGame(run);
    run.Run(before);
    // Past the level banner, while which Escape does nothing.
    if (leave) run.Run("tick 250\nkey escape\ntick 5\nmove 300 360\npress left\ntick 5");
    const std::string kept = run.sim().LastReplay();
    EXPECT_FALSE(kept.empty()) << "the script ended no game";
    return kept.empty() ? std::string() : ReadBytes(run.Directory() / kept);
}

std::string Edited(const std::string& bytes, const std::function<void(ReplayFile&)>& change) {
    ReplayFile f = Decode(bytes);
    change(f);
    return Encode(f);
}

void SetField(ReplayFile& f, const std::string& name, const std::string& value) {
    for (auto& [n, v] : f.start.fields)
        if (n == name) v = value;
}

Verdict ForScore(const std::string& bytes) {
    VerifyOptions o;
    o.dataDir = DataDir();
    o.requireEnd = true;
    return Verify(bytes, o);
}

TEST(ReplayProof, AnHonestGameVerifiesWithItsChallengeAndTimes) {
    const std::string bytes = Recorded("tick 3\n", [](SimRun& run) {
        run.Run("tick 4");
        run.sim().Host().Push(ev::Challenge::Of(kChallenge));
        run.Run("tick 400\ndeactivate\nwait 1500\nactivate\ntick 30 2\ntick 100");
    });
    const Verdict v = ForScore(bytes);
    ASSERT_TRUE(v.match) << v.reason;
    EXPECT_TRUE(v.ended);
    ASSERT_TRUE(v.challenge.has_value());
    EXPECT_EQ(*v.challenge, kChallenge);
    // Pushed after tick 4, the challenge reaches the game after the next tick.
    EXPECT_EQ(v.challengeTick, 5u);
    EXPECT_EQ(v.challengeMs, 50u);
    EXPECT_EQ(v.passedMs, 1500u);
    EXPECT_EQ(v.lateTicks, 30u);
    EXPECT_EQ(v.focusLosses, 1u);
    EXPECT_EQ(v.gameMs, v.file.end.gameMs);
    // The challenge decides the game's randomness from where it came: the
    // same input with another challenge is another game.
    const std::string other = Recorded("tick 3\n", [](SimRun& run) {
        run.Run("tick 4");
        run.sim().Host().Push(ev::Challenge::Of(std::string(protocol::kChallengeChars, 'R')));
        run.Run("tick 400\ndeactivate\nwait 1500\nactivate\ntick 30 2\ntick 100");
    });
    EXPECT_NE(Decode(other).end.checkpoints, Decode(bytes).end.checkpoints);
}

TEST(ReplayProof, EveryAttackIsRefusedByName) {
    const std::string honest = Recorded("tick 600\n");
    ASSERT_TRUE(ForScore(honest).match) << ForScore(honest).reason;
    auto pushed = [](Event e, int ticksBefore) {
        return [e, ticksBefore](SimRun& run) {
            run.Run("tick " + std::to_string(ticksBefore));
            run.sim().Host().Push(e);
            run.Run("tick 1");
        };
    };
    struct Case {
        const char* attack;
        std::string bytes;
        Verdict::Refusal refusal;
        const char* says;
    };
    const Case cases[] = {
        {"an edited start score", Edited(honest, [](ReplayFile& f) { SetField(f, "Score", "123456789"); }),
         Verdict::Refusal::Start, "Score is 123456789"},
        {"edited lives", Edited(honest, [](ReplayFile& f) { SetField(f, "Lives", "9999"); }), Verdict::Refusal::Start,
         "Lives"},
        {"a table row no game can hold", Edited(honest, [](ReplayFile& f) { SetField(f, "high:0", "-5,BOB"); }),
         Verdict::Refusal::Start, "no game can have for high:0"},
        {"a screen timer that never fires", Edited(honest, [](ReplayFile& f) { SetField(f, "timer:Timer1", "1,4000,99999"); }),
         Verdict::Refusal::Start, "timer:Timer1"},
        {"a stream that stops while the game runs", Recorded("tick 300\n", [](SimRun& run) {
             run.Run("tick 100");
             run.sim().Host().Push(ev::Quit{});
             run.Run("tick 1");
         }, false),
         Verdict::Refusal::Unfinished, "still runs"},
        {"a clock reading of the old kind", Edited(honest, [](ReplayFile& f) { f.stream.insert(0, "\x14\x02", 2); }),
         Verdict::Refusal::Desync, "record 20"},
        {"a timer fired from the file", Edited(honest, [](ReplayFile& f) { f.stream.insert(0, "\x03\x02", 2); }),
         Verdict::Refusal::Desync, "record 3"},
        {"time without ticks while the game runs", Recorded("tick 50\nwait 2000\ntick 50\n"), Verdict::Refusal::Time,
         "without ticks while the game runs"},
        {"an endless tick", Recorded("tick 50\ntick 1 100000\ntick 50\n"), Verdict::Refusal::Time, "no machine"},
        {"a tick just too long", Recorded("tick 50\ntick 1 51\ntick 50\n"), Verdict::Refusal::Time, "510 ms"},
        {"a game of late ticks", Recorded("tick 400 2\n"), Verdict::Refusal::Time, "late ticks"},
        {"the focus lost again and again", Recorded([] {
             std::string s;
             for (int i = 0; i <= 20; ++i) s += "tick 2\ndeactivate\nwait 10\nactivate\n";
             return s;
         }()),
         Verdict::Refusal::Time, "focus"},
        {"a header whose game time lies", Edited(honest, [](ReplayFile& f) { f.end.gameMs += 10; }),
         Verdict::Refusal::Header, "ms"},
        {"a challenge too late", Recorded("tick 10\n", pushed(ev::Challenge::Of(kChallenge), 1100)),
         Verdict::Refusal::Challenge, "later than"},
        {"a malformed challenge", Recorded("tick 10\n", pushed(ev::Challenge::Of("short"), 3)),
         Verdict::Refusal::Challenge, "malformed"},
        {"two challenges", Recorded("tick 10\n", [&](SimRun& run) {
             pushed(ev::Challenge::Of(kChallenge), 3)(run);
             pushed(ev::Challenge::Of(kChallenge), 3)(run);
         }),
         Verdict::Refusal::Challenge, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        const Verdict v = ForScore(c.bytes);
        EXPECT_FALSE(v.match);
        EXPECT_EQ(RefusalName(v.refusal), std::string(RefusalName(c.refusal))) << v.reason;
        EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
    }
    // A game left unfinished still plays where no score rides on it.
    VerifyOptions watch;
    watch.dataDir = DataDir();
    const Verdict unfinished = Verify(cases[4].bytes, watch);
    EXPECT_TRUE(unfinished.match) << unfinished.reason;
    EXPECT_FALSE(unfinished.ended);
}

}  // namespace
}  // namespace kp::test
