/*
 * Runs a ScoreService inside the test process on a loopback port, and talks to it the way the
 * game, the browser and raw clients do. The store is either a SQLite file in a per-test temp
 * folder or a PostgreSQL database emptied before the test, chosen by the test parameter. SetUp
 * prepares the folder and the store. Tests then set the fixture's fields and call Start, which
 * builds the config from them, binds the ports and runs the service on a thread. Request helpers
 * add X-Real-IP when clientAddress_ is set. The service's clock reads now_, so tests control time.
 */
#include "tests/server/ServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pqxx/pqxx>
#include <sys/socket.h>
#include <sys/time.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"

namespace kp::scores::test {

// "sqlite" is always among the kinds; "postgresql" is added only when a PostgreSQL URL is given in
// the environment.
std::vector<std::string> StoreKinds() {
    std::vector<std::string> kinds{"sqlite"};
    if (const char* pg = std::getenv("KP_TEST_POSTGRES_URL"); pg && *pg) kinds.push_back("postgresql");
    return kinds;
}

void ServiceFixture::SetUp() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterized test names contain '/', which would otherwise split the temp folder name into
    // nested directories.
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / ("kelpmoor-scores-test-" + std::to_string(getpid()) + "-" + name);
    // Anything left from an earlier run with the same pid and name is cleared, so each test starts
    // with an empty folder.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (GetParam() == "sqlite") {
        url_ = "sqlite:" + (dir_ / "scores.db").string();
    } else {
        url_ = std::getenv("KP_TEST_POSTGRES_URL");
        // A throw-away database: every test starts from an empty table.
        pqxx::connection conn(url_);
        pqxx::work w(conn);
        // This quiets the notices PostgreSQL sends for tables that do not exist yet.
        w.exec("SET LOCAL client_min_messages TO WARNING");
        // schema_version is dropped along with the data tables, so OpenStore below creates the
        // schema from scratch.
        w.exec("DROP TABLE IF EXISTS refused_uploads, replays, scores, used_tokens, end_reports, schema_version");
        w.commit();
    }
    store_ = OpenStore();
}

void ServiceFixture::TearDown() {
    StopService();
    // StopService must come first: the running service holds a reference to *store_.
    store_.reset();
    std::filesystem::remove_all(dir_);
}

std::unique_ptr<ScoreStore> ServiceFixture::OpenStore() { return OpenScoreStore(url_); }

void ServiceFixture::ExecSql(const std::string& sql) {
    // A separate connection is used for raw SQL, so a test can change rows behind the store's
    // back.
    if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "scores.db").c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    } else {
        pqxx::connection conn(url_);
        pqxx::work w(conn);
        w.exec(sql);
        w.commit();
    }
}

void ServiceFixture::Start(int ratePerMinute) {
    ServiceConfig config;
    config.key = KP_SCORE_KEY[0];
    config.secret = kSecret;
    // Every kind starts at 0, which means no limit. Then "submission" gets ratePerMinute, and then
    // the test's own rateLimits_ override both. For example, Start(5) with rateLimits_ {upload: 2}
    // gives submission 5, upload 2 and no limit elsewhere.
    for (auto& [kind, limit] : config.rateLimits) limit = 0;
    config.rateLimits["submission"] = ratePerMinute;
    for (const auto& [kind, limit] : rateLimits_) config.rateLimits[kind] = limit;
    // Trusting loopback lets the X-Real-IP header sent by these helpers stand in for the client's
    // address.
    if (trustProxy_) config.trustedProxies = {"127.0.0.1"};
    config.threads = 8;
    // The clock is read on every call, so a test that moves now_ moves the service's time
    // immediately.
    config.clock = [this] { return now_.load(); };
    config.verifier = verifier_;
    config.queueLimit = queueLimit_;
    config.queuePerAddress = queuePerAddress_;
    config.replayRetentionDays = replayRetentionDays_;
    config.maintenanceEvery = maintenanceEvery_;
    config.staticDir = staticDir_;
    config.webDir = webDir_;
    // The service may log from several threads, so lines are appended under logMutex_.
    log_ = std::make_unique<Log>([this](std::string_view line) {
        std::lock_guard lock(logMutex_);
        logLines_.emplace_back(line);
    });
    service_ = std::make_unique<ScoreService>(config, *store_, *log_);
    // Port 0 lets the system pick a free port; Bind returns the one it chose.
    port_ = service_->Bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    if (admin_) {
        adminPort_ = service_->BindAdmin("127.0.0.1", 0);
        ASSERT_GT(adminPort_, 0);
    }
    // Run blocks on this thread until Stop is called.
    thread_ = std::thread([this] { service_->Run(); });
}

void ServiceFixture::StopService() {
    // This can run twice: a test may stop the service itself, and TearDown calls it again.
    if (!service_) return;
    service_->Stop();
    thread_.join();
    service_.reset();
}

httplib::Result ServiceFixture::Get(const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);  // the game's queries go out as they are
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    if (!clientAddress_.empty()) client.set_default_headers({{"X-Real-IP", clientAddress_}});
    return client.Get(target.c_str());
}

int ServiceFixture::Status(const std::string& target) {
    const auto res = Get(target);
    return res ? res->status : -1;
}

std::string ServiceFixture::Token() {
    const auto res = Get("/cgi/version.pl?version&prg=KelpmoorRaid");
    EXPECT_TRUE(res && res->status == 200);
    return res ? ReplyFifthField(res->body) : "";
}

std::string ServiceFixture::Inf(std::string_view name, int64_t score, std::string_view p, std::string_view country,
                                char key) {
    // The game's own builder, with the score and key as a forger might set them.
    std::string data = SubmissionData(name, 0, p, country);
    // Everything after "|z=" is cut off. The padding is restored after the edit, since the edit
    // changes the length.
    data.erase(data.rfind("|z=") + 3);  // the padding goes on again below
    const std::string gameScore = "|score=0|key=" + std::string(1, KP_SCORE_KEY[0]);
    const size_t at = data.find(gameScore);
    EXPECT_NE(at, std::string::npos);
    // SubmissionData was given score 0 and builds in the real key, so this exact text is known to
    // be present. It is swapped for the chosen score and key.
    data.replace(at, gameScore.size(), "|score=" + std::to_string(score) + "|key=" + std::string(1, key));
    while (data.size() % 5 != 0) data.push_back('0');
    return Base32TextEncode(data);
}

std::string ServiceFixture::SubmitTarget(const std::string& inf) {
    return "/cgi/version.pl?hs&prg=KelpmoorRaid&inf=" + inf;
}

// Rows reads the best 100 straight from the store, not over HTTP.
std::vector<ScoreRow> ServiceFixture::Rows() { return store_->Best(100); }

std::string ServiceFixture::QueryText(const std::string& sql) {
    if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((dir_ / "scores.db").c_str(), &db), SQLITE_OK);
        std::string out;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* into, int, char** values, char**) {
                // A NULL first column leaves out empty.
                if (values[0]) *static_cast<std::string*>(into) = values[0];
                // Returning nonzero makes sqlite3_exec stop after the first row. Its abort result
                // is ignored.
                return 1;  // the first row is enough
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    }
    pqxx::connection conn(url_);
    pqxx::work w(conn);
    const pqxx::result r = w.exec(sql);
    // No rows and a NULL value both give an empty string.
    return r.empty() || r[0][0].is_null() ? std::string() : r[0][0].as<std::string>();
}

std::string ServiceFixture::SubmitScore(std::string_view name, int64_t score) {
    const std::string token = Token();
    const auto res = Get(SubmitTarget(Inf(name, score, token, "NL")));
    EXPECT_TRUE(res && res->status == 200) << name << ": " << (res ? res->body : "no answer");
    // The token is returned so the test can upload a replay against the same submission.
    return token;
}

httplib::Result ServiceFixture::Upload(const std::string& token, const std::string& body, const std::string& type,
                                       const std::string& challenge) {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    std::string escaped;
    // Every byte except letters, digits, '.', '-' and '_' becomes %XX; for example, '+' becomes
    // %2B.
    for (char c : token) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
            escaped.push_back(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            escaped += hex;
        }
    }
    if (!clientAddress_.empty()) client.set_default_headers({{"X-Real-IP", clientAddress_}});
    // A challenge is of the URL-safe alphabet: it goes as it is.
    const std::string c = challenge.empty() ? "" : "&c=" + challenge;
    return client.Post((std::string(protocol::kReplayUploadPath) + "?p=" + escaped + c).c_str(), body, type.c_str());
}

std::string ServiceFixture::Challenge() {
    const auto res = Get(protocol::kChallengePath);
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    // A good reply is "OK|", then the challenge, then one more byte. Anything else gives an empty
    // challenge.
    if (!res || res->body.size() != 4 + protocol::kChallengeChars || res->body.rfind("OK|", 0) != 0) return "";
    return res->body.substr(3, protocol::kChallengeChars);
}

httplib::Result ServiceFixture::PostEnd(const std::string& target, const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    if (!clientAddress_.empty()) client.set_default_headers({{"X-Real-IP", clientAddress_}});
    return client.Post(target.c_str(), body, "text/plain");
}

namespace {

// A loopback connection to `port`, its reads timing out after 5 s; -1 when
// none could be made.
int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    timeval timeout{5, 0};
    // Without the receive timeout, a server that never answers would hang the read loops below.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string ServiceFixture::RawAnswer(std::string_view method, const std::string& target, const std::string& headers) {
    const int fd = ConnectTo(port_);
    if (fd < 0) return {};
    const std::string request =
        std::string(method) + " " + target + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + headers + "\r\n";
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        // Reading stops at end of file, on an error, or after the 5 s timeout; whatever arrived by
        // then is returned.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

std::string ServiceFixture::RawStatusLine(const std::string& request) {
    const int fd = ConnectTo(port_);
    if (fd < 0) return {};
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Reading stops as soon as the first CRLF arrives. A server that never answers gives an
        // empty line once the timeout passes.
        for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

std::string ServiceFixture::OversizedUpload(const std::string& token) {
    // Only the headers are sent, with a Content-Length one byte over kMaxReplayBytes and no body.
    // A status line therefore comes back only if the server refuses on the declared size without
    // waiting for the body.
    return RawStatusLine("POST /api/replays?p=" + token + " HTTP/1.1\r\nHost: a\r\n" +
                         (clientAddress_.empty() ? "" : "X-Real-IP: " + clientAddress_ + "\r\n") +
                         "Content-Type: application/x-kelpmoor-replay\r\nContent-Length: " +
                         std::to_string(protocol::kMaxReplayBytes + 1) + "\r\n\r\n");
}

std::string ServiceFixture::MetricsText() {
    // Metrics are read from the admin listener, so the test must have started the service with
    // admin_ set.
    httplib::Client client("127.0.0.1", adminPort_);
    client.set_read_timeout(10);
    const auto res = client.Get("/metrics");
    EXPECT_TRUE(res && res->status == 200);
    return res ? res->body : std::string();
}

double ServiceFixture::Metric(const std::string& series) {
    const std::string text = MetricsText();
    const size_t at = text.find("\n" + series + " ");
    // The name must follow a newline and be followed by a space, so a series whose name starts
    // with another's does not match. The value is parsed with atof, and an absent series gives -1.
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + series.size() + 2);
}

std::vector<std::string> ServiceFixture::LogLines() {
    std::lock_guard lock(logMutex_);
    // A copy is taken under the lock, so the caller can read it while the service keeps logging.
    return logLines_;
}

}  // namespace kp::scores::test
