// Scores count once their game has been re-run: uploads, the queue, the
// verifier's sandbox and what the table shows.
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "replay/ReplayFile.h"
#include "server/Verifier.h"
#include "tests/server/ServiceFixture.h"

namespace kp::scores::test {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Golden(const char* name) { return ReadFile(std::string(KP_SOURCE_DIR "/tests/replays/") + name); }

// The golden replays' scores, as their games end.
constexpr int64_t kFullGameScore = 888;
constexpr int64_t kControllerScore = 40;

class Verifying : public ServiceFixture {
protected:
    bool OnDefaultTable(std::string_view name) { return OnTable(name, false); }
    // On the table of all rows (all=1): verified or not, bound or not.
    bool OnTable(std::string_view name, bool all = true) {
        TableFilter filter;
        filter.includeUnverified = all;
        for (const ScoreRow& row : store_->Table(filter))
            if (row.name == name) return true;
        return false;
    }
};

// The golden replays took no challenge: re-run to their scores, they are
// verified but bound to no game started here, so they show among all rows,
// marked, and never on the default table.
TEST_P(Verifying, AGameReRunToItsScoreIsShownWithItsReplay) {
    verifier_ = RealVerifier();
    staticDir_ = KP_DATA_DIR "/server-static";
    Start();
    const std::string bytes = Golden("full-game.kpreplay");
    const std::string token = SubmitScore("DIVER", kFullGameScore);
    EXPECT_FALSE(OnDefaultTable("DIVER"));  // not before its game is re-run

    const auto upload = Upload(token, bytes);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 202) << upload->body;
    EXPECT_EQ(upload->body.rfind("OK|queued|", 0), 0u) << upload->body;
    Drain();

    EXPECT_EQ(ScoreField("DIVER", "verification"), "1") << ScoreField("DIVER", "reason");
    EXPECT_EQ(ScoreField("DIVER", "reason"), "not bound: no challenge");
    EXPECT_EQ(ScoreField("DIVER", "bound"), "0");
    EXPECT_EQ(ScoreField("DIVER", "level"), "8");
    EXPECT_EQ(ScoreField("DIVER", "ticks"), "14881");
    EXPECT_FALSE(OnDefaultTable("DIVER"));
    TableFilter all;
    all.includeUnverified = true;
    const auto rows = store_->Table(all);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].verification, kp::scores::Verification::Verified);
    EXPECT_FALSE(rows[0].bound);
    EXPECT_EQ(rows[0].rank, 1);

    const auto served = Get("/replays/" + std::to_string(rows[0].replayId));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, bytes);
    EXPECT_EQ(served->get_header_value("Content-Type"), "application/x-kelpmoor-replay");
    EXPECT_NE(served->get_header_value("Content-Disposition").find("filename=\"kelpmoor-raid_"), std::string::npos);
    EXPECT_NE(served->get_header_value("Content-Disposition").find("_DIVER_score-888.kpreplay\""), std::string::npos);
    for (const char* missing : {"/replays/999", "/replays/0", "/replays/1x", "/replays/", "/replays/1?a=b"})
        EXPECT_EQ(Status(missing), 404) << missing;

    EXPECT_EQ(Get("/api/scores")->body.find("DIVER"), std::string::npos);
    const auto json = Get("/api/scores?all=1");
    ASSERT_TRUE(json);
    const std::string replayPath = "/replays/" + std::to_string(rows[0].replayId);
    for (const std::string& field :
         std::vector<std::string>{R"("name":"DIVER")", R"("verified":true)", R"("bound":false)", R"("level":8)",
                                  R"("ticks":14881)", R"("replay":")" + replayPath + "\""})
        EXPECT_NE(json->body.find(field), std::string::npos) << field << " in " << json->body;
    EXPECT_EQ(Get("/scores")->body.find("DIVER"), std::string::npos);
    const auto page = Get("/scores?all=1");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("href=\"" + replayPath + "\""), std::string::npos);
    EXPECT_NE(page->body.find(">verified, not bound<"), std::string::npos);
    EXPECT_NE(page->body.find("src=\"/static/header.png\""), std::string::npos);
    const auto picture = Get("/static/header.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->get_header_value("Cache-Control"), "public, max-age=86400");
    httplib::Client client("127.0.0.1", port_);
    const auto again = client.Get("/static/header.png", {{"If-None-Match", picture->get_header_value("ETag")}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(Status("/static/../Data"), 404);
    EXPECT_EQ(Status("/static/other.png"), 404);

    // The availability check announces it in a header; the body the game
    // reads is unchanged.
    const auto check = Get("/cgi/version.pl?version&prg=KelpmoorRaid");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->get_header_value(protocol::kReplaysHeader), "1");
    EXPECT_EQ(check->body.rfind("OK|kelpmoor-scores|1|600|", 0), 0u);
}

// Every way a replay can fail to prove its score: none of them reaches the
// default table, each leaves its reason in the database, and the service
// goes on verifying.
TEST_P(Verifying, RefusalsKeepTheirReasonAndNeverShow) {
    admin_ = true;
    verifier_ = RealVerifier();
    verifier_.maxTicks = 12000;  // the full game runs 14,881
    Start();
    const std::string full = Golden("full-game.kpreplay");
    const std::string controller = Golden("controller.kpreplay");
    const auto reencoded = [&](auto change) {
        replay::ReplayFile f = replay::Decode(controller);
        change(f);
        return replay::Encode(f);
    };
    struct Case {
        const char* name;
        int64_t submitted;
        std::string body;  // empty: nothing is sent
        int status;
        const char* reason;  // in the score's row or among the refused uploads
    };
    const Case cases[] = {
        {"NOREPLAY", 500, "", 0, "no replay"},
        {"OTHERGAME", 4321, controller, 202, "score differs: the game reaches 40, 4321 was sent"},
        {"EDITED", kControllerScore + 1000,
         reencoded([](replay::ReplayFile& f) { f.end.score += 1000; }), 202, "score: "},
        {"OLDGAME", kControllerScore, reencoded([](replay::ReplayFile& f) { f.gameVersion = "0.9"; }), 202,
         "version: "},
        {"TRUNCATED", kControllerScore, controller.substr(0, controller.size() / 2), 202, "damaged: "},
        {"HUGE", kControllerScore, std::string(protocol::kMaxReplayBytes + 1, 'x'), 413, "over the 256 KiB cap"},
        {"TOOLONG", kFullGameScore, full, 202, "limits: "},
    };
    for (const Case& c : cases) {
        const std::string token = SubmitScore(c.name, c.submitted);
        if (c.body.empty()) continue;
        const auto res = Upload(token, c.body);
        if (c.status == 413) {
            // The service may close before the whole body is sent.
            EXPECT_TRUE(!res || res->status == 413) << c.name;
        } else {
            ASSERT_TRUE(res) << c.name;
            EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        }
    }
    // A second replay for one token, and one for a token that stored nothing.
    const std::string twice = SubmitScore("TWICE", kControllerScore);
    ASSERT_EQ(Upload(twice, controller)->status, 202);
    EXPECT_EQ(Upload(twice, controller)->status, 409);
    EXPECT_EQ(Upload(Token(), controller)->status, 404);
    EXPECT_EQ(Upload("1.2.3", controller)->status, 403);
    EXPECT_EQ(Upload(Token(), controller, "text/plain")->status, 415);
    EXPECT_EQ(Upload(Token(), controller, "Application/X-Kelpmoor-Replay; v=1")->status, 404);  // taken, no score
    Drain();

    for (const Case& c : cases) {
        EXPECT_FALSE(OnDefaultTable(c.name)) << c.name;
        const std::string reason = ScoreField(c.name, "reason");
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_NE(ScoreField(c.name, "verification"), "1") << c.name;
    }
    EXPECT_EQ(ScoreField("TWICE", "verification"), "1");  // the first replay counts
    // Uploads turned away at the door are counted, not stored.
    const std::pair<const char*, double> refusedAtTheDoor[] = {
        {"already_sent", 1}, {"no_submission", 2}, {"too_large", 1}, {"bad_token", 1}, {"content_type", 1}};
    for (const auto& [reason, count] : refusedAtTheDoor)
        EXPECT_EQ(Metric("kelpmoor_scores_uploads_refused_total{reason=\"" + std::string(reason) + "\"}"), count)
            << reason;
    // Refused rows stay off even the table of all rows.
    TableFilter all;
    all.includeUnverified = true;
    for (const ScoreRow& row : store_->Table(all)) EXPECT_NE(row.verification, kp::scores::Verification::Refused) << row.name;
    EXPECT_EQ(Status("/cgi/version.pl?version&prg=KelpmoorRaid"), 200);
}

TEST_P(Verifying, AFullQueueAnswers503AndLosesNothingAccepted) {
    queueLimit_ = 2;  // and no verifier, so nothing leaves the queue
    Start();
    const std::string controller = Golden("controller.kpreplay");
    std::vector<int> statuses;
    for (const char* name : {"QA", "QB", "QC"}) statuses.push_back(Upload(SubmitScore(name, 20), controller)->status);
    EXPECT_EQ(statuses, (std::vector<int>{202, 202, 503}));
    EXPECT_EQ(QueryText("SELECT count(*) FROM replays WHERE state = 0"), "2");
    EXPECT_EQ(ScoreField("QC", "verification"), "0");  // may be sent again later
}

// Five busy addresses and a /64 full of addresses upload as fast as they
// can; an honest player's replay still gets into the queue, and is among
// the first the verifiers take.
TEST_P(Verifying, AFewBusyAddressesDoNotKeepAnHonestUploadOut) {
    queueLimit_ = 40;
    queuePerAddress_ = 4;
    Start();  // no verifier: nothing leaves the queue by itself
    const std::string controller = Golden("controller.kpreplay");
    std::vector<std::string> busy;
    for (int i = 1; i <= 5; ++i) busy.push_back("198.51.100." + std::to_string(i));
    for (int i = 1; i <= 8; ++i) busy.push_back("2001:db8:bad::" + std::to_string(i));
    std::map<std::string, int> taken;  // by client: an IPv4 address, or the /64
    for (int round = 0; round < 8; ++round) {
        for (const std::string& address : busy) {
            const bool v6 = address.find(':') != std::string::npos;
            if (v6 && round >= 2) continue;  // two each make sixteen from the /64
            clientAddress_ = address;
            const auto res = Upload(SubmitScore("BUSY", kControllerScore), controller);
            ASSERT_TRUE(res);
            if (res->status == 202) {
                ++taken[v6 ? "2001:db8:bad::/64" : address];
            } else {
                EXPECT_EQ(res->status, 429) << address;
                EXPECT_EQ(res->body, "ERR|too many replays from this address wait for verification\n");
                EXPECT_EQ(res->get_header_value("Retry-After"), "60");
            }
        }
    }
    EXPECT_EQ(taken.size(), 6u);
    for (const auto& [client, count] : taken) EXPECT_EQ(count, 4) << client;

    clientAddress_ = "203.0.113.9";
    const auto honest = Upload(SubmitScore("HONEST", kControllerScore), controller);
    ASSERT_TRUE(honest);
    ASSERT_EQ(honest->status, 202) << honest->body;
    const int64_t honestId = std::stoll(honest->body.substr(std::string("OK|queued|").size()));
    // Every client's first job before anyone's second: the honest one is
    // the seventh taken, not the twenty-fifth.
    for (int claim = 1; claim <= 7; ++claim) {
        const auto job = store_->ClaimJob("verifier", now_, 600);
        ASSERT_TRUE(job);
        if (job->replayId == honestId) {
            EXPECT_EQ(claim, 7);
            return;
        }
    }
    FAIL() << "the honest replay was not among the first seven taken";
}

// Anyone who saw a token may upload for it: a bad replay sent first and
// refused leaves the score refused until the player's own replay comes and
// proves it. The refused one's body is gone; only its reason stays.
TEST_P(Verifying, APlayersReplayVerifiesAfterAStrangersBadOneForItsToken) {
    verifier_ = RealVerifier();
    Start();
    const std::string controller = Golden("controller.kpreplay");
    const std::string token = SubmitScore("SPOILED", kControllerScore);
    std::string junk;
    for (int i = 0; junk.size() < 20000; ++i) junk += "spoiler bytes " + std::to_string(i) + ";";
    clientAddress_ = "198.51.100.66";
    const auto spoiler = Upload(token, junk);
    ASSERT_TRUE(spoiler);
    ASSERT_EQ(spoiler->status, 202) << spoiler->body;
    Drain();
    EXPECT_EQ(ScoreField("SPOILED", "verification"), "2") << ScoreField("SPOILED", "reason");
    EXPECT_EQ(QueryText("SELECT count(*) FROM replays WHERE state = 3"), "1");
    EXPECT_EQ(QueryText("SELECT count(*) FROM replays WHERE state = 3 AND length(body) > 0"), "0");
    EXPECT_NE(QueryText("SELECT reason FROM replays WHERE state = 3"), "");

    clientAddress_ = "203.0.113.9";
    const auto own = Upload(token, controller);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->status, 202) << own->body;
    Drain();
    EXPECT_EQ(ScoreField("SPOILED", "verification"), "1") << ScoreField("SPOILED", "reason");
    EXPECT_TRUE(OnTable("SPOILED"));
    const auto served = Get("/replays/" + ScoreField("SPOILED", "replay_id"));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, controller);

    if (GetParam() != "sqlite") return;
    // Nor is it anywhere in the file once the service is done with it: the
    // pages it filled were overwritten, not merely freed.
    StopService();
    store_.reset();  // the last connection folds the write-ahead log in
    std::ifstream file(dir_ / "scores.db", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(controller.substr(0, 64)), std::string::npos);  // the verified one is kept
    for (size_t at : {1000u, 5000u, 9000u, 13000u, 17000u})
        EXPECT_EQ(bytes.find(junk.substr(at, 32)), std::string::npos) << at;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "scores.db-wal"));
}

// The uploads for one token are bounded: a replay that waits or was
// verified blocks another, and three are taken in all, those refused for
// their size among them.
TEST_P(Verifying, UploadsForOneTokenAreBounded) {
    Start();  // the verdicts are given by hand
    const std::string controller = Golden("controller.kpreplay");
    const std::string token = SubmitScore("BOUNDED", kControllerScore);
    EXPECT_EQ(Upload(token, controller)->status, 202);
    EXPECT_EQ(Upload(token, controller)->status, 409);  // the first waits
    JudgeNext(false);
    EXPECT_EQ(ScoreField("BOUNDED", "verification"), "2");
    EXPECT_EQ(Upload(token, controller)->status, 202);
    EXPECT_EQ(ScoreField("BOUNDED", "verification"), "0");  // waits again
    JudgeNext(false);
    EXPECT_EQ(OversizedUpload(token).substr(0, 13), "HTTP/1.1 413 ");
    for (int i = 0; i < 50 && ScoreField("BOUNDED", "uploads") != "3"; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ScoreField("BOUNDED", "uploads"), "3");
    EXPECT_NE(ScoreField("BOUNDED", "reason").find("256 KiB cap"), std::string::npos);
    const auto fourth = Upload(token, controller);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->status, 409);
    EXPECT_EQ(fourth->body, "ERR|3 replays were sent for this token already\n");
    EXPECT_EQ(QueryText("SELECT count(*) FROM replays WHERE length(body) > 0"), "0");

    const std::string proven = SubmitScore("PROVEN", kControllerScore);
    EXPECT_EQ(Upload(proven, controller)->status, 202);
    JudgeNext(true);
    EXPECT_EQ(Upload(proven, controller)->status, 409);
    EXPECT_EQ(OversizedUpload(proven).substr(0, 13), "HTTP/1.1 413 ");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ScoreField("PROVEN", "verification"), "1");  // an oversized one spoils nothing proven
}

// Replays are kept for watching while they prove a row of the table; any
// other (waiting for ever, refused, of a row taken off the table) goes once
// it is older than the retention time.
TEST_P(Verifying, ReplaysThatProveNoRowOfTheTableGoAfterTheirTime) {
    replayRetentionDays_ = 30;
    maintenanceEvery_ = 50ms;
    Start();
    const std::string controller = Golden("controller.kpreplay");
    for (const char* name : {"SHOWN", "TAKENOFF", "WAITING"})
        ASSERT_EQ(Upload(SubmitScore(name, kControllerScore), controller)->status, 202) << name;
    JudgeNext(true);
    JudgeNext(true);
    ExecSql("UPDATE scores SET verification = 2, reason = 'taken off by hand' WHERE name = 'TAKENOFF'");
    const std::string takenOff = "/replays/" + ScoreField("TAKENOFF", "replay_id");
    EXPECT_EQ(Status(takenOff), 404);  // a row off the table has no replay to watch
    const auto bodies = [&] { return QueryText("SELECT count(*) FROM replays WHERE length(body) > 0"); };

    now_ += 29 * 86400;
    std::this_thread::sleep_for(300ms);  // a few rounds of maintenance
    EXPECT_EQ(bodies(), "3");
    const std::string fresh = SubmitScore("FRESH", kControllerScore);
    ASSERT_EQ(Upload(fresh, controller)->status, 202);
    now_ += 2 * 86400;
    for (int i = 0; i < 100 && bodies() != "2"; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(bodies(), "2");  // SHOWN's, and FRESH's of two days ago

    const auto shown = Get("/replays/" + ScoreField("SHOWN", "replay_id"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_EQ(shown->body, controller);
    EXPECT_EQ(ScoreField("WAITING", "verification"), "0");  // not proven wrong, only never proven
    EXPECT_EQ(ScoreField("WAITING", "reason"), "not verified within 30 days");
    const auto next = store_->ClaimJob("late", now_, 600);
    ASSERT_TRUE(next);
    EXPECT_EQ(std::to_string(next->scoreId), ScoreField("FRESH", "id"));
    EXPECT_FALSE(store_->ClaimJob("later", now_, 600));
    bool logged = false;
    for (const std::string& line : LogLines()) logged = logged || line.find("dropped 2 replay(s) older than 30 days") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A verifier host that dies mid-job leaves it to the next after its lease;
// one that keeps dying on a replay does not get it for ever.
TEST_P(Verifying, LeasesRunOutAndAbandonedJobsEnd) {
    Start();
    const std::string controller = Golden("controller.kpreplay");
    Upload(SubmitScore("LEASED", kControllerScore), controller);
    Upload(SubmitScore("CURSED", kControllerScore), controller);

    auto job = store_->ClaimJob("ghost", now_, 60);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->submittedScore, kControllerScore);
    EXPECT_EQ(job->body, controller);
    auto second = store_->ClaimJob("ghost-2", now_, 60);
    ASSERT_TRUE(second);
    EXPECT_NE(second->replayId, job->replayId);
    EXPECT_FALSE(store_->ClaimJob("idle", now_, 60));  // both are held

    now_ += 61;
    auto again = store_->ClaimJob("heir", now_, 60);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->replayId, job->replayId);
    EXPECT_EQ(again->attempts, 2);
    VerifyResult done;
    done.verified = true;
    EXPECT_FALSE(store_->FinishJob(job->replayId, "ghost", done, now_));  // the lease went to the heir
    EXPECT_TRUE(store_->FinishJob(job->replayId, "heir", done, now_));

    // The other one loses its verifier on every try.
    for (int attempt = 2; attempt <= kMaxVerifyAttempts; ++attempt) {
        now_ += 61;
        auto retry = store_->ClaimJob("ghost-" + std::to_string(attempt + 1), now_, 60);
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->attempts, attempt);
    }
    now_ += 61;
    EXPECT_FALSE(store_->ClaimJob("next", now_, 60));
    EXPECT_EQ(QueryText("SELECT reason FROM scores WHERE name = 'CURSED'"), "verification never finished (3 tries)");
    EXPECT_EQ(QueryText("SELECT verification FROM scores WHERE name = 'CURSED'"), "2");
}

// Replays that make their verifier crash, spin, sleep, flood its output or
// reach for the network: each is killed by its limits and refused, and the
// next job is verified.
TEST_P(Verifying, HostileReplaysAreKilledByTheirLimits) {
    verifier_ = RealVerifier();
    verifier_.command = KP_SOURCE_DIR "/tests/server/hostile_verifier.sh";
    // Wall time well past CPU time, so a loaded machine still shows which
    // limit a spinner meets.
    verifier_.limits.cpuSeconds = 1;
    verifier_.limits.wallMilliseconds = 10000;
    setenv("KP_REAL_VERIFIER", KP_VERIFY_EXE, 1);
    verifier_.keepEnvironment.push_back("KP_REAL_VERIFIER");
    Start();
    char port[8];
    std::snprintf(port, sizeof port, "%05d", port_);
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
    };
    const Case cases[] = {
        {"CRASHER", "CRASH", "crashed on this replay (signal 11)"},
        {"SPINNER", "SPIN0", "limits exceeded: more than 1 s of CPU time"},
        {"SLEEPER", "SLEEP", "limits exceeded: ran longer than 10 s"},
        {"CHATTER", "CHATT", "limits exceeded: the verifier wrote too much"},
        {"NETTER", std::string("NETWK") + port, "the verifier failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(Upload(SubmitScore(c.name, kControllerScore), c.body)->status, 202);
    const std::string good = SubmitScore("GOOD", kControllerScore);
    EXPECT_EQ(Upload(good, Golden("controller.kpreplay"))->status, 202);
    Drain(90s);
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreField(c.name, "verification"), "2") << c.name;
        EXPECT_NE(ScoreField(c.name, "reason").find(c.reason), std::string::npos)
            << c.name << ": " << ScoreField(c.name, "reason");
    }
    EXPECT_EQ(ScoreField("GOOD", "verification"), "1") << ScoreField("GOOD", "reason");
}

// A database from before replays were verified: its scores stay, unverified,
// and take no place on the default table.
TEST(Schema, AFirstVersionDatabaseIsUpgradedWithItsScoresUnverified) {
    const std::string path = ::testing::TempDir() + "/schema-one-" + std::to_string(getpid()) + ".db";
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE schema_version(version INTEGER NOT NULL);"
                           "CREATE TABLE scores(id INTEGER PRIMARY KEY, name TEXT NOT NULL, score INTEGER NOT NULL,"
                           " country TEXT NOT NULL, created INTEGER NOT NULL);"
                           "CREATE INDEX scores_rank ON scores(score DESC, created, id);"
                           "CREATE TABLE used_tokens(nonce TEXT PRIMARY KEY, keep_until INTEGER NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO schema_version VALUES(1);"
                           "INSERT INTO scores(name, score, country, created) VALUES('OLDTIMER', 7000, 'NL', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        const auto store = OpenScoreStore("sqlite:" + path);
        EXPECT_TRUE(store->Table(TableFilter{}).empty());
        TableFilter all;
        all.includeUnverified = true;
        const auto rows = store->Table(all);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, "OLDTIMER");
        EXPECT_EQ(rows[0].verification, kp::scores::Verification::Unverified);
    }
    OpenScoreStore("sqlite:" + path);  // and opens again as it is
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Stores, Verifying, ::testing::ValuesIn(StoreKinds()),
                         [](const auto& info) { return info.param; });

// The memory limit, on a program that is not built with the sanitizers.
TEST(Sandbox, AMemoryHogFailsWithinItsAddressSpace) {
    SandboxLimits limits;
    limits.memoryBytes = int64_t{256} << 20;
    limits.cpuSeconds = 10;
    limits.wallMilliseconds = 20000;
    std::string why;
    const auto filter = SyscallFilter::Make(why);
    EXPECT_EQ(why, "");
    const SandboxResult run =
        RunSandboxed({"/usr/bin/python3", "-c", "x = bytearray(1 << 31)\nprint('{}')"}, "", limits, filter.get());
    EXPECT_TRUE(run.exited);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("MemoryError"), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
}

TEST(Sandbox, NoFileIsWrittenAndNoSocketMade) {
    SandboxLimits limits;
    std::string why;
    const auto filter = SyscallFilter::Make(why);
    const std::string file = ::testing::TempDir() + "/sandbox-write-" + std::to_string(getpid());
    const SandboxResult run = RunSandboxed(
        {"/usr/bin/python3", "-c",
         "import socket, sys\n"
         "try:\n    f = open(sys.argv[1], 'w')\n    f.write('x' * 10)\n    f.close()\n    print('wrote')\n"
         "except OSError: print('no-write')\n"
         "try:\n    socket.socket()\n    print('socket')\nexcept OSError: print('no-socket')\n",
         file},
        "", limits, filter.get());
    EXPECT_EQ(run.output, "no-write\nno-socket\n") << run.errors;
    std::remove(file.c_str());
}

TEST(Judge, EveryOutcomeOfARun) {
    SandboxLimits limits;
    limits.cpuSeconds = 10;
    limits.wallMilliseconds = 30000;
    const auto exited = [](std::string output, int code = 0) {
        SandboxResult r;
        r.started = r.exited = true;
        r.exitCode = code;
        r.output = std::move(output);
        return r;
    };
    const auto signalled = [](int signal) {
        SandboxResult r;
        r.started = true;
        r.signal = signal;
        return r;
    };
    SandboxResult notStarted;
    notStarted.error = "fork: no memory";
    SandboxResult timedOut = signalled(SIGKILL);
    timedOut.timedOut = true;
    SandboxResult flooded = signalled(SIGKILL);
    flooded.outputTooLong = true;
    // As kelpmoor-verify prints them: what every answer carries, then the
    // challenge (null, or its text and times), then a refusal's fields.
    const std::string facts =
        R"("hash":"92399b942cb83d43","ended":true,"gameMs":143280,"passedMs":0,"lateTicks":0,"focusLosses":0,)";
    const std::string challenge(protocol::kChallengeChars, 'Q');
    const std::string match =
        R"({"score":955,"level":8,"ticks":14328,"match":true,)" + facts + R"("challenge":null})";
    const auto matchWith = [&](const std::string& changed) {
        return R"({"score":955,"level":8,"ticks":14328,"match":true,)" + changed + "}";
    };
    struct Case {
        const char* what;
        SandboxResult run;
        bool verified;
        bool ourFault;
        const char* reason;
        int64_t submitted = 955;
    };
    const Case cases[] = {
        {"a match at the score sent", exited(match + "\n"), true, false, ""},
        {"a match at another score", exited(match), false, false, "score differs: the game reaches 955, 900 was sent", 900},
        {"a refusal", exited(R"({"score":0,"level":0,"ticks":0,"match":false,)" + facts +
                             R"("challenge":null,"refusal":"desync","firstDiff":3,"reason":"desync at checkpoint 3"})"),
         false, false, "desync: desync at checkpoint 3"},
        {"a match with its challenge",
         exited(matchWith(facts + R"("challenge":")" + challenge + R"(","challengeTick":0,"challengeMs":0)")), true,
         false, ""},
        {"a hash not of 16 digits", exited(matchWith(R"("hash":"92399B942CB83D43","ended":true,"gameMs":1,"challenge":null)")),
         false, false, "without its hash, end or game time"},
        {"no game time", exited(matchWith(R"("hash":"92399b942cb83d43","ended":true,"challenge":null)")), false, false,
         "without its hash, end or game time"},
        {"a game time past the longest game",
         exited(matchWith(R"("hash":"92399b942cb83d43","ended":true,"gameMs":99999999999,"challenge":null)")), false,
         false, "without its hash, end or game time"},
        {"a game time past 2^63",
         exited(matchWith(R"("hash":"92399b942cb83d43","ended":true,"gameMs":18446744073709551615,"challenge":null)")),
         false, false, "without its hash, end or game time"},
        {"an end that is no boolean", exited(matchWith(R"("hash":"92399b942cb83d43","ended":1,"gameMs":1,"challenge":null)")),
         false, false, "without its hash, end or game time"},
        {"no challenge field", exited(matchWith(R"("hash":"92399b942cb83d43","ended":true,"gameMs":1)")), false, false,
         "without its challenge"},
        {"a challenge of another shape", exited(matchWith(facts + R"("challenge":"short","challengeMs":0)")), false,
         false, "malformed challenge"},
        {"a challenge that is a number", exited(matchWith(facts + R"("challenge":7)")), false, false,
         "without its challenge"},
        {"a challenge after the game's end",
         exited(matchWith(facts + R"("challenge":")" + challenge + R"(","challengeMs":143281)")), false, false,
         "malformed challenge or its time"},
        {"a challenge without its time", exited(matchWith(facts + R"("challenge":")" + challenge + "\"")), false, false,
         "malformed challenge or its time"},
        {"the time of no challenge", exited(matchWith(facts + R"("challenge":null,"challengeMs":5)")), false, false,
         "the time of a challenge it has not"},
        {"a match of a game that never ended",
         exited(matchWith(R"("hash":"92399b942cb83d43","ended":false,"gameMs":1,"challenge":null)")), false, false,
         "unfinished"},
        {"two lines", exited(match + "\n" + match + "\n"), false, false, "more than one short line"},
        {"not JSON", exited("match"), false, false, "not a JSON object"},
        {"a score out of range", exited(R"({"score":1e99,"level":8,"ticks":1,"match":true})"), false, false,
         "without its score"},
        {"a refusal without reason", exited(R"({"score":0,"level":0,"ticks":0,"match":false})"), false, false,
         "without its reason"},
        {"silence", exited("", 1), false, false, "the verifier failed (exit status 1, no answer)"},
        {"a crash", signalled(SIGSEGV), false, false, "crashed on this replay (signal 11)"},
        {"CPU time", signalled(SIGXCPU), false, false, "more than 10 s of CPU time"},
        {"wall clock", timedOut, false, false, "ran longer than 30 s"},
        {"a flood", flooded, false, false, "wrote too much"},
        {"no verifier", notStarted, false, true, "could not be started: fork: no memory"},
        {"exec failed", exited("", 127), false, true, "could not be started"},
    };
    for (const Case& c : cases) {
        const VerifyResult r = Judge(c.run, c.submitted, limits);
        EXPECT_EQ(r.verified, c.verified) << c.what;
        EXPECT_EQ(r.ourFault, c.ourFault) << c.what;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
        if (c.verified) {
            EXPECT_EQ(r.level, 8);
        }
    }
}

}  // namespace
}  // namespace kp::scores::test
