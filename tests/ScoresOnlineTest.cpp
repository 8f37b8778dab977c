// The online score service, spoken to over real HTTP by a small server on
// loopback that this test runs: the two requests, the fifth-field rule, and
// that every failure ends in the one message without freezing the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "platform/CurlHttp.h"
#include "replay/ReplayUpload.h"
#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"
#include "tests/LoopbackServer.h"
#include "tests/SimHarness.h"

namespace kp {
namespace {

using test::Clock;
using test::ListeningSocket;
using test::LoopbackPlatform;
using test::LoopbackServer;

// The query every exchange sends first; request targets are compared to it exactly, so a change to
// its path or parameters must be made here too.
const std::string kAvailabilityTarget = "/cgi/version.pl?version&prg=KelpmoorRaid";
// The encoded submission data is appended right after "inf=", so a submission target is this
// prefix plus Base32TextEncode of the data, and cutting this prefix off gives back the encoded
// part alone.
const std::string kSubmissionTarget = "/cgi/version.pl?hs&prg=KelpmoorRaid&inf=";
// The one message the game shows when the availability check fails in any way; a failed submission
// shows nothing.
const std::string kNoServer = "Can't connect to server!";

// The submission data for BOB, 1200 and NL with the given p, before encoding.
std::string BobData(const std::string& p) {
    // Fields follow the order SubmissionData uses, with the key as one character; "z=" comes last
    // so the '0' padding lands in its value, e.g. 46 characters grow to 50, a multiple of five.
    std::string data = "type=0|name=BOB|score=1200|key=" + std::string(1, ScoreServiceKey()) + "|p=" + p + "|add=NL|z=";
    while (data.size() % 5) data += '0';
    return data;
}

// One scripted exchange: the answers the loopback server gives, in order, and what the game must
// then send and show.
struct Exchange {
    const char* what;
    std::vector<LoopbackServer::Answer> answers;
    std::optional<std::string> p;  // set: a submission carrying this p is sent
    // Whether kNoServer must be shown; in these cases only a failed availability check sets it.
    bool message;
};

// Each case runs one SendScore against a fresh server: an availability GET, then a submission GET
// carrying the reply's fifth field only when the reply has a good status and starts with "OK" in
// capitals.
TEST(ScoresOnline, ExchangeWithALoopbackServer) {
    // A status of 0 makes the server never answer, so those cases end by the client's time-out; a
    // reply of just "OK" or a trailing field without '|' still submits, with an empty p.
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
        // A new server for each case, so Requests() holds only this case's traffic.
        LoopbackServer server(c.answers);
        LoopbackPlatform platform(server.Port());
        TMainForm form(platform, test::DataDir());
        form.Edit2.Text = "BOB";
        form.Edit1.Text = "NL";
        form.Score = 1200;
        // SendScore finishes the whole exchange before it returns, which is why the server's
        // requests can be read on the next line.
        form.SendScore();

        const std::vector<LoopbackServer::Request> requests = server.Requests();
        // Exactly one request when no submission is due proves the game stopped after a failed
        // check instead of sending anyway.
        ASSERT_EQ(requests.size(), c.p ? 2u : 1u);
        EXPECT_EQ(requests[0].target, kAvailabilityTarget);
        // Both requests name the score host in Host although they reach a loopback port.
        for (const auto& r : requests) EXPECT_EQ(r.host, ScoreServiceHost());
        if (c.p) {
            const std::string inf = Base32TextEncode(BobData(*c.p));
            EXPECT_EQ(requests[1].target, kSubmissionTarget + inf);
            // Decoding what was sent must give back the plain data, checking the encoding apart
            // from the prefix.
            EXPECT_EQ(Base32TextDecode(requests[1].target.substr(kSubmissionTarget.size())), BobData(*c.p));
        }
        // An empty vector is expected when no message is due, so any extra message fails the case.
        EXPECT_EQ(platform.TakeMessages(), c.message ? std::vector<std::string>{kNoServer} : std::vector<std::string>{});
    }
}

// The availability reply sets a cookie; only that exchange's submission sends it back, and the
// second SendScore sends none, so each exchange starts with no cookies.
TEST(ScoresOnline, ACookieTheAvailabilityReplySetsGoesWithTheSubmissionOnly) {
    // The third field of an answer is raw header lines added to that reply.
    LoopbackServer server({{200, "OK|1|2|3|7|", "Set-Cookie: kpsession=abc123; Path=/\r\n"},
                           {200, "thanks"},
                           {200, "OK|1|2|3|8|"},
                           {200, "thanks"}});
    LoopbackPlatform platform(server.Port());
    TMainForm form(platform, test::DataDir());
    form.Edit2.Text = "BOB";
    form.Score = 1200;
    form.SendScore();
    form.SendScore();  // a later exchange starts without the earlier one's cookies
    const std::vector<LoopbackServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].cookie, "");
    EXPECT_EQ(requests[1].cookie, "kpsession=abc123");
    EXPECT_EQ(requests[2].cookie, "");
    EXPECT_EQ(requests[3].cookie, "");
    // rfind at position 0 is a prefix test: the second request must be the submission.
    EXPECT_EQ(requests[1].target.rfind(kSubmissionTarget, 0), 0u);
    EXPECT_TRUE(platform.TakeMessages().empty());
}

// The score host is trusted with its own replies and nothing more. A
// redirect to any other host or port (which would have the game fetch an
// address a spoofed host names and send that reply's field back) fails, and
// so does a reply larger than any the service sends.
TEST(ScoresOnline, RedirectsStayOnTheScoreHostAndRepliesAreCapped) {
    const std::string host = ScoreServiceHost();
    const std::string ok = "OK|1|2|3|7|";
    // A redirect is an empty body plus a Location header line with the given target.
    auto redirect = [](int status, const std::string& to) { return LoopbackServer::Answer{status, "", "Location: " + to + "\r\n"}; };
    struct Case {
        const char* what;
        std::vector<LoopbackServer::Answer> answers;
        bool ok;
        // How many requests the server gets; 1 for a refused redirect shows the client stopped
        // before following it.
        size_t requests;
    } cases[] = {
        {"a relative redirect", {redirect(302, "/cgi/version.pl?moved"), {200, ok}}, true, 2},
        {"an absolute one to the same host and port", {redirect(301, "http://" + host + ":80/moved"), {200, ok}}, true, 2},
        {"three in a row", {redirect(302, "/a"), redirect(307, "/b"), redirect(308, "/c"), {200, ok}}, true, 4},
        {"a fourth is too many", {redirect(302, "/a"), redirect(302, "/b"), redirect(302, "/c"), redirect(302, "/d")}, false, 4},
        {"another host, though it is this same server", {redirect(302, "http://127.0.0.1:{port}/x"), {200, ok}}, false, 1},
        {"another port on the same host", {redirect(303, "http://" + host + ":{port}/x"), {200, ok}}, false, 1},
        {"another scheme", {redirect(301, "https://" + host + "/x"), {200, ok}}, false, 1},
        {"a redirect without a location", {{302, ""}}, false, 1},
        {"a body as long as the cap", {{200, ok + std::string(kMaxHttpReplyBody - ok.size(), 'x')}}, true, 1},
        {"a declared body over the cap", {{200, ok + std::string(kMaxHttpReplyBody, 'x')}}, false, 1},
        {"an undeclared body over the cap", {{200, ok + std::string(64 * 1024, 'x'), "", false}}, false, 1},
        {"a head over the cap", {{200, ok, "X-Filler: " + std::string(kMaxHttpReplyHead, 'x') + "\r\n"}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.answers);
        HttpOptions options;
        // Requests to the score host on port 80 are sent to the loopback server instead, so the
        // address and Host header keep the score host's name.
        options.connectTo = host + ":80:127.0.0.1:" + std::to_string(server.Port());
        options.connectTimeoutMs = 1000;
        options.totalTimeoutMs = 2000;
        const HttpResult result = CurlHttpSession(options).Get("http://" + host + kAvailabilityTarget);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        // A failed request must return no body at all; for success only the prefix is compared
        // because the capped cases add filler.
        EXPECT_EQ(result.body.substr(0, ok.size()), c.ok ? ok : "");
        EXPECT_EQ(server.Requests().size(), c.requests);
    }
}

// A reply tells its status and the headers of the reply that ended the
// request; a POST goes to the one address it names and follows no redirect.
TEST(ScoresOnline, RepliesTellTheirStatusAndHeadersAndPostsFollowNoRedirect) {
    const std::string host = ScoreServiceHost();
    const std::string url = "http://" + host + "/api/x";
    struct Case {
        const char* what;
        bool post;
        std::vector<LoopbackServer::Answer> answers;
        bool ok;
        int status;
        const char* header;  // X-Mark's value
        size_t requests;
    } cases[] = {
        {"a GET", false, {{200, "OK", "X-Mark:  one \r\n"}}, true, 200, "one", 1},
        {"a GET redirected", false, {{302, "", "X-Mark: first\r\nLocation: /b\r\n"}, {200, "OK", "x-mark: second\r\n"}},
         true, 200, "second", 2},
        {"a GET refused", false, {{403, "no", "X-Mark: why\r\n"}}, false, 403, "why", 1},
        {"a POST queued", true, {{202, "OK|queued|1\n", "X-Mark: 1\r\n"}}, true, 202, "1", 1},
        {"a POST refused", true, {{413, "too large"}}, false, 413, "", 1},
        {"a POST redirected", true, {{307, "", "Location: /b\r\n"}, {202, "OK"}}, false, 307, "", 1},
    };
    // The body holds a NUL and a 0xFF byte and is built with an explicit length of 8, so the
    // server must receive it byte for byte, NUL included.
    const std::string body("\0binary\xff", 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.answers);
        HttpOptions options;
        options.connectTo = host + ":80:127.0.0.1:" + std::to_string(server.Port());
        options.totalTimeoutMs = 2000;
        CurlHttpSession session(options);
        const HttpResult result = c.post ? session.Post(url, body, "application/x-test") : session.Get(url);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.Header("X-MARK"), c.header);
        // The body is empty exactly when the request failed, so a refused reply's text such as
        // "no" is never returned.
        EXPECT_EQ(result.body.empty(), !c.ok);
        const std::vector<LoopbackServer::Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].method, c.post ? "POST" : "GET");
        if (c.post) {
            EXPECT_EQ(requests[0].body, body);
            EXPECT_EQ(requests[0].contentType, "application/x-test");
            // The POST head must carry no Expect line.
            EXPECT_EQ(requests[0].head.find("Expect:"), std::string::npos);
        }
    }
    // After a POST the session's GETs are the GETs they were.
    LoopbackServer server({{200, "OK"}, {202, "OK"}, {200, "OK"}});
    HttpOptions options;
    options.connectTo = host + ":80:127.0.0.1:" + std::to_string(server.Port());
    CurlHttpSession session(options);
    EXPECT_TRUE(session.Get(url).ok);
    EXPECT_TRUE(session.Post(url, body, "application/x-test").ok);
    EXPECT_TRUE(session.Get(url).ok);
    const std::vector<LoopbackServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].head, requests[0].head);
}

// Redirects share the request's one time-out instead of each having its own.
TEST(ScoresOnline, RedirectsShareOneTimeOut) {
    // Two redirects answered at once, then a reply that never comes; the whole request has 400 ms.
    LoopbackServer server({{302, "", "Location: /a\r\n"}, {302, "", "Location: /b\r\n"}, {0, ""}});
    HttpOptions options;
    options.connectTo = ScoreServiceHost() + ":80:127.0.0.1:" + std::to_string(server.Port());
    options.totalTimeoutMs = 400;
    const auto start = Clock::now();
    const HttpResult result = CurlHttpSession(options).Get("http://" + ScoreServiceHost() + kAvailabilityTarget);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(server.Requests().size(), 3u);
    // At least 350 ms shows the time-out ended the wait; under 1000 ms shows no further full wait
    // was added after the redirects.
    EXPECT_GE(took, 350);
    EXPECT_LT(took, 1000);
}

// Both a refused connection and a silent server must end in the one message within three seconds.
TEST(ScoresOnline, UnreachableOrSilentServerShowsTheMessageSoon) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "a server that never answers" : "a refused connection");
        std::optional<LoopbackServer> server;
        int port = 0;
        if (silent) {
            server.emplace(std::vector<LoopbackServer::Answer>{{0, ""}});
            port = server->Port();
        } else {
            // ListeningSocket opens a listening socket and stores its port in port; closing it at
            // once leaves that port with no listener, so the connection is refused.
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
        // The bound on how long a failing check may hold the game.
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
    // 46 characters plus four '0' give 50.
    EXPECT_EQ(data, "type=0|name=BOB|score=1200|key=" + std::string(1, ScoreServiceKey()) + "|p=7|add=NL|z=0000");
    // At eight symbols for each five characters, the 50 characters give 80.
    EXPECT_EQ(Base32TextEncode(data).size(), 80u);
    // An empty country still writes "add=", and the 44 characters need one '0' to reach 45.
    EXPECT_EQ(SubmissionData("BOB", 1200, "7", ""), "type=0|name=BOB|score=1200|key=" +
                                                        std::string(1, ScoreServiceKey()) + "|p=7|add=|z=0");
}

// The p value is the text between the fourth and fifth '|', counting "OK" as the first field; it
// is empty when there is no fifth '|', e.g. "OK|a||b|c|d|e" gives "c" and "OK|1|2|3|77" gives "".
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

// Confirming with the send box ticked: the script's http lines give, in order, the answers to the
// game's next requests, the last one for a submission if one is made.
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
        // Drops any requests made before confirming, so only those of CommitNameEntry are
        // compared.
        run.sim().Host().TakeRequests();
        f.CommitNameEntry();
        std::vector<std::string> expected = {ScoreServiceOrigin() + kAvailabilityTarget};
        if (c.submitted) expected.push_back(ScoreServiceOrigin() + kSubmissionTarget + Base32TextEncode(BobData("7")));
        EXPECT_EQ(run.sim().Host().TakeRequests(), expected);
        EXPECT_EQ(run.sim().Host().TakeMessages(),
                  c.message ? std::vector<std::string>{kNoServer} : std::vector<std::string>{});
        // Whatever the network did, the score is kept and the table shown.
        EXPECT_EQ(f.HighScores[4].name, "BOB");
        // Screen 6 is reached even when the check failed or hung.
        EXPECT_EQ(f.Screen, 6);
    }
}

TEST(ScoresOnline, WebLinks) {
    test::SimRun run;
    run.sim().EnsureStarted();
    // GoWeb hands the table address to the host to open; no request is made, and TakeOpened lists
    // what was opened.
    run.form().GoWeb(ScoreTableUrl());
    EXPECT_EQ(run.sim().Host().TakeOpened(),
              std::vector<std::string>{ScoreServiceOrigin() + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0"});
}

// The host given for one run (--score-host) goes into every address the game
// makes, and the requests really reach that host and port.
TEST(ScoresOnline, HostSetForThisRunIsUsedEverywhere) {
    LoopbackServer server({{200, "OK|1|2|3|7|"}, {200, ""}});
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // Resets the host when the test leaves, even on an early ASSERT return, so later tests see the
    // build's default.
    struct Restore {
        ~Restore() { SetScoreServiceHost(""); }
    } restore;
    SetScoreServiceHost(host);
    EXPECT_EQ(ScoreServiceHost(), host);
    EXPECT_EQ(ScoreAvailabilityUrl(), "http://" + host + kAvailabilityTarget);
    EXPECT_EQ(ScoreTableUrl(), "http://" + host + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0");

    // A session with no connectTo, so the requests go straight to whatever the addresses name,
    // here the loopback server set as the host.
    class DirectPlatform : public HeadlessPlatform {
    public:
        std::unique_ptr<HttpSession> OpenHttpSession() override {
            HttpOptions options;
            options.connectTimeoutMs = 1000;
            options.totalTimeoutMs = 1000;
            return std::make_unique<CurlHttpSession>(options);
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
    // Host carries the port too, exactly as it was set.
    for (const auto& r : requests) EXPECT_EQ(r.host, host);
    EXPECT_EQ(platform.TakeMessages(), std::vector<std::string>{});

    SetScoreServiceHost("");
    // Setting an empty host brings back the build's default.
    EXPECT_EQ(ScoreServiceHost(), KP_TEST_SCORE_HOST);
}

// A host given without a scheme, or with http://, gets the very requests
// every earlier game sent, to the byte: services and proxies that know those
// see nothing new.
TEST(ScoresOnline, PlainHttpRequestsAreTheOnesEveryEarlierGameSent) {
    struct Restore {
        ~Restore() { SetScoreServiceHost(""); }
    } restore;
    for (const char* scheme : {"", "http://", "HTTP://"}) {
        SCOPED_TRACE(scheme);
        LoopbackServer server({{200, "OK|1|2|3|7|"}, {200, ""}});
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        SetScoreServiceHost(scheme + host);
        class DirectPlatform : public HeadlessPlatform {
        public:
            std::unique_ptr<HttpSession> OpenHttpSession() override { return std::make_unique<CurlHttpSession>(); }
        } platform;
        TMainForm form(platform, test::DataDir());
        form.Edit2.Text = "BOB";
        form.Edit1.Text = "NL";
        form.Score = 1200;
        form.SendScore();
        const std::vector<LoopbackServer::Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // The whole head is compared: request line, Host, a fixed User-Agent, Accept and
        // Content-Type, and nothing else, so no cookie or added header may appear.
        const std::string rest = " HTTP/1.1\r\nHost: " + host +
                                 "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                 "Accept: text/html, */*\r\nContent-Type: text/html\r\n\r\n";
        EXPECT_EQ(requests[0].head, "GET " + kAvailabilityTarget + rest);
        EXPECT_EQ(requests[1].head, "GET " + kSubmissionTarget + Base32TextEncode(BobData("7")) + rest);
    }
}

// What --score-host (and the build's KP_SCORE_HOST) may be, and the origin
// every request then starts with. Without a scheme the game speaks plain
// HTTP to the host exactly as written, as it always has.
TEST(ScoresOnline, ScoreHostValues) {
    // From the accepted cases: the scheme is lower-cased while the host keeps its case, one
    // trailing '/' is dropped, an IPv6 address needs brackets, and the port must be a nonzero
    // number right after ':'.
    struct Case {
        const char* given;
        const char* origin;  // nullptr: refused
        const char* why = "";  // part of the reason, when refused
    } cases[] = {
        {"scores.example.org", "http://scores.example.org"},
        {"scores.example.org:8080", "http://scores.example.org:8080"},
        {"127.0.0.1:80", "http://127.0.0.1:80"},
        {"[::1]:9000", "http://[::1]:9000"},
        {"[::1]", "http://[::1]"},
        {"http://scores.example.org", "http://scores.example.org"},
        {"http://scores.example.org:8080", "http://scores.example.org:8080"},
        {"https://scores.example.org", "https://scores.example.org"},
        {"https://scores.example.org:8443", "https://scores.example.org:8443"},
        {"https://[2001:db8::7]:8443", "https://[2001:db8::7]:8443"},
        {"HTTPS://Scores.Example.org", "https://Scores.Example.org"},
        {"https://scores.example.org/", "https://scores.example.org"},
        {"https://scores.example.org:8443/", "https://scores.example.org:8443"},
        // Other schemes, and what is not a host.
        {"ftp://scores.example.org", nullptr, "scheme \"ftp\""},
        {"wss://scores.example.org", nullptr, "http:// or https://"},
        {"://scores.example.org", nullptr, "no scheme"},
        {"https:/scores.example.org", nullptr, "only a host name and a port"},
        {"https//scores.example.org", nullptr, "only a host name and a port"},
        {"https://", nullptr, "no host name"},
        {"https:///", nullptr, "no host name"},
        {"https://scores.example.org/cgi", nullptr, "only a host name and a port"},
        {"https://scores.example.org//", nullptr, "only a host name and a port"},
        {"https://user@scores.example.org", nullptr, "only a host name and a port"},
        {"https://scores.example.org?x", nullptr, "only a host name and a port"},
        {"https://scores.example.org:0", nullptr, "port"},
        {"https://scores.example.org:443x", nullptr, "port"},
        {"https://scores.example.org:", nullptr, "no port"},
        {"https://::1", nullptr, "brackets"},
        {"https://[::1", nullptr, "unclosed"},
        {"https://[::1]8443", nullptr, "not :PORT"},
        {"scores.example.org/", nullptr, "only a host name and a port"},
        {"", nullptr, "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string why;
        // A refused value returns nothing and puts the reason in why; only a fragment of that
        // reason is checked, so its wording may change around it.
        const std::optional<ScoreHost> host = ParseScoreHost(c.given, why);
        if (!c.origin) {
            EXPECT_FALSE(host.has_value());
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(host.has_value()) << why;
        EXPECT_EQ(host->Origin(), c.origin);
    }
}

// Every address the game makes for the service follows the host's scheme:
// the two requests of a score, the replay's upload and the table page; the
// maker's home page does not. A refused host is never taken.
TEST(ScoresOnline, EveryAddressFollowsTheScoreHostsScheme) {
    struct Restore {
        ~Restore() { SetScoreServiceHost(""); }
    } restore;
    // Plain HTTP, HTTPS and a bracketed IPv6 host with a port all carry through unchanged.
    for (const std::string origin : {"http://h.example", "https://h.example", "https://[::1]:8443"}) {
        SCOPED_TRACE(origin);
        SetScoreServiceHost(origin);
        EXPECT_EQ(ScoreServiceOrigin(), origin);
        EXPECT_EQ(ScoreAvailabilityUrl(), origin + kAvailabilityTarget);
        EXPECT_EQ(ScoreSubmissionUrl("ABC"), origin + kSubmissionTarget + "ABC");
        EXPECT_EQ(ScoreTableUrl(), origin + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0");
        // The replay upload address is built from the availability address, so it follows the same
        // origin; the '/' in its argument is escaped as %2F.
        EXPECT_EQ(replay::ReplayUploadUrl(ScoreAvailabilityUrl(), "t/1"), origin + "/api/replays?p=t%2F1");
        // The home page stays the build's own, whatever the score host.
        EXPECT_EQ(HomePageUrl(), KP_TEST_HOME_PAGE);
    }
    SetScoreServiceHost("https://kept.example");
    // A refused host throws std::invalid_argument and leaves the host set before it in place.
    EXPECT_THROW(SetScoreServiceHost("gopher://h.example"), std::invalid_argument);
    EXPECT_EQ(ScoreServiceOrigin(), "https://kept.example");
}

}  // namespace
}  // namespace kp
