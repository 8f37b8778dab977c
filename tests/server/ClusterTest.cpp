// Two real kelpmoor-scores processes on one PostgreSQL database with one
// secret: a token from either is taken once, by either. Run by
// postgres_test.sh, which starts them and names them in KP_TEST_SCORE_SERVERS
// ("PORT1 PORT2"); skipped without it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>
#include <sstream>

#include "replay/ServiceProtocol.h"
#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"

namespace kp::scores {
namespace {

// Fixture over two already-running score servers. SetUp reads their ports, and every helper opens
// a fresh httplib client to one of them, picked by index 0 or 1 into ports_.
class Cluster : public ::testing::Test {
protected:
    void SetUp() override {
        const char* servers = std::getenv("KP_TEST_SCORE_SERVERS");
        // The servers are started outside this process, so without the variable there is nothing
        // to talk to and the whole fixture is skipped rather than failed.
        if (!servers || !*servers) GTEST_SKIP() << "KP_TEST_SCORE_SERVERS is not set (postgres_test.sh sets it)";
        std::istringstream in(servers);
        // Ports are read whitespace-separated; for example "8081 8082" gives ports_ {8081, 8082},
        // and anything but exactly two values fails the assertion below.
        int port = 0;
        while (in >> port) ports_.push_back(port);
        ASSERT_EQ(ports_.size(), 2u) << servers;
    }

    httplib::Result Get(int server, const std::string& target) {
        httplib::Client client("127.0.0.1", ports_[static_cast<size_t>(server)]);
        // The target is sent exactly as built, so the Base32 inf text reaches the server without
        // httplib escaping it.
        client.set_url_encode(false);
        client.set_read_timeout(10);
        return client.Get(target.c_str());
    }
    int Status(int server, const std::string& target) {
        const auto res = Get(server, target);
        // -1 stands for no response at all (refused or timed out), which no HTTP status can be
        // confused with.
        return res ? res->status : -1;
    }
    std::string Token(int server) {
        const auto res = Get(server, "/cgi/version.pl?version&prg=KelpmoorRaid");
        EXPECT_TRUE(res && res->status == 200);
        // The token is the fifth field of the version reply. An empty string is returned on
        // failure, so the submission that uses it is refused and the test reports that.
        return res ? ReplyFifthField(res->body) : "";
    }
    static std::string Submit(std::string_view name, int32_t score, const std::string& p) {
        // Country is fixed at "NL"; the score and token go into the game's own submission data
        // before it is Base32-encoded.
        return "/cgi/version.pl?hs&prg=KelpmoorRaid&inf=" + Base32TextEncode(SubmissionData(name, score, p, "NL"));
    }
    size_t Rows(int server, std::string_view name) {
        const auto res = Get(server, "/api/scores?all=1");
        EXPECT_TRUE(res && res->status == 200);
        size_t count = 0;
        // The closing quote in the needle means "RACE1" does not also count a row named "RACE10".
        const std::string needle = "\"name\":\"" + std::string(name) + "\"";
        for (size_t at = res ? res->body.find(needle) : std::string::npos; at != std::string::npos;
             at = res->body.find(needle, at + 1))
            ++count;
        return count;
    }

    std::vector<int> ports_;
};

TEST_F(Cluster, ATokenFromOneInstanceIsTakenOnceByEither) {
    const std::string fromA = Token(0);
    EXPECT_EQ(Status(1, Submit("CROSSAB", 4100, fromA)), 200);
    // A repeat on the issuing instance is refused too, so the record of used tokens must be shared
    // through the database, not kept in memory.
    EXPECT_EQ(Status(0, Submit("CROSSAB", 4100, fromA)), 403);
    EXPECT_EQ(Status(1, Submit("CROSSAB", 4100, fromA)), 403);

    const std::string fromB = Token(1);
    EXPECT_EQ(Status(0, Submit("CROSSBA", 4200, fromB)), 200);
    EXPECT_EQ(Status(1, Submit("CROSSBA", 4200, fromB)), 403);

    // Both instances show both rows, each once.
    for (int server : {0, 1}) {
        EXPECT_EQ(Rows(server, "CROSSAB"), 1u) << server;
        EXPECT_EQ(Rows(server, "CROSSBA"), 1u) << server;
    }
}

TEST_F(Cluster, OneTokenSentToBothAtOnceIsStoredOnce) {
    // Five rounds alternate which instance issues the token.
    for (int round = 0; round < 5; ++round) {
        const std::string name = "RACE" + std::to_string(round);
        const std::string target = Submit(name, 3000 + round, Token(round % 2));
        std::vector<std::future<int>> answers;
        for (int i = 0; i < 8; ++i)
            answers.push_back(std::async(std::launch::async, [&, i] { return Status(i % 2, target); }));
        int ok = 0;
        for (auto& a : answers) {
            const int status = a.get();
            EXPECT_TRUE(status == 200 || status == 403) << status;
            ok += status == 200;
        }
        // Exactly one 200 out of eight; every other request must lose with 403.
        EXPECT_EQ(ok, 1) << name;
        EXPECT_EQ(Rows(0, name), 1u) << name;
    }
}

// Submissions and their replays spread over both instances; the script
// checks that the two verifier processes verified each exactly once. The
// replay is the golden controller game's, which ends with 40 points.
constexpr int32_t kReplayScore = 40;

TEST_F(Cluster, TwoHundredReplaysJoinOneQueue) {
    const char* path = std::getenv("KP_TEST_REPLAY");
    ASSERT_TRUE(path && *path);
    // The whole file is read in binary, and an unreadable path gives an empty string, which the
    // next assertion rejects.
    std::ifstream in(path, std::ios::binary);
    const std::string replay((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(replay.empty());
    for (int i = 0; i < 200; ++i) {
        const int server = i % 2;
        const std::string token = Token(server);
        // The submission goes to the instance that did not issue the token, while the upload below
        // goes to the one that did. This spreads both steps over both processes.
        ASSERT_EQ(Status(1 - server, Submit("MANY" + std::to_string(i), kReplayScore, token)), 200);
        httplib::Client client("127.0.0.1", ports_[static_cast<size_t>(server)]);
        client.set_read_timeout(10);
        const auto res = client.Post((std::string(protocol::kReplayUploadPath) + "?p=" + token).c_str(), replay,
                                      protocol::kReplayMediaType);
        ASSERT_TRUE(res);
        // 202: the replay is accepted for later verification, not verified within this request.
        ASSERT_EQ(res->status, 202) << res->body;
    }
}

}  // namespace
}  // namespace kp::scores
