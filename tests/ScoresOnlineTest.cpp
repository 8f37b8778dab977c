// The online score service, spoken to over real HTTP by a small server on
// loopback that this test runs: the two requests, the fifth-field rule, and
// that every failure ends in the one message without freezing the game.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/CurlHttp.h"
#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"
#include "tests/SimHarness.h"

namespace kp {
namespace {

using Clock = std::chrono::steady_clock;

int ListeningSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never anything but loopback
    address.sin_port = 0;                              // any free port
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback HTTP server answering each connection with the next scripted
// answer; it records the request target and Host header of each.
class LoopbackServer {
public:
    struct Answer {
        int status = 200;  // 0: read the request and never answer
        std::string body;
    };
    struct Request {
        std::string target, host;
    };

    explicit LoopbackServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
        fd_ = ListeningSocket(port_);
        listen(fd_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }
    std::vector<Request> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 20) > 0;
    }

    std::string ReadHead(int fd) {
        std::string head;
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (!stop_ && Clock::now() < deadline && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            if (!Readable(fd)) continue;
            char buf[1024];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        return head;
    }

    void Serve() {
        std::vector<int> held;
        size_t next = 0;
        while (!stop_) {
            if (!Readable(fd_)) continue;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            const std::string head = ReadHead(c);
            Request r;
            const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
            if (sp1 != std::string::npos && sp2 != std::string::npos) r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
            if (const size_t h = head.find("\r\nHost: "); h != std::string::npos)
                r.host = head.substr(h + 8, head.find("\r\n", h + 8) - h - 8);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
            }
            const Answer a = next < answers_.size() ? answers_[next++] : Answer{404, ""};
            if (a.status == 0) {
                held.push_back(c);  // answers never, until the test ends
                continue;
            }
            const std::string response = "HTTP/1.1 " + std::to_string(a.status) +
                                         (a.status == 200 ? " OK" : " Error") +
                                         "\r\nContent-Type: text/html\r\nContent-Length: " +
                                         std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
            send(c, response.data(), response.size(), MSG_NOSIGNAL);
            close(c);
        }
        for (int c : held) close(c);
    }

    std::vector<Answer> answers_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// The headless game, but its requests go out for real, to the service's own
// address, connected to the loopback port instead.
class LoopbackPlatform : public HeadlessPlatform {
public:
    explicit LoopbackPlatform(int port) {
        options_.connectTo = ScoreServiceHost() + ":80:127.0.0.1:" + std::to_string(port);
        options_.connectTimeoutMs = 1000;
        options_.totalTimeoutMs = 400;
    }
    HttpResult HttpGet(const std::string& url) override { return CurlHttpGet(url, options_); }

private:
    HttpOptions options_;
};

const std::string kAvailabilityTarget = "/cgi/version.pl?version&prg=KelpmoorRaid";
const std::string kSubmissionTarget = "/cgi/version.pl?hs&prg=KelpmoorRaid&inf=";
const std::string kNoServer = "Can't connect to server!";

// The submission data for BOB, 1200 and NL with the given p, before encoding.
std::string BobData(const std::string& p) {
    std::string data = "type=0|name=BOB|score=1200|key=" + std::string(1, ScoreServiceKey()) + "|p=" + p + "|add=NL|z=";
    while (data.size() % 5) data += '0';
    return data;
}

struct Exchange {
    const char* what;
    std::vector<LoopbackServer::Answer> answers;
    std::optional<std::string> p;  // set: a submission carrying this p is sent
    bool message;
};

TEST(ScoresOnline, ExchangeWithALoopbackServer) {
    const Exchange cases[] = {
        {"a good reply", {{200, "OK|1|2|3|7|8"}, {200, "thanks"}}, "7", false},
        {"a reply of just OK", {{200, "OK"}, {200, ""}}, "", false},
        {"a fifth field without a separator after it", {{200, "OK|1|2|3|7"}, {200, ""}}, "", false},
        {"a reply that is not OK", {{200, "NO|1|2|3|7|"}}, std::nullopt, true},
        {"lower case is not OK", {{200, "ok|1|2|3|7|"}}, std::nullopt, true},
        {"an HTTP error, whatever its body", {{500, "OK|1|2|3|7|"}}, std::nullopt, true},
        {"a submission that fails is silent", {{200, "OK|1|2|3|7|"}, {503, ""}}, "7", false},
        {"a submission that never answers is silent", {{200, "OK|1|2|3|7|"}, {0, ""}}, "7", false},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.answers);
        LoopbackPlatform platform(server.Port());
        TMainForm form(platform, test::DataDir());
        form.Edit2.Text = "BOB";
        form.Edit1.Text = "NL";
        form.Score = 1200;
        form.SendScore();

        const std::vector<LoopbackServer::Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.p ? 2u : 1u);
        EXPECT_EQ(requests[0].target, kAvailabilityTarget);
        for (const auto& r : requests) EXPECT_EQ(r.host, ScoreServiceHost());
        if (c.p) {
            const std::string inf = Base32TextEncode(BobData(*c.p));
            EXPECT_EQ(requests[1].target, kSubmissionTarget + inf);
            EXPECT_EQ(Base32TextDecode(requests[1].target.substr(kSubmissionTarget.size())), BobData(*c.p));
        }
        EXPECT_EQ(platform.TakeMessages(), c.message ? std::vector<std::string>{kNoServer} : std::vector<std::string>{});
    }
}

TEST(ScoresOnline, UnreachableOrSilentServerShowsTheMessageSoon) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "a server that never answers" : "a refused connection");
        std::optional<LoopbackServer> server;
        int port = 0;
        if (silent) {
            server.emplace(std::vector<LoopbackServer::Answer>{{0, ""}});
            port = server->Port();
        } else {
            close(ListeningSocket(port));  // a port nobody listens on
        }
        LoopbackPlatform platform(port);
        TMainForm form(platform, test::DataDir());
        form.Edit2.Text = "BOB";
        form.Score = 1200;
        const auto start = Clock::now();
        form.SendScore();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(platform.TakeMessages(), std::vector<std::string>{kNoServer});
        EXPECT_LT(took, 3000);
        if (silent) {
            EXPECT_GE(took, 350);  // it was the time-out that ended the wait
            EXPECT_EQ(server->Requests().size(), 1u);
        }
    }
}

TEST(ScoresOnline, SubmissionDataExample) {
    // 46 characters, four "0" to 50, 80 symbols.
    const std::string data = SubmissionData("BOB", 1200, "7", "NL");
    EXPECT_EQ(data, "type=0|name=BOB|score=1200|key=" + std::string(1, ScoreServiceKey()) + "|p=7|add=NL|z=0000");
    EXPECT_EQ(Base32TextEncode(data).size(), 80u);
    EXPECT_EQ(SubmissionData("BOB", 1200, "7", ""), "type=0|name=BOB|score=1200|key=" +
                                                        std::string(1, ScoreServiceKey()) + "|p=7|add=|z=0");
}

TEST(ScoresOnline, FifthFieldRule) {
    struct Case { const char* reply; const char* p; } cases[] = {
        {"OK|1|2|3|77|x", "77"},
        {"OK|1|2|3|77|", "77"},
        {"OK|1|2|3|77", ""},   // the last field is taken only with a separator after it
        {"OK", ""},
        {"OK|1|2", ""},
        {"OK||||", ""},
        {"OK|a||b|c|d|e", "c"},
        {"OK 1.0|||||", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyFifthField(c.reply), c.p) << c.reply;
}

TEST(ScoresOnline, ConfirmingWithSendTicked) {
    struct Case {
        const char* http;
        bool submitted;
        bool message;
    } cases[] = {
        {"http reply OK|a|b|c|7|", true, false},
        {"http fail", false, true},
        {"http hang", false, true},
        {"http reply Service down", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.http);
        test::SimRun run;
        run.sim().EnsureStarted();
        TMainForm& f = run.form();
        f.Score = 1200;
        f.Edit1.Text = "NL";
        f.Edit2.Text = "BOB";
        f.GotoScreen(8);
        run.Run(std::string("wait 5000\ntick 1\n") + c.http + "\nhttp reply OK");
        f.GameSendResultClick();
        run.sim().Host().TakeRequests();
        f.CommitNameEntry();
        std::vector<std::string> expected = {"http://" + ScoreServiceHost() + kAvailabilityTarget};
        if (c.submitted) expected.push_back("http://" + ScoreServiceHost() + kSubmissionTarget + Base32TextEncode(BobData("7")));
        EXPECT_EQ(run.sim().Host().TakeRequests(), expected);
        EXPECT_EQ(run.sim().Host().TakeMessages(),
                  c.message ? std::vector<std::string>{kNoServer} : std::vector<std::string>{});
        // Whatever the network did, the score is kept and the table shown.
        EXPECT_EQ(f.HighScores[4].name, "BOB");
        EXPECT_EQ(f.Screen, 6);
    }
}

TEST(ScoresOnline, WebLinks) {
    test::SimRun run;
    run.sim().EnsureStarted();
    run.form().GoWeb(ScoreTableUrl());
    EXPECT_EQ(run.sim().Host().TakeOpened(),
              std::vector<std::string>{"http://" + ScoreServiceHost() + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0"});
}

// The host given for one run (--score-host) goes into every address the game
// makes, and the requests really reach that host and port.
TEST(ScoresOnline, HostSetForThisRunIsUsedEverywhere) {
    LoopbackServer server({{200, "OK|1|2|3|7|"}, {200, ""}});
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    struct Restore {
        ~Restore() { SetScoreServiceHost(""); }
    } restore;
    SetScoreServiceHost(host);
    EXPECT_EQ(ScoreServiceHost(), host);
    EXPECT_EQ(ScoreAvailabilityUrl(), "http://" + host + kAvailabilityTarget);
    EXPECT_EQ(ScoreTableUrl(), "http://" + host + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0");

    class DirectPlatform : public HeadlessPlatform {
    public:
        HttpResult HttpGet(const std::string& url) override {
            HttpOptions options;
            options.connectTimeoutMs = 1000;
            options.totalTimeoutMs = 1000;
            return CurlHttpGet(url, options);
        }
    } platform;
    TMainForm form(platform, test::DataDir());
    form.Edit2.Text = "BOB";
    form.Edit1.Text = "NL";
    form.Score = 1200;
    form.SendScore();
    const std::vector<LoopbackServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, kAvailabilityTarget);
    EXPECT_EQ(requests[1].target, kSubmissionTarget + Base32TextEncode(BobData("7")));
    for (const auto& r : requests) EXPECT_EQ(r.host, host);
    EXPECT_EQ(platform.TakeMessages(), std::vector<std::string>{});

    SetScoreServiceHost("");
    EXPECT_EQ(ScoreServiceHost(), KP_TEST_SCORE_HOST);
}

}  // namespace
}  // namespace kp
