// The game's own HTTP client against a real kelpmoor-scores behind the nginx
// site example over HTTPS: the score's exchange and its replay's upload go
// through with the certificate checked, and a certificate that is not for
// the score host, or not from a CA the game trusts, is refused before a byte
// is sent. tests/ops/game_https.sh sets the site up and runs these with
//
//   KP_HTTPS_HOST        the name the certificate is for
//   KP_HTTPS_PORT        nginx's HTTPS port on 127.0.0.1
//   KP_HTTPS_CA          the CA that signed it
//   KP_HTTPS_OTHER_CA    a CA that signed nothing here
//   KP_HTTPS_ACCESS_LOG  nginx's access log
//
// Without them (a plain ctest run) they are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/CurlHttp.h"
#include "platform/HeadlessPlatform.h"
#include "replay/ServiceProtocol.h"
#include "replay/OnlineLayer.h"
#include "replay/ReplayPlatform.h"
#include "replay/ReplayUpload.h"
#include "scores/OnlineScores.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

const std::string kNoServer = "Can't connect to server!";

struct Site {
    std::string host, port, ca, otherCa, accessLog;
};

std::optional<Site> SiteFromEnvironment() {
    Site site;
    for (auto [name, into] : {std::pair{"KP_HTTPS_HOST", &site.host}, {"KP_HTTPS_PORT", &site.port},
                              {"KP_HTTPS_CA", &site.ca}, {"KP_HTTPS_OTHER_CA", &site.otherCa},
                              {"KP_HTTPS_ACCESS_LOG", &site.accessLog}}) {
        const char* value = std::getenv(name);
        if (!value || !*value) return std::nullopt;
        *into = value;
    }
    return site;
}

// The headless game, its requests made by the platform's curl client to
// `host`, connected to nginx on loopback: the name is the one the
// certificate is checked against.
class HttpsPlatform : public HeadlessPlatform {
public:
    HttpsPlatform(const Site& site, const std::string& host, std::string caFile) {
        options_.connectTo = host + ":" + site.port + ":127.0.0.1:" + site.port;
        options_.caFile = std::move(caFile);
        options_.warn = [this](const std::string& message) { warnings.push_back(message); };
    }
    std::unique_ptr<HttpSession> OpenHttpSession() override { return std::make_unique<CurlHttpSession>(options_); }
    std::vector<std::string> warnings;

private:
    HttpOptions options_;
};

struct ScoreHostForThisTest {
    explicit ScoreHostForThisTest(const std::string& host) { SetScoreServiceHost(host); }
    ~ScoreHostForThisTest() { SetScoreServiceHost(""); }
};

std::string ReplayBytes() {
    std::ifstream in(std::filesystem::path(KP_SOURCE_DIR) / "tests" / "replays" / "controller.kpreplay",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uintmax_t LogSize(const std::string& path) { return std::filesystem::file_size(path); }

// nginx writes a request's line once it has answered, so the last line of a
// request just made may come a moment after its answer: the size once it has
// not changed for a while.
uintmax_t SettledLogSize(const std::string& path) {
    uintmax_t size = LogSize(path);
    for (int quiet = 0, i = 0; quiet < 3 && i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uintmax_t now = LogSize(path);
        quiet = now == size ? quiet + 1 : 0;
        size = now;
    }
    return size;
}

class ScoresHttps : public ::testing::Test {
protected:
    void SetUp() override {
        site_ = SiteFromEnvironment();
        if (!site_) GTEST_SKIP() << "run by tests/ops/game_https.sh, with the site it sets up";
    }
    std::optional<Site> site_;
};

// A score sent the way the game sends it, with its replay after it.
TEST_F(ScoresHttps, TheExchangeAndTheReplayGoThroughWithTheCertificateChecked) {
    const Site& site = *site_;
    const ScoreHostForThisTest chosen("https://" + site.host + ":" + site.port);
    const std::string origin = "https://" + site.host + ":" + site.port;
    ASSERT_EQ(ScoreServiceOrigin(), origin);

    HttpsPlatform platform(site, site.host, site.ca);
    replay::OnlineLayer online(platform, replay::OnlineLayer::Requests::AtOnce);
    replay::ReplayPlatform layer(online);
    TMainForm form(layer, DataDir());
    online.SetScoreSource([&form] { return form.Score; });
    form.Edit2.Text = "HTTPSBOB";
    form.Edit1.Text = "NL";
    form.Score = 2718;
    const std::string replay = ReplayBytes();
    ASSERT_GT(replay.size(), 500u);
    online.SetLastReplay(replay, form.Score);
    form.SendScore();

    EXPECT_EQ(platform.TakeMessages(), std::vector<std::string>{});
    EXPECT_EQ(platform.warnings, std::vector<std::string>{});
    ASSERT_TRUE(online.LastUpload().has_value()) << "the service did not announce replays over HTTPS";
    const replay::UploadOutcome& upload = *online.LastUpload();
    EXPECT_TRUE(upload.Sent()) << upload.error;
    EXPECT_EQ(upload.status, 202);
    EXPECT_EQ(upload.bytes, replay.size());
    EXPECT_TRUE(upload.url.starts_with(origin + "/api/replays?p=")) << upload.url;

    // The score was stored: the JSON table, asked the same way, has it
    // (among the unverified, as the replay is of another game).
    const HttpResult table = platform.OpenHttpSession()->Get(ScoreServiceUrl("/api/scores?limit=100&all=1"));
    ASSERT_TRUE(table.ok) << table.error;
    EXPECT_NE(table.body.find("\"HTTPSBOB\""), std::string::npos) << table.body;
}

// Whatever is wrong with the certificate, the player gets the one message the
// game has for a service it cannot reach, the reason is told on the side,
// and nginx sees no request at all: the handshake ended before one.
TEST_F(ScoresHttps, ACertificateNotForTheHostOrFromAnUntrustedCaIsRefusedAndNothingIsSent) {
    const Site& site = *site_;
    const std::string otherName = "wrong." + site.host;
    struct Case {
        const char* what;
        std::string host;
        std::string caFile;
        const char* reason;  // in curl's own words
    } cases[] = {
        {"a host name the certificate does not carry", otherName, site.ca, "host name"},
        {"signed by a CA the game was not given", site.host, site.otherCa, "certificate"},
        {"the system's CAs, which know nothing of this one", site.host, "", "certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string origin = "https://" + c.host + ":" + site.port;
        const ScoreHostForThisTest chosen(origin);
        const uintmax_t before = SettledLogSize(site.accessLog);

        HttpsPlatform platform(site, c.host, c.caFile);
        replay::OnlineLayer online(platform, replay::OnlineLayer::Requests::AtOnce);
        replay::ReplayPlatform layer(online);
        TMainForm form(layer, DataDir());
        online.SetScoreSource([&form] { return form.Score; });
        form.Edit2.Text = "REFUSED";
        form.Edit1.Text = "NL";
        form.Score = 99;
        online.SetLastReplay(ReplayBytes(), form.Score);
        form.SendScore();

        EXPECT_EQ(platform.TakeMessages(), std::vector<std::string>{kNoServer});
        ASSERT_EQ(platform.warnings.size(), 1u) << "one warning for the one request tried";
        const std::string& warning = platform.warnings[0];
        EXPECT_TRUE(warning.starts_with("the certificate of " + origin + " was refused: ")) << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
        EXPECT_FALSE(online.LastUpload().has_value()) << "no availability reply, so no upload was due";
        // A request that got through would be answered before SendScore
        // returned and logged a moment later; game_https.sh reads the whole
        // log once more at the end.
        EXPECT_EQ(SettledLogSize(site.accessLog), before) << "nginx logged a request";

        // The upload's own request is refused the same way, and says so.
        const HttpResult post = platform.OpenHttpSession()->Post(
            ScoreServiceUrl("/api/replays?p=x"), ReplayBytes(), protocol::kReplayMediaType);
        EXPECT_FALSE(post.ok);
        EXPECT_EQ(post.status, 0);
        EXPECT_NE(post.error.find("was refused"), std::string::npos) << post.error;
        EXPECT_EQ(SettledLogSize(site.accessLog), before) << "nginx logged a request";
    }
}

}  // namespace
}  // namespace kp::test
