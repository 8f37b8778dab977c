// The game's online exchanges over HTTP that answers only when the test says
// so, as a web page's does: the name entry waits for the score's two
// requests and then goes on as it always did, and the online layer asks,
// reports and uploads without a thread and without waiting.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "app/Runner.h"
#include "replay/GameState.h"
#include "replay/OnlineLayer.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayPlatform.h"
#include "replay/ServiceProtocol.h"
#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"
#include "platform/KeyCodes.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

const std::string kNoServer = "Can't connect to server!";
const std::string kChallenge = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdEfGhIjKlMnOp";

HttpResult Reply(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpResult r;
    r.status = status;
    r.ok = status < 400;
    if (r.ok) r.body = std::move(body);
    else r.error = "HTTP status " + std::to_string(status);
    r.headers = std::move(headers);
    return r;
}

HttpResult NoConnection() {
    HttpResult r;
    r.error = "connection refused";
    return r;
}

// A headless machine whose every request stays under way until the test
// answers it. A request made at once, or started off the test's thread,
// fails the test: a page could do neither.
class PendingPlatform : public HeadlessPlatform {
public:
    struct Started {
        int session;  // numbered from 1 as sessions open
        HttpRequest request;
        std::optional<HttpResult> answer;
    };

    std::unique_ptr<HttpSession> OpenHttpSession() override {
        return std::make_unique<Session>(started_, ++sessions_, std::this_thread::get_id());
    }
    const std::vector<Started>& Requests() const { return *started_; }
    void Answer(size_t index, HttpResult result) { started_->at(index).answer = std::move(result); }

private:
    using Book = std::shared_ptr<std::vector<Started>>;

    class Call final : public HttpCall {
    public:
        Call(Book book, size_t index) : book_(std::move(book)), index_(index) {}
        bool Done() override { return (*book_)[index_].answer.has_value(); }
        HttpResult Take() override { return *(*book_)[index_].answer; }

    private:
        Book book_;
        size_t index_;
    };

    class Session final : public HttpSession {
    public:
        Session(Book book, int number, std::thread::id thread) : book_(std::move(book)), number_(number), thread_(thread) {}
        HttpResult Get(const std::string& url) override { return MadeAtOnce(url); }
        HttpResult Post(const std::string& url, const std::string&, const std::string&) override {
            return MadeAtOnce(url);
        }
        std::unique_ptr<HttpCall> Start(const HttpRequest& request) override {
            EXPECT_EQ(std::this_thread::get_id(), thread_) << request.url << " started on another thread";
            book_->push_back({number_, request, std::nullopt});
            return std::make_unique<Call>(book_, book_->size() - 1);
        }

    private:
        static HttpResult MadeAtOnce(const std::string& url) {
            ADD_FAILURE() << url << " made at once";
            return NoConnection();
        }
        Book book_;
        int number_;
        std::thread::id thread_;
    };

    Book started_ = std::make_shared<std::vector<Started>>();
    int sessions_ = 0;
};

// The game on that machine, through the layers the page puts under it, at
// the name panel with BOB of NL's 1200 points and the send box ticked.
struct NamePanel {
    ScratchDirectory scratch;
    PendingPlatform platform;
    replay::OnlineLayer online{platform, replay::OnlineLayer::Requests::Polled};
    replay::ReplayPlatform layer{online};
    TMainForm form{layer, DataDir()};
    Runner runner{layer, form};

    NamePanel() {
        online.SetScoreSource([this] { return form.Score; });
        runner.Start();
        form.Score = 1200;
        form.Edit2.Text = "BOB";
        form.Edit1.Text = "NL";
        form.GotoScreen(8);
        platform.AdvanceClock(5010);
        runner.TickIfDue();
        form.GameSendResultClick();
    }
    void Input(const Event& e) {
        platform.Push(e);
        runner.DispatchPending();
    }
    // Answers request `index` and lets the loop make its pass.
    void Answer(size_t index, HttpResult result) {
        platform.Answer(index, std::move(result));
        runner.DispatchPending();
    }
    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& s : platform.Requests()) urls.push_back(s.request.url);
        return urls;
    }
};

std::string SubmissionUrl(const std::string& p) {
    return ScoreSubmissionUrl(Base32TextEncode(SubmissionData("BOB", 1200, p, "NL")));
}

TEST(ScoresSending, TheNameEntryWaitsForTheAnswersThenGoesOnAsItDid) {
    struct Case {
        const char* what;
        HttpResult availability;
        std::optional<HttpResult> submission;  // set: a submission is expected, and answered so
        bool message;
    } cases[] = {
        {"taken", Reply(200, "OK|1|2|3|7|"), Reply(200, "OK\n"), false},
        {"a submission that fails is silent", Reply(200, "OK|1|2|3|7|"), NoConnection(), false},
        {"a reply that is not OK", Reply(200, "NO|1|2|3|7|"), std::nullopt, true},
        {"an HTTP error", Reply(503, "OK|1|2|3|7|"), std::nullopt, true},
        {"no connection", NoConnection(), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamePanel panel;
        TMainForm& f = panel.form;
        ASSERT_TRUE(f.GameEnterName);
        // The score lands in row 10: once it is there, Escape or Enter on
        // the panel would leave for the main menu.
        for (size_t row = 0; row < 9; ++row) f.HighScores[row].score = 5000;
        panel.Input(ev::KeyDown{vk::Return, {}});
        ASSERT_EQ(panel.Urls(), std::vector<std::string>{ScoreAvailabilityUrl()});
        EXPECT_EQ(f.HighScores[9].name, "BOB");
        // Meanwhile the game runs on at the panel, and ignores what would
        // leave, tick the send box or ask to exit.
        for (const Event& e : {Event(ev::KeyDown{vk::Return, {}}), Event(ev::KeyDown{vk::Escape, {}}),
                               Event(ev::MouseMove{210, 370}), Event(ev::MouseDown{1, 210, 370}),
                               Event(ev::Close{})}) {
            panel.Input(e);
            panel.platform.AdvanceClock(100);
            panel.runner.TickIfDue();
        }
        EXPECT_EQ(f.Screen, 8);
        EXPECT_TRUE(f.SendingScore());
        EXPECT_TRUE(f.GameSendResult);
        EXPECT_FALSE(f.GameMainExit);

        panel.Answer(0, c.availability);
        if (c.submission) {
            ASSERT_EQ(panel.Urls(), (std::vector<std::string>{ScoreAvailabilityUrl(), SubmissionUrl("7")}));
            // Both in one session, whose cookies the second shares.
            EXPECT_EQ(panel.platform.Requests()[1].session, panel.platform.Requests()[0].session);
            EXPECT_EQ(f.Screen, 8);
            panel.Answer(1, *c.submission);
        } else {
            EXPECT_EQ(panel.Urls().size(), 1u);
        }
        EXPECT_FALSE(f.SendingScore());
        EXPECT_EQ(panel.platform.TakeMessages(), c.message ? std::vector<std::string>{kNoServer} : std::vector<std::string>{});
        EXPECT_EQ(f.Screen, 6);
        EXPECT_EQ(f.HighScores[9].name, "BOB");
    }
    // A later exchange opens a session of its own.
    NamePanel panel;
    panel.form.SendScore();
    panel.form.SendScore();
    ASSERT_EQ(panel.platform.Requests().size(), 2u);
    EXPECT_NE(panel.platform.Requests()[1].session, panel.platform.Requests()[0].session);
}

TEST(OnlinePolled, ChallengeEndReportAndUploadWithoutAThread) {
    NamePanel panel;
    auto& [scratch, platform, online, layer, form, runner] = panel;
    std::vector<replay::UploadOutcome> reported;
    online.SetUploadReport([&](const replay::UploadOutcome& o) { reported.push_back(o); });
    const std::string origin = ScoreServiceOrigin();
    online.SetChallengeOrigin(origin);

    online.GameStarted();
    ASSERT_EQ(panel.Urls(), std::vector<std::string>{origin + protocol::kChallengePath});
    EXPECT_FALSE(online.NextEvent().has_value()) << "the game never waits for the challenge";
    platform.Answer(0, Reply(200, "OK|" + kChallenge + "\n"));
    const std::optional<Event> e = online.NextEvent();
    ASSERT_TRUE(e.has_value());
    ASSERT_TRUE(std::holds_alternative<ev::Challenge>(*e));
    EXPECT_EQ(std::get<ev::Challenge>(*e).Text(), kChallenge);
    EXPECT_FALSE(online.NextEvent().has_value()) << "one challenge a game";

    replay::ReplayFile file;
    file.end.endHash = 0x0123456789abcdefULL;
    online.GameEnded(file);
    ASSERT_EQ(platform.Requests().size(), 2u);
    const auto& report = platform.Requests()[1].request;
    EXPECT_EQ(report.method, HttpRequest::Method::Post);
    EXPECT_EQ(report.url, origin + protocol::kGameEndPath + "?c=" + kChallenge + "&hash=0123456789abcdef");
    platform.Answer(1, Reply(200, "OK\n"));

    const std::string replay("\0replay\xff", 8);
    online.SetLastReplay(replay, 1200);
    panel.Input(ev::KeyDown{vk::Return, {}});
    panel.Answer(2, Reply(200, "OK|kelpmoor-scores|1|600|T0k3n|", {{"Kelpmoor-Replays", "1"}}));
    ASSERT_EQ(platform.Requests().size(), 4u);
    EXPECT_EQ(platform.Requests()[3].request.url, SubmissionUrl("T0k3n"));
    EXPECT_EQ(form.Screen, 8);

    // The upload follows the submission's answer, in its session, and the
    // game goes on without waiting for it.
    panel.Answer(3, Reply(200, "OK\n"));
    EXPECT_EQ(form.Screen, 6);
    ASSERT_EQ(platform.Requests().size(), 5u);
    const PendingPlatform::Started& upload = platform.Requests()[4];
    EXPECT_EQ(upload.session, platform.Requests()[3].session);
    EXPECT_EQ(upload.request.method, HttpRequest::Method::Post);
    EXPECT_EQ(upload.request.url, origin + protocol::kReplayUploadPath + "?p=T0k3n&c=" + kChallenge);
    EXPECT_EQ(upload.request.contentType, protocol::kReplayMediaType);
    EXPECT_TRUE(upload.request.body == replay);
    EXPECT_FALSE(online.LastUpload().has_value());

    panel.Answer(4, Reply(202, "OK|queued|3\n"));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].Sent());
    EXPECT_EQ(reported[0].status, 202);
    ASSERT_TRUE(online.LastUpload().has_value());
    EXPECT_TRUE(online.LastUpload()->Sent());
    EXPECT_TRUE(platform.TakeMessages().empty());
}

}  // namespace
}  // namespace kp::test
