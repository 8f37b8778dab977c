// The game's side of a challenge: asked only of a service the player chose,
// never waited for, recorded as an input when it comes, told the game's end,
// and sent along with the replay. A game with no challenge plays the same.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "replay/GameState.h"
#include "replay/OnlineLayer.h"
#include "replay/ReplayFile.h"
#include "replay/ServiceProtocol.h"
#include "replay/Verify.h"
#include "scores/OnlineScores.h"
#include "tests/LoopbackServer.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

using namespace kp::replay;

const std::string kChallenge = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdEfGhIjKlMnOp";

std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game from the menu to Yes in the exit question, with `before` scripted
// ahead of it; what the game asked and sent, and its replay's verdict.
struct Played {
    std::vector<std::string> gets;
    std::vector<HeadlessPlatform::HttpPostMade> posts;
    Verdict verdict;
    nlohmann::ordered_json dump;
};

Played Play(const std::string& before) {
    SimRun run;
    run.Run("seed 2\nstart\n" + before + "key enter\nkey enter\ntick 300\nkey escape\ntick 5\nmove 300 360\npress left\ntick 5");
    Played p;
    p.gets = run.sim().Host().TakeRequests();
    p.posts = run.sim().Host().TakePosts();
    p.dump = run.sim().Dump();
    VerifyOptions o;
    o.dataDir = DataDir();
    o.requireEnd = true;
    p.verdict = Verify(ReadBytes(run.Directory() / p.dump["replay"].get<std::string>()), o);
    return p;
}

TEST(Challenge, AskedOnlyOfAChosenServiceAndRecordedAsItCame) {
    ASSERT_EQ(kChallenge.size(), protocol::kChallengeChars);
    const std::string origin = "http://" + ScoreServiceHost();
    struct Case {
        const char* what;
        std::string script;
        bool asked;
        bool taken;
    } cases[] = {
        {"no chosen service", "http reply OK|" + kChallenge + "\n", false, false},
        {"a chosen service with a challenge", "challenge on\nhttp reply OK|" + kChallenge + "\n", true, true},
        {"a service without challenges", "challenge on\nhttp status 404 not here\n", true, false},
        {"a service that is down", "challenge on\nhttp fail\n", true, false},
        {"an answer that is no challenge", "challenge on\nhttp reply OK|not-a-challenge\n", true, false},
    };
    std::optional<uint64_t> unchallengedEnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played p = Play(c.script);
        ASSERT_TRUE(p.verdict.match) << p.verdict.reason;
        EXPECT_TRUE(p.verdict.ended);
        const bool asked = std::find(p.gets.begin(), p.gets.end(), origin + protocol::kChallengePath) != p.gets.end();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(p.verdict.challenge.has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(*p.verdict.challenge, kChallenge);
            // Handed over before the first tick.
            EXPECT_EQ(p.verdict.challengeTick, 0u);
            // The end is told, with the end hash, as the game ends.
            ASSERT_EQ(p.posts.size(), 1u);
            EXPECT_EQ(p.posts[0].url, origin + protocol::kGameEndPath + "?c=" + kChallenge + "&hash=" +
                                          HashText(p.verdict.file.end.endHash));
            EXPECT_NE(p.verdict.hash, *unchallengedEnd) << "the challenge must decide the game's draws";
        } else {
            EXPECT_TRUE(p.posts.empty());
            // Whatever the service did, the unchallenged game is the same game.
            if (unchallengedEnd) {
                EXPECT_EQ(p.verdict.hash, *unchallengedEnd);
            }
            unchallengedEnd = p.verdict.hash;
        }
    }
}

// The desktop game asks in the background: a service that takes its time
// costs no tick, and its challenge arrives as an event once it is in.
TEST(Challenge, TheGameNeverWaitsForIt) {
    LoopbackServer server({{0, ""}, {200, "OK|" + kChallenge + "\n"}});
    LoopbackPlatform platform(server.Port(), 600);
    OnlineLayer online(platform, OnlineLayer::Requests::InBackground);
    online.SetChallengeOrigin("http://" + ScoreServiceHost());
    const auto start = Clock::now();
    online.GameStarted();  // the first answer never comes
    EXPECT_FALSE(online.NextEvent().has_value());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_FALSE(online.NextEvent().has_value()) << "a request that timed out gives no challenge";

    online.GameStarted();
    std::optional<Event> e;
    for (int i = 0; i < 100 && !e; ++i) {
        e = online.NextEvent();
        if (!e) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(e.has_value());
    const auto* c = std::get_if<ev::Challenge>(&*e);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Text(), kChallenge);
    EXPECT_FALSE(online.NextEvent().has_value()) << "one challenge a game";
}

// The upload names the challenge its game took.
TEST(Challenge, TheUploadCarriesIt) {
    SimRun run;
    run.Run("seed 4\nstart\nchallenge on\nhttp reply OK|" + kChallenge +
            "\nkey enter\nkey enter\ntick 300\nset Edit2 BOB\nset Score 5000\nset GameOver 1\ntick 20\n"
            "wait 5000\ntick 1\nhttp reply OK|kelpmoor-scores|1|600|7|\nhttp header Kelpmoor-Replays 1\n"
            "http reply OK\nhttp status 202 OK|queued|3");
    run.sim().Host().TakePosts();
    run.form().GameSendResultClick();
    run.form().CommitNameEntry();
    const auto posts = run.sim().Host().TakePosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, "http://" + ScoreServiceHost() + "/api/replays?p=7&c=" + kChallenge);
}

}  // namespace
}  // namespace kp::test
