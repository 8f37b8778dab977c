// The replay of a game sent to a score service that verifies replays, over
// real HTTP to a loopback server: only after that service announced it and
// took the game's score, only the replay of that very game and only once,
// never while a replay plays, and without a byte of the game's own two
// requests changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "replay/ReplayFile.h"
#include "replay/OnlineLayer.h"
#include "replay/ReplayPlatform.h"
#include "replay/ReplayUpload.h"
#include "replay/ServiceProtocol.h"
#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"
#include "tests/LoopbackServer.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

using replay::UploadOutcome;
using Answer = LoopbackServer::Answer;
using Request = LoopbackServer::Request;

const std::string kAnnounce = "Kelpmoor-Replays: 1\r\n";
const std::string kTaken = "OK\n";
const std::string kQueued = "OK|queued|17\n";

Answer Availability(const std::string& token = "T0k3n", const std::string& headers = kAnnounce) {
    return {200, "OK|kelpmoor-scores|1|600|" + token + "|", headers};
}

// A real replay's bytes: binary, NULs and all.
std::string ReplayBytes() {
    std::ifstream in(std::filesystem::path(KP_SOURCE_DIR) / "tests" / "replays" / "exit-question.kpreplay",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Submitted {
    std::vector<Request> requests;
    std::optional<UploadOutcome> outcome;
    std::vector<UploadOutcome> reported;
    long tookMs = 0;
};

struct Replay {
    std::string bytes;
    int32_t score;
};

// BOB of NL at the name panel with 1200 points, sending through the replay
// layer to a loopback service that gives `answers`.
struct NamePanel {
    LoopbackServer server;
    LoopbackPlatform platform;
    replay::OnlineLayer online;
    replay::ReplayPlatform layer;
    TMainForm form;

    explicit NamePanel(const std::vector<Answer>& answers, long timeoutMs = 400)
        : server(answers), platform(server.Port(), timeoutMs),
          online(platform, replay::OnlineLayer::Requests::AtOnce), layer(online), form(layer, DataDir()) {
        form.Edit2.Text = "BOB";
        form.Edit1.Text = "NL";
        form.Score = 1200;
        online.SetScoreSource([this] { return form.Score; });
        layer.SetPlayingWatch([this] { online.ForgetReplay(); });
    }
};

// The game submits 1200 for BOB, with `last` as the replay of the game just
// played.
Submitted Submit(const std::vector<Answer>& answers, const std::optional<Replay>& last, long timeoutMs = 400) {
    NamePanel panel(answers, timeoutMs);
    Submitted s;
    panel.online.SetUploadReport([&](const UploadOutcome& o) { s.reported.push_back(o); });
    if (last) panel.online.SetLastReplay(last->bytes, last->score);
    const auto start = Clock::now();
    panel.form.SendScore();
    s.tookMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    s.requests = panel.server.Requests();
    s.outcome = panel.online.LastUpload();
    return s;
}

TEST(ReplayUpload, SentOnlyAfterAnAnnouncedAndAcceptedSubmission) {
    const std::string bytes = ReplayBytes();
    ASSERT_GT(bytes.size(), 500u);
    const std::string atCap(replay::kMaxFileBytes, '\x01');
    const Replay ofThisGame{bytes, 1200};
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::optional<Replay> last;
        std::optional<std::string> posted;  // the POST's target, when one is made
        const char* error;                  // nullptr: no outcome; "": sent; else part of the reason
    } cases[] = {
        {"announced and taken", {Availability(), {200, kTaken}, {202, kQueued}}, ofThisGame,
         "/api/replays?p=T0k3n", ""},
        {"the header's name in any case, its value trimmed",
         {Availability("T0k3n", "kelpmoor-REPLAYS:   1  \r\n"), {200, kTaken}, {202, kQueued}}, ofThisGame,
         "/api/replays?p=T0k3n", ""},
        {"a token of any bytes goes percent-encoded",
         {Availability("a b+/&=%?\xe9"), {200, kTaken}, {202, kQueued}}, ofThisGame,
         "/api/replays?p=a%20b%2B%2F%26%3D%25%3F%E9", ""},
        {"a replay just at the cap", {Availability(), {200, kTaken}, {202, kQueued}}, Replay{atCap, 1200},
         "/api/replays?p=T0k3n", ""},
        {"the service refuses the replay", {Availability(), {200, kTaken}, {409, "ERR|duplicate\n"}}, ofThisGame,
         "/api/replays?p=T0k3n", "HTTP 409"},

        {"a service that does not verify replays", {Availability("T0k3n", ""), {200, kTaken}}, ofThisGame,
         std::nullopt, nullptr},
        {"another version of the exchange", {Availability("T0k3n", "Kelpmoor-Replays: 2\r\n"), {200, kTaken}},
         ofThisGame, std::nullopt, nullptr},
        {"not quite 1", {Availability("T0k3n", "Kelpmoor-Replays: 1.0\r\n"), {200, kTaken}}, ofThisGame,
         std::nullopt, nullptr},
        {"announced on a reply the game does not go on with",
         {{200, "NO|kelpmoor-scores|1|600|T0k3n|", kAnnounce}}, ofThisGame, std::nullopt, nullptr},
        {"announced on an HTTP error", {{503, "OK|kelpmoor-scores|1|600|T0k3n|", kAnnounce}}, ofThisGame,
         std::nullopt, nullptr},

        {"the submission refused", {Availability(), {403, kTaken}}, ofThisGame, std::nullopt, "not accepted"},
        {"the submission never answered", {Availability(), {0, ""}}, ofThisGame, std::nullopt, "not accepted"},
        {"the submission answered otherwise", {Availability(), {200, "ERR|bad key\n"}}, ofThisGame, std::nullopt,
         "not accepted"},
        {"no game recorded", {Availability(), {200, kTaken}}, std::nullopt, std::nullopt, "no replay"},
        {"the replay of another score", {Availability(), {200, kTaken}}, Replay{bytes, 1300}, std::nullopt,
         "another score"},
        {"a replay over the cap", {Availability(), {200, kTaken}}, Replay{atCap + 'x', 1200}, std::nullopt,
         "larger than 256 KiB"},
        {"no token to send it with", {Availability(""), {200, kTaken}}, ofThisGame, std::nullopt, "no token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Submitted s = Submit(c.answers, c.last);
        const size_t gets = std::min<size_t>(c.answers.size(), 2);
        // One case going wrong must not hide the others.
        if (s.requests.size() != gets + (c.posted ? 1 : 0)) {
            ADD_FAILURE() << s.requests.size() << " requests";
            continue;
        }
        for (size_t i = 0; i < gets; ++i) EXPECT_EQ(s.requests[i].method, "GET");
        if (c.posted) {
            const Request& post = s.requests.back();
            EXPECT_EQ(post.method, "POST");
            EXPECT_EQ(post.target, *c.posted);
            EXPECT_EQ(post.host, ScoreServiceHost());
            EXPECT_EQ(post.contentType, protocol::kReplayMediaType);
            EXPECT_TRUE(post.body == c.last->bytes) << "the body is not the replay's bytes";
        }
        if (!c.error) {
            EXPECT_FALSE(s.outcome.has_value()) << s.outcome->error;
            EXPECT_TRUE(s.reported.empty());
            continue;
        }
        if (!s.outcome || s.reported.size() != 1) {
            ADD_FAILURE() << "no outcome, or not reported once";
            continue;
        }
        EXPECT_EQ(s.reported[0].error, s.outcome->error);
        EXPECT_EQ(s.outcome->attempted, c.posted.has_value());
        EXPECT_EQ(s.outcome->Sent(), *c.error == '\0');
        EXPECT_NE(s.outcome->error.find(c.error), std::string::npos) << s.outcome->error;
        if (c.posted) {
            EXPECT_EQ(s.outcome->url, ScoreServiceOrigin() + *c.posted);
            EXPECT_EQ(s.outcome->bytes, c.last->bytes.size());
            EXPECT_EQ(s.outcome->status, s.outcome->Sent() ? 202 : 409);
        }
    }
}

// The service sees the game's two requests exactly as a game without
// replays sends them, announced or not.
TEST(ReplayUpload, TheGamesOwnRequestsAreUnchanged) {
    std::vector<Request> plain;
    {
        LoopbackServer server({Availability("T0k3n", ""), {200, kTaken}});
        LoopbackPlatform platform(server.Port());
        TMainForm form(platform, DataDir());
        form.Edit2.Text = "BOB";
        form.Edit1.Text = "NL";
        form.Score = 1200;
        form.SendScore();
        plain = server.Requests();
    }
    ASSERT_EQ(plain.size(), 2u);
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        NamePanel panel({Availability("T0k3n", announced ? kAnnounce : ""), {200, kTaken}, {202, kQueued}});
        panel.online.SetLastReplay(ReplayBytes(), 1200);
        panel.form.SendScore();
        const std::vector<Request> requests = panel.server.Requests();
        ASSERT_EQ(requests.size(), announced ? 3u : 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(requests[i].head, plain[i].head);
            EXPECT_EQ(requests[i].body, "");
        }
    }
}

// The player waits at the name panel for a service that takes the upload
// and never answers no longer than the request's one time-out.
TEST(ReplayUpload, AServerThatHangsOnTheReplayCostsOnlyTheTimeOut) {
    const Submitted s = Submit({Availability(), {200, kTaken}, {0, ""}}, Replay{ReplayBytes(), 1200}, 400);
    ASSERT_EQ(s.requests.size(), 3u);
    EXPECT_EQ(s.requests[2].method, "POST");
    ASSERT_TRUE(s.outcome.has_value());
    EXPECT_TRUE(s.outcome->attempted);
    EXPECT_EQ(s.outcome->status, 0);
    EXPECT_FALSE(s.outcome->Sent());
    EXPECT_FALSE(s.outcome->error.empty());
    EXPECT_GE(s.tookMs, 350);
    EXPECT_LT(s.tookMs, 2000);
}

// One replay, one chance: a second submission (or one after a replay was
// watched) finds no replay to send, and while a replay plays nothing goes
// online at all.
TEST(ReplayUpload, AReplayWaitsForOneSubmissionAndNotThroughPlayback) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "a replay watched in between" : "two submissions");
        NamePanel panel({Availability(), {200, kTaken}, {202, kQueued}, Availability(), {200, kTaken}});
        auto& [server, platform, online, layer, form] = panel;
        online.SetLastReplay(ReplayBytes(), 1200);
        if (watched) {
            replay::StreamReader source("");
            layer.SetSource(&source);
            form.SendScore();
            layer.SetSource(nullptr);
            EXPECT_TRUE(server.Requests().empty());
            EXPECT_FALSE(online.LastUpload().has_value());
        } else {
            form.SendScore();
            ASSERT_EQ(server.Requests().size(), 3u);
            EXPECT_TRUE(online.LastUpload()->Sent());
        }
        form.SendScore();
        const std::vector<Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), watched ? 2u : 5u);
        EXPECT_EQ(requests.back().method, "GET");
        ASSERT_TRUE(online.LastUpload().has_value());
        EXPECT_FALSE(online.LastUpload()->attempted);
        EXPECT_EQ(online.LastUpload()->error, "no replay of this game");
    }
}

// The upload goes to the scheme, host and port of the availability request,
// HTTPS ones too, and nothing of its path or query.
TEST(ReplayUpload, UrlOrigin) {
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"http://scores.example/cgi/version.pl?version&prg=KelpmoorRaid", "http://scores.example"},
        {"https://scores.example/cgi/version.pl?version&prg=KelpmoorRaid", "https://scores.example"},
        {"https://scores.example:8443/cgi/version.pl", "https://scores.example:8443"},
        {"https://[2001:db8::7]:8443/x", "https://[2001:db8::7]:8443"},
        {"https://scores.example?version", "https://scores.example"},
        {"https://scores.example#top", "https://scores.example"},
        {"https://scores.example", "https://scores.example"},
        {"https://", ""},
        {"https:///cgi", ""},
        {"scores.example/cgi", ""},
        {"://scores.example/cgi", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(replay::UrlOrigin(c.url), c.origin) << c.url;
}

// In the headless driver the upload goes through its scripted HTTP, carries
// the very bytes kept in Replays/ and shows in the dump.
TEST(ReplayUpload, TheSimSendsTheReplayItKept) {
    SimRun run;
    const auto first = run.After("seed 4\nstart\nkey enter\nkey enter\ntick 300\nset Edit2 BOB\nset Score 5000\n"
                                 "set GameOver 1\ntick 20");
    ASSERT_EQ(first["Screen"], 8);
    ASSERT_TRUE(first["replay"].is_string());
    EXPECT_TRUE(first["upload"].is_null());
    TMainForm& f = run.form();
    run.Run("wait 5000\ntick 1\nhttp reply OK|kelpmoor-scores|1|600|7|\nhttp header Kelpmoor-Replays 1\n"
            "http reply OK\nhttp status 202 OK|queued|3");
    f.GameSendResultClick();
    f.CommitNameEntry();
    const auto dump = run.sim().Dump();
    const std::string url = ScoreServiceOrigin() + "/api/replays?p=7";
    std::ifstream in(run.Directory() / first["replay"].get<std::string>(), std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(dump["upload"], nlohmann::ordered_json({{"status", 202}, {"url", url}, {"bytes", kept.size()}}));
    const auto posts = run.sim().Host().TakePosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, url);
    EXPECT_EQ(posts[0].contentType, "application/x-kelpmoor-replay");
    EXPECT_TRUE(posts[0].body == kept);
}

}  // namespace
}  // namespace kp::test
