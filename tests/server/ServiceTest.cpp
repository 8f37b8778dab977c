// The service over real HTTP on loopback, against each store: the game's
// exchange, every refusal, the table page and the JSON, the rate limit, and
// one token raced by many clients.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>

#include "scores/Base32Text.h"
#include "server/TablePage.h"
#include "server/Token.h"
#include "tests/server/ServiceFixture.h"

namespace kp::scores::test {
namespace {

using Service = ServiceFixture;

// Goes through the game's own exchange: ask for a token, submit a score with it, then read the row
// back from the store, the JSON, the page of all scores and the game's table.
TEST_P(Service, TheGamesExchangeStoresTheRowForTheTableAndTheJson) {
    Start();
    // The availability check answers "OK|" and then fields split by "|". The game reads a token
    // from its fifth field.
    const auto check = Get("/cgi/version.pl?version&prg=KelpmoorRaid");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 200);
    ASSERT_EQ(check->body.compare(0, 3, "OK|"), 0);
    ASSERT_EQ(check->body.back(), '|');  // the game takes the fifth field only when a "|" follows
    // This is the token the game would send back as p in its submission.
    const std::string p = ReplyFifthField(check->body);
    ASSERT_FALSE(p.empty());

    // Inf builds the inf parameter from the fields and SubmitTarget puts it into a submission
    // path, so this is the request the game makes.
    const auto sent = Get(SubmitTarget(Inf("BOB", 1200, p, "NL")));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    EXPECT_EQ(sent->body, "OK\n");

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "BOB");
    EXPECT_EQ(rows[0].score, 1200);
    EXPECT_EQ(rows[0].country, "NL");
    // The row's time comes from the fixture's clock now_, which the test moves itself, not from
    // the wall clock.
    EXPECT_EQ(rows[0].created, now_.load());

    // Until its game is re-run, the score shows only among all scores,
    // marked as such.
    const auto json = Get("/api/scores?limit=10&all=1");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");
    EXPECT_NE(json->body.find(R"("name":"BOB")"), std::string::npos) << json->body;
    EXPECT_NE(json->body.find(R"("score":1200)"), std::string::npos) << json->body;
    EXPECT_NE(json->body.find(R"("verified":false)"), std::string::npos) << json->body;
    EXPECT_EQ(Get("/api/scores")->body.find("BOB"), std::string::npos);

    const auto page = Get("/scores?all=1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page->body.find("<td class=\"name\">BOB</td><td class=\"score\">1200</td><td class=\"country\">NL</td>"),
              std::string::npos)
        << page->body;
    EXPECT_NE(page->body.find(">not verified<"), std::string::npos);
    EXPECT_NE(page->body.find("name=\"viewport\""), std::string::npos);
    // The game's table view (show&type=0) lists verified scores only, so BOB must be absent.
    const auto shown = Get("/cgi/version.pl?prg=KelpmoorRaid&show&type=0");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_EQ(shown->body.find(">BOB<"), std::string::npos);

    // One line per request, saying its kind and status and nothing it
    // carried. A line is written once its answer is out, so their order
    // may differ from the requests'.
    std::vector<std::string> lines;
    // Polls for up to 200 × 5 ms, about a second, until the six requests above (availability,
    // submission, two api, page, table) have all logged.
    for (int i = 0; i < 200 && (lines = LogLines()).size() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(lines.size(), 6u);
    // The counts add up to the six lines awaited above: 1 + 1 + 2 + 1 + 1.
    const std::pair<const char*, long> kinds[] = {
        {" availability 200 ", 1}, {" submission 200 ", 1}, {" api 200 ", 2}, {" page 200 ", 1}, {" table 200 ", 1}};
    for (const auto& [kind, count] : kinds)
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(kind) != std::string::npos; }),
                  count)
            << kind;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("BOB"), std::string::npos) << line;
        // Looks for the token's first 20 characters, so no prefix of the token shows up in a log
        // line.
        EXPECT_EQ(line.find(p.substr(0, 20)), std::string::npos) << line;
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }
}

// Every refused request stores nothing, spends no token of a later good
// submission, and leaves the service answering.
struct Refusal {
    // A label for SCOPED_TRACE, so a failure names its case.
    const char* what;
    // The status this refusal must get.
    int status;
    // Builds the request target against the fixture. It may take tokens or move the clock while
    // doing so.
    std::function<std::string(ServiceFixture&)> target;
};

// A suite of its own, instantiated over every store kind like Service.
class Refusals : public ServiceFixture {
protected:
    std::string Submit(std::string_view name, int64_t score, std::string_view p, std::string_view country,
                       char key = KP_SCORE_KEY[0]) {
        return SubmitTarget(Inf(name, score, p, country, key));
    }
};

TEST_P(Refusals, StoreNothingAndTheServiceGoesOn) {
    Start();
    // The cases run in order on one running service. The "expired token" case moves now_ forward
    // and leaves it there, so every later case takes its token at the later time.
    const std::vector<Refusal> cases = {
        {"no token", 400, [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 1200, "", "NL")); }},
        {"token not of a token's shape", 403, [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 1200, "7", "NL")); }},
        {"token signed with another secret", 403,
         [](auto& f) {
             // A signer with the same kind of secret but different bytes. Its token has the right
             // shape and a signature this service refuses.
             const TokenSigner other("another secret, thirty-two bytes");
             // Issued at the service's own current time, so only the signature is wrong.
             return f.SubmitTarget(f.Inf("BOB", 1200, other.Issue(f.now_.load()), "NL"));
         }},
        {"token with its time changed", 403,
         [](auto& f) {
             std::string p = f.Token();
             // Changes the character just before the first dot to 9, or to 8 when it is already 9.
             // The token therefore always differs from the one that was signed.
             p[p.find('.') - 1] = p[p.find('.') - 1] == '9' ? '8' : '9';
             return f.SubmitTarget(f.Inf("BOB", 1200, p, "NL"));
         }},
        {"expired token", 403,
         [](auto& f) {
             const std::string p = f.Token();
             // One second past the token's lifetime. The clock stays here for the rest of the
             // cases.
             f.now_ += kTokenLifetimeSeconds + 1;
             return f.SubmitTarget(f.Inf("BOB", 1200, p, "NL"));
         }},
        {"token from the future", 403,
         [](auto& f) {
             const TokenSigner same(kSecret);
             // The right secret, but dated an hour after the service's clock.
             return f.SubmitTarget(f.Inf("BOB", 1200, same.Issue(f.now_.load() + 3600), "NL"));
         }},
        {"another key", 400, [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 1200, f.Token(), "NL", '#')); }},
        {"empty name", 400, [](auto& f) { return f.SubmitTarget(f.Inf("", 1200, f.Token(), "NL")); }},
        {"eleven-character name", 400,
         [](auto& f) { return f.SubmitTarget(f.Inf("ABCDEFGHIJK", 1200, f.Token(), "NL")); }},
        {"name with markup", 400, [](auto& f) { return f.SubmitTarget(f.Inf("<b>X</b>", 1200, f.Token(), "NL")); }},
        {"name with a space", 400, [](auto& f) { return f.SubmitTarget(f.Inf("BO B", 1200, f.Token(), "NL")); }},
        {"name with a UTF-8 letter", 400,
         [](auto& f) { return f.SubmitTarget(f.Inf("B\xc3\x96" "B", 1200, f.Token(), "NL")); }},
        {"eleven-character country", 400,
         [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 1200, f.Token(), "NETHERLANDS")); }},
        {"country with a dash", 400, [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 1200, f.Token(), "N-L")); }},
        {"score of 2^31", 400, [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 2147483648LL, f.Token(), "NL")); }},
        {"huge score", 400,
         [](auto& f) { return f.SubmitTarget(f.Inf("BOB", 99999999999999LL, f.Token(), "NL")); }},
        {"negative score", 400, [](auto& f) { return f.SubmitTarget(f.Inf("BOB", -1, f.Token(), "NL")); }},
        {"inf one symbol short", 400,
         [](auto& f) {
             // A correct inf with its last symbol removed.
             std::string inf = f.Inf("BOB", 1200, f.Token(), "NL");
             // pop_back drops exactly one symbol, so the encoded text is one short.
             inf.pop_back();
             return f.SubmitTarget(inf);
         }},
        {"inf with a symbol changed", 400,
         [](auto& f) {
             std::string inf = f.Inf("BOB", 1200, f.Token(), "NL");
             // Writes 'A', or 'B' when the symbol is already 'A', so the symbol always changes.
             inf[3] = inf[3] == 'A' ? 'B' : 'A';  // inside "type=0|"
             return f.SubmitTarget(inf);
         }},
        {"inf in lower case", 400,
         [](auto& f) {
             std::string inf = f.Inf("BOB", 1200, f.Token(), "NL");
             // Every symbol lower-cased. The letters stay the same, but the submission must still
             // be refused.
             for (char& c : inf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return f.SubmitTarget(inf);
         }},
        {"empty inf", 400, [](auto& f) { return f.SubmitTarget(""); }},
        {"inf of text, not symbols", 400,
         [](auto& f) { return f.SubmitTarget("type=0|name=BOB|score=1200|key=K|p=" + f.Token() + "|add=|z="); }},
        {"fields out of order", 400,
         [](auto& f) {
             // Every field is present and valid, but score comes before name.
             std::string data = "type=0|score=1200|name=BOB|key=" + std::string(1, KP_SCORE_KEY[0]) + "|p=" +
                                f.Token() + "|add=NL|z=";
             while (data.size() % 5) data += '0';
             // The loop above pads the text with '0' to a whole number of five-byte groups before
             // encoding, so only the field order is wrong.
             return f.SubmitTarget(Base32TextEncode(data));
         }},
        {"something after z", 400,
         [](auto& f) {
             // A proper submission followed by one more field after the closing z=.
             std::string data = "type=0|name=BOB|score=1200|key=" + std::string(1, KP_SCORE_KEY[0]) + "|p=" +
                                f.Token() + "|add=NL|z=|score=9";
             while (data.size() % 5) data += '0';
             // Padded the same way as the out-of-order case, so the extra field is the only fault.
             return f.SubmitTarget(Base32TextEncode(data));
         }},
        {"oversized query", 414, [](auto& f) { return f.SubmitTarget(std::string(4000, 'A')); }},
        {"query past the HTTP library's limit", 414, [](auto& f) { return f.SubmitTarget(std::string(20000, 'A')); }},
        {"broken escape", 400, [](auto&) { return std::string("/cgi/version.pl?hs&prg=KelpmoorRaid&inf=%G1"); }},
        {"inf given twice", 400,
         [](auto& f) {
             // One well-formed inf, repeated below as a second inf parameter.
             const std::string inf = f.Inf("BOB", 1200, f.Token(), "NL");
             // Both copies carry the same valid token. The refusal comes from the repetition
             // alone.
             return f.SubmitTarget(inf + "&inf=" + inf);
         }},
        {"another program", 404,
         [](auto& f) { return "/cgi/version.pl?hs&prg=Other&inf=" + f.Inf("BOB", 1200, f.Token(), "NL"); }},
        {"no query", 404, [](auto&) { return std::string("/cgi/version.pl"); }},
        {"another path", 404, [](auto&) { return std::string("/cgi/other.pl?version&prg=KelpmoorRaid"); }},
        {"show of another type", 404, [](auto&) { return std::string("/cgi/version.pl?prg=KelpmoorRaid&show&type=1"); }},
    };
    // After each case, nothing is stored, the body does not start with "OK", and the availability
    // check still answers 200.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // c.target runs first, so any token it takes and any clock move happen before this
        // request.
        const auto res = Get(c.target(*this));
        ASSERT_TRUE(res) << "no answer";
        EXPECT_EQ(res->status, c.status) << res->body;
        EXPECT_NE(res->body.compare(0, 2, "OK"), 0) << res->body;
        // Checked after every case, so a case that wrongly stored a row fails at that case and not
        // later.
        EXPECT_TRUE(Rows().empty());
        EXPECT_EQ(Status("/cgi/version.pl?version&prg=KelpmoorRaid"), 200);
    }
    // And a good one still goes through.
    EXPECT_EQ(Status(SubmitTarget(Inf("BOB", 1200, Token(), "NL"))), 200);
    // Exactly one row, the good submission. Every refusal before it stored nothing.
    EXPECT_EQ(Rows().size(), 1u);
}

// Once a token is used, a second submission with it gets 403 and the first row is left as it was.
TEST_P(Refusals, AReplayedTokenIsRefusedAndTheFirstRowStays) {
    Start();
    const std::string p = Token();
    EXPECT_EQ(Status(SubmitTarget(Inf("FIRST", 500, p, "NL"))), 200);
    const auto replay = Get(SubmitTarget(Inf("SECOND", 900, p, "DE")));
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->status, 403);
    // The reply body tells a used token apart from the other 403 refusals.
    EXPECT_EQ(replay->body, "ERR|token used\n");
    // Still used at the end of its life, and expired after it.
    now_ += kTokenLifetimeSeconds;
    // At exactly the token's lifetime after issue, the token still counts as used and is refused.
    EXPECT_EQ(Status(SubmitTarget(Inf("THIRD", 900, p, "DE"))), 403);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "FIRST");
}

// The used token must come from the store, not from the service's memory.
TEST_P(Refusals, ATokenUsedBeforeARestartStaysUsed) {
    Start();
    const std::string p = Token();
    // An empty country is accepted here.
    EXPECT_EQ(Status(SubmitTarget(Inf("FIRST", 500, p, ""))), 200);
    StopService();
    // A fresh store over the same database, so the service that starts next can only know the
    // token from what was written.
    store_ = OpenStore();
    Start();
    EXPECT_EQ(Status(SubmitTarget(Inf("AGAIN", 500, p, ""))), 403);
    EXPECT_EQ(Rows().size(), 1u);
}

// Twelve concurrent requests with the same submission must produce exactly one stored row.
TEST_P(Refusals, OneTokenSentByManyClientsAtOnceIsStoredOnce) {
    Start();
    const std::string target = SubmitTarget(Inf("RACE", 700, Token(), "NL"));
    std::vector<std::future<int>> results;
    // std::launch::async gives each request its own thread. Each thread captures target and the
    // fixture by reference, and both outlive the futures.
    for (int i = 0; i < 12; ++i) results.push_back(std::async(std::launch::async, [&] { return Status(target); }));
    int ok = 0, used = 0;
    for (auto& r : results) {
        const int status = r.get();
        // Every status is either 200 or 403. Any other status counts toward neither total, and the
        // sums would fail.
        ok += status == 200;
        used += status == 403;
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(used, 11);
    EXPECT_EQ(Rows().size(), 1u);
}

// With three submissions a minute allowed, the fourth is refused with 429 and a Retry-After wait.
TEST_P(Service, SubmissionsOverTheRateLimitAreRefusedPerAddress) {
    Start(/*ratePerMinute=*/3);
    // Three fresh tokens and three different scores under one name, all taken.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(SubmitTarget(Inf("BOB", 100 + i, Token(), ""))), 200);
    const std::string p = Token();
    const auto limited = Get(SubmitTarget(Inf("BOB", 999, p, "")));
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    // Until one more is taken: a third of a minute refills one.
    const int wait = std::atoi(limited->get_header_value("Retry-After").c_str());
    // One submission comes back every 60 / 3 = 20 seconds. The test accepts anything from 10 to
    // 20.
    EXPECT_GE(wait, 10);
    EXPECT_LE(wait, 20);
    // The refused fourth submission stored nothing.
    EXPECT_EQ(Rows().size(), 3u);
    // The check and the table are not limited.
    EXPECT_EQ(Status("/cgi/version.pl?version&prg=KelpmoorRaid"), 200);
    EXPECT_EQ(Status("/cgi/version.pl?prg=KelpmoorRaid&show&type=0"), 200);
}

// Each limited kind of request is answered 429, with the wait, once its
// client is past the limit, however it would have been answered otherwise:
// per IPv4 address, per IPv6 address and per IPv6 /64 (four addresses'
// worth). The tests are their clients by the proxy's header, which only a
// trusted proxy may send.
TEST_P(Service, EachLimitHoldsAnAddressAndItsSlash64) {
    // Turns on the operators' listener, which the metrics checks at the end need.
    admin_ = true;
    // Two requests a minute for each limited kind.
    rateLimits_ = {{"availability", 2}, {"challenge", 2}, {"game-end", 2}, {"submission", 2}, {"upload", 2}};
    Start();
    const std::string forged = "1.2.3";  // refused for its token, yet counted
    // Refused for its signature, yet counted.
    const std::string forgedEnd = std::string(protocol::kGameEndPath) + "?c=" +
                                  std::string(protocol::kChallengeChars, 'A') + "&hash=0123456789abcdef";
    struct Kind {
        const char* kind;
        std::function<int()> request;
    };
    const Kind kinds[] = {
        {"availability", [&] { return Status("/cgi/version.pl?version&prg=KelpmoorRaid"); }},
        {"challenge", [&] { return Status(protocol::kChallengePath); }},
        {"game-end",
         [&] {
             // -1 stands for no answer, so a missing reply can never match 429.
             const auto res = PostEnd(forgedEnd);
             return res ? res->status : -1;
         }},
        {"submission", [&] { return Status(SubmitTarget(Inf("BOB", 1, forged, "NL"))); }},
        {"upload",
         [&] {
             const auto res = Upload(forged, "a replay");
             return res ? res->status : -1;
         }},
    };
    // Each kind has its own count, so every kind starts this address sequence fresh.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        const auto from = [&](const std::string& address) {
            clientAddress_ = address;
            return k.request();
        };
        // The first request from this IPv4 address is not limited.
        EXPECT_NE(from("198.51.100.7"), 429);
        EXPECT_NE(from("::ffff:198.51.100.7"), 429);  // the same client
        // The third request from the address: one plain and one IPv4-mapped request have used up
        // its two.
        EXPECT_EQ(from("198.51.100.7"), 429);
        // The next IPv4 address is a separate client.
        EXPECT_NE(from("198.51.100.8"), 429);
        // Each of four addresses in the same /64 gets its two requests and then a 429. Those four
        // addresses use up what the /64 itself is allowed.
        for (int host = 1; host <= 4; ++host) {
            const std::string address = "2001:db8:7::" + std::to_string(host);
            EXPECT_NE(from(address), 429) << address;
            EXPECT_NE(from(address), 429) << address;
            EXPECT_EQ(from(address), 429) << address;
        }
        EXPECT_EQ(from("2001:db8:7::99"), 429);  // a fresh address of a spent /64
        EXPECT_NE(from("2001:db8:8::99"), 429);  // the next /64 is another client
    }
    // The availability kind is already spent for this address, so its next request shows the wait.
    clientAddress_ = "198.51.100.7";
    const auto limited = Get("/cgi/version.pl?version&prg=KelpmoorRaid");
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    const int wait = std::atoi(limited->get_header_value("Retry-After").c_str());
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 30);  // two a minute: one back in half a minute
    // Asked from the same spent address.
    EXPECT_EQ(Status("/api/scores"), 200);  // the table is not limited

    // Uploads too large to read count as uploads, and a client past its
    // limit is turned away before its size is looked at.
    clientAddress_ = "198.51.100.20";
    // A fresh address. Its first two oversized uploads get 413, and both count against its upload
    // limit of two.
    EXPECT_EQ(OversizedUpload(forged).substr(0, 13), "HTTP/1.1 413 ");
    EXPECT_EQ(OversizedUpload(forged).substr(0, 13), "HTTP/1.1 413 ");
    // The third is past the limit and gets 429, even though it is oversized too.
    EXPECT_EQ(OversizedUpload(forged).substr(0, 13), "HTTP/1.1 429 ");
    // 198.51.100.7, four IPv6 addresses and one of a spent /64, and the last.
    EXPECT_EQ(Metric("kelpmoor_scores_uploads_refused_total{reason=\"rate_limited\"}"), 7);
    EXPECT_EQ(Metric("kelpmoor_scores_uploads_refused_total{reason=\"too_large\"}"), 2);

    // Without the trust, the header names nobody: every request is the
    // connection's, whatever it claims.
    StopService();
    // Restarted without trusting the proxy header.
    trustProxy_ = false;
    Start();
    // The claimed addresses are ignored. Both requests count against the loopback connection
    // itself, which is allowed two.
    for (const char* claimed : {"192.0.2.1", "192.0.2.2"}) {
        clientAddress_ = claimed;
        EXPECT_EQ(Status("/cgi/version.pl?version&prg=KelpmoorRaid"), 200) << claimed;
    }
    clientAddress_ = "192.0.2.3";
    // A third claimed address, yet it is the same loopback client's third request, so it is
    // limited.
    EXPECT_EQ(Status("/cgi/version.pl?version&prg=KelpmoorRaid"), 429);
}

// Rows are stored past the service's checks, so the test can see that rendering escapes stored
// text and cuts the table at a hundred.
TEST_P(Service, TheTableRanksTheBestHundredAndEscapesEveryStoredText) {
    // Rows written past the checks (by hand, or by an older server) are
    // still shown as text, never as markup.
    // Appended, not "P" + std::to_string(i): GCC 12 at -O3 warns falsely
    // (-Wrestrict) on a literal added to a temporary string.
    auto numbered = [](char prefix, int i) {
        // Builds the prefix followed by the number, for example 'P' and 7 give "P7".
        std::string text(1, prefix);
        text += std::to_string(i);
        return text;
    };
    std::vector<NewScore> batch;
    for (int i = 0; i < 105; ++i)
        batch.push_back({{numbered('P', i), 1000 + i, "C", 1'700'000'000 + i}, numbered('n', i), 0});
    // The highest score, with markup in the name and every HTML special character in the country.
    batch.push_back({{"<script>alert(1)</script>", 5000, "\"&'<>", 1'700'000'000}, "evil", 0});
    // Ties P104 at 1104 but was created later (1'700'000'999 against 1'700'000'104), so it ranks
    // right below P104.
    batch.push_back({{"TIE", 1104, "LATE", 1'700'000'999}, "tie", 0});
    store_->AddBatch(batch);
    // Written straight into the database, bypassing the store, so every row counts as verified and
    // bound with a replay and appears in the default table.
    ExecSql("UPDATE scores SET verification = 1, bound = 1, level = 4, ticks = 6000, replay_id = id");
    Start();

    const auto page = Get("/cgi/version.pl?prg=KelpmoorRaid&show&type=0");
    ASSERT_TRUE(page);
    const std::string& html = page->body;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&quot;&amp;&#39;&lt;&gt;"), std::string::npos);
    // Counts the rank cells, one for each row shown.
    size_t rows = 0;
    for (size_t at = html.find("<td class=\"rank\">"); at != std::string::npos;
         at = html.find("<td class=\"rank\">", at + 1))
        ++rows;
    // There are 107 rows and only the top hundred show.
    EXPECT_EQ(rows, 100u);
    // Highest first; of two equal scores the earlier one ranks higher.
    EXPECT_LT(html.find(">P104<"), html.find(">TIE<"));
    // Ranks: the markup row is 1, P104 is 2, TIE is 3, then Pk is 107 − k. That makes P7 rank 100
    // and drops P6, which would be rank 101.
    EXPECT_NE(html.find("<td class=\"rank\">100</td><td class=\"name\">P7</td>"), std::string::npos);
    EXPECT_EQ(html.find(">P6<"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);

    // The two best rows in order. TIE, third, is left out.
    const auto json = Get("/api/scores?limit=2");
    ASSERT_TRUE(json);
    // JSON carries the stored name as it is, not HTML-escaped.
    EXPECT_NE(json->body.find(R"("name":"<script>alert(1)</script>","rank":1)"), std::string::npos) << json->body;
    EXPECT_NE(json->body.find(R"("name":"P104","rank":2)"), std::string::npos) << json->body;
    EXPECT_EQ(json->body.find("TIE"), std::string::npos);

    // A limit must be plain digits from 1 to 100. "1e2" is refused even though it means 100.
    for (const char* bad : {"0", "101", "-1", "abc", "", "1e2"})
        EXPECT_EQ(Status(std::string("/api/scores?limit=") + bad), 400) << bad;
    EXPECT_EQ(Status("/api/scores"), 200);
}

// Every route's answers are counted under a kind of their own, so an
// operator can tell a flood of uploads from a flood of table reads; only
// what is refused before its route is known counts as "other".
TEST_P(Service, EveryRouteIsCountedUnderItsOwnKind) {
    // Turns on the operators' listener, which the metrics text read below needs.
    admin_ = true;
    Start();
    // An accepted submission, so the upload case with this token gets 202.
    const std::string token = SubmitScore("KINDS", 10);
    // A direct client for the POST case, which the fixture's helpers do not send.
    httplib::Client client("127.0.0.1", port_);
    // Sends the target exactly as written, without httplib escaping it.
    client.set_url_encode(false);
    // -1 stands for no answer, which matches no expected status.
    const auto status = [](const httplib::Result& res) { return res ? res->status : -1; };
    struct Case {
        const char* kind;
        int status;
        std::function<int()> request;
    };
    const Case cases[] = {
        {"table", 200, [&] { return Status("/cgi/version.pl?prg=KelpmoorRaid&show&type=0"); }},
        {"unknown", 404, [&] { return Status("/cgi/version.pl?what"); }},
        {"malformed", 400, [&] { return Status("/cgi/version.pl?version&version"); }},
        {"too-long", 414, [&] { return Status("/cgi/version.pl?" + std::string(2000, 'a')); }},
        {"game", 405, [&] { return status(client.Post("/cgi/version.pl", "x", "text/plain")); }},
        {"api", 200, [&] { return Status("/api/scores"); }},
        {"page", 200, [&] { return Status("/scores"); }},
        {"static", 404, [&] { return Status("/static/none.png"); }},
        {"replay", 404, [&] { return Status("/replays/1"); }},
        {"web", 404, [&] { return Status("/web/watch.js"); }},
        {"watch", 404, [&] { return Status("/watch/1"); }},
        {"upload", 202, [&] { return status(Upload(token, "a replay")); }},
        {"challenge", 200, [&] { return Status(protocol::kChallengePath); }},
        {"challenge", 400, [&] { return Status(std::string(protocol::kChallengePath) + "?again"); }},
        {"game-end", 202,
         [&] {
             return status(PostEnd(std::string(protocol::kGameEndPath) + "?c=" + Challenge() + "&hash=0123456789abcdef"));
         }},
        {"game-end", 400, [&] { return status(PostEnd(std::string(protocol::kGameEndPath) + "?hash=0123456789abcdef")); }},
        {"game-end", 405, [&] { return Status(protocol::kGameEndPath); }},
        {"upload", 404, [&] { return status(Upload(Token(), "a replay")); }},
        {"upload", 413,
         [&] {
             // Refused on its declared length, before a byte of the body is read.
             return OversizedUpload(Token()).rfind("HTTP/1.1 413 ", 0) == 0 ? 413 : -1;
         }},
        {"other", 404, [&] { return Status("/nowhere"); }},
    };
    // Each request goes out once, so each kind and status pair should appear in the counters.
    for (const Case& c : cases) EXPECT_EQ(c.request(), c.status) << c.kind;
    // Counted once the answer is out, which may be after the client has it.
    std::string text;
    // Looks for the whole series name followed by a space, so one status cannot match another that
    // only starts with it. It reads text by reference, which the loop below keeps refreshing.
    const auto counted = [&](const Case& c) {
        return text.find("kelpmoor_scores_requests_total{kind=\"" + std::string(c.kind) + "\",status=\"" +
                         std::to_string(c.status) + "\"} ") != std::string::npos;
    };
    // Rereads the metrics for up to 100 × 20 ms, about two seconds, until every case is counted.
    for (int i = 0; i < 100; ++i) {
        text = MetricsText();
        if (std::all_of(std::begin(cases), std::end(cases), counted)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const Case& c : cases) EXPECT_TRUE(counted(c)) << c.kind << " " << c.status << " in\n" << text;
    // Each of the five limited kinds also has a timing series.
    for (const char* kind : {"availability", "submission", "upload", "challenge", "game-end"})
        EXPECT_NE(text.find("kelpmoor_scores_request_duration_seconds_count{kind=\"" + std::string(kind) + "\"} "),
                  std::string::npos)
            << kind;
    // Nothing counted as other was answered 202.
    EXPECT_EQ(text.find("kind=\"other\",status=\"202\""), std::string::npos);
}

// With no rows, the game's table shows its message and the JSON is an empty first page.
TEST_P(Service, TheEmptyTableSaysSo) {
    Start();
    const auto page = Get("/cgi/version.pl?prg=KelpmoorRaid&show&type=0");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("No verified scores yet."), std::string::npos);
    const auto json = Get("/api/scores");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->body, "{\"page\":1,\"scores\":[],\"total\":0}\n");
}

TEST_P(Service, ADatabaseWithANewerSchemaIsRefusedAndAnOlderStartIsKept) {
    // One row, so the test can check that reopening keeps data.
    store_->AddBatch({{{"KEPT", 10, "", 1}, "kept", 0}});
    // The store is closed before reopening, so both stores are never open on the database
    // together.
    store_.reset();
    store_ = OpenStore();  // opening again keeps what is there
    ASSERT_EQ(Rows().size(), 1u);
    store_.reset();
    const std::string current = std::to_string(kSchemaVersion), next = std::to_string(kSchemaVersion + 1);
    // Sets the stored version one above what this server knows.
    ExecSql("UPDATE schema_version SET version = " + next + " WHERE version = " + current);
    // Opening must throw, and the message must name both versions.
    try {
        OpenStore();
        FAIL() << "a newer schema was opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("schema version " + next + ", newer than this server's " + current),
                  std::string::npos)
            << e.what();
    }
    // Puts the version back, then opens the database again.
    ExecSql("UPDATE schema_version SET version = " + current + " WHERE version = " + next);
    store_ = OpenStore();
}

// A database of the second schema, as the service left it before uploads
// were counted: upgraded in place, on either store, with what it held.
TEST_P(Service, ASecondVersionDatabaseIsUpgradedInPlace) {
    // Closed first, so the files can be removed or the tables dropped.
    store_.reset();
    const bool sqlite = GetParam() == "sqlite";
    if (sqlite) {
        // SQLite's write-ahead log and shared-memory files go too, so nothing of the old database
        // survives.
        for (const char* file : {"scores.db", "scores.db-wal", "scores.db-shm"}) std::filesystem::remove(dir_ / file);
    } else {
        // Drops every table this schema and the hand-built one use. Lowering client_min_messages
        // hides the notices PostgreSQL gives for tables that do not exist.
        ExecSql("SET client_min_messages TO WARNING;"
                "DROP TABLE IF EXISTS refused_uploads, replays, scores, used_tokens, end_reports, schema_version");
    }
    // The identity column and the byte type are spelled differently on each engine, and everything
    // else is shared text.
    const std::string id = sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    const std::string blob = sqlite ? "BLOB" : "BYTEA";
    // A byte literal for each engine. For example, "ab" becomes 6162, written x'6162' for SQLite
    // and '\x6162'::bytea for PostgreSQL.
    const auto bytes = [&](const std::string& text) {
        std::string hex;
        for (unsigned char c : text) {
            char two[3];
            // Two hex digits per byte. The buffer of 3 leaves room for the terminating NUL.
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        return sqlite ? "x'" + hex + "'" : "'\\x" + hex + "'::bytea";
    };
    // Builds the second schema by hand and fills it with three scores whose verification and
    // replay state differ: SHOWN verified, REFUSED refused with a reason, and WAITING still in the
    // queue.
    ExecSql("CREATE TABLE schema_version(version INTEGER NOT NULL);"
            "CREATE TABLE scores(id " + id + ", name TEXT NOT NULL, score BIGINT NOT NULL, country TEXT NOT NULL,"
            " created BIGINT NOT NULL, nonce TEXT, verification INTEGER NOT NULL DEFAULT 0,"
            " reason TEXT NOT NULL DEFAULT 'no replay', level INTEGER NOT NULL DEFAULT 0,"
            " ticks BIGINT NOT NULL DEFAULT 0, replay_id BIGINT NOT NULL DEFAULT 0);"
            "CREATE INDEX scores_rank ON scores(score DESC, created, id);"
            "CREATE UNIQUE INDEX scores_nonce ON scores(nonce) WHERE nonce IS NOT NULL;"
            "CREATE INDEX scores_verified_rank ON scores(verification, score DESC, created, id);"
            "CREATE TABLE used_tokens(nonce TEXT PRIMARY KEY, keep_until BIGINT NOT NULL);"
            "CREATE INDEX used_tokens_age ON used_tokens(keep_until);"
            "CREATE TABLE replays(id " + id + ", score_id BIGINT NOT NULL UNIQUE REFERENCES scores(id),"
            " body " + blob + " NOT NULL, state INTEGER NOT NULL, lease_until BIGINT NOT NULL DEFAULT 0,"
            " worker TEXT NOT NULL DEFAULT '', attempts INTEGER NOT NULL DEFAULT 0,"
            " reason TEXT NOT NULL DEFAULT '', created BIGINT NOT NULL, finished BIGINT NOT NULL DEFAULT 0);"
            "CREATE INDEX replays_queue ON replays(state, id);"
            "CREATE TABLE refused_uploads(id " + id + ", created BIGINT NOT NULL, nonce TEXT NOT NULL,"
            " size BIGINT NOT NULL, reason TEXT NOT NULL);"
            "INSERT INTO schema_version(version) VALUES(1);"
            "INSERT INTO schema_version(version) VALUES(2);"
            "INSERT INTO scores(name, score, country, created, nonce, verification, reason) VALUES"
            " ('SHOWN', 900, 'NL', 1, 'n-shown', 1, ''),"
            " ('REFUSED', 800, 'NL', 1, 'n-refused', 2, 'score differs'),"
            " ('WAITING', 700, 'NL', 1, 'n-waiting', 0, 'queued for verification');"
            "INSERT INTO replays(score_id, body, state, reason, created) SELECT id, " + bytes("the shown game") +
            ", 2, '', 1 FROM scores WHERE name = 'SHOWN';"
            "INSERT INTO replays(score_id, body, state, reason, created) SELECT id, " + bytes("the refused game") +
            ", 3, 'score differs', 1 FROM scores WHERE name = 'REFUSED';"
            "INSERT INTO replays(score_id, body, state, created) SELECT id, " + bytes("the waiting game") +
            ", 0, 1 FROM scores WHERE name = 'WAITING';"
            "UPDATE scores SET replay_id = (SELECT r.id FROM replays r WHERE r.score_id = scores.id)"
            " WHERE name IN ('SHOWN', 'REFUSED');"
            "INSERT INTO refused_uploads(created, nonce, size, reason) VALUES (1, 'n-none', 9, 'no accepted submission');");

    // Opening the store is what upgrades the database.
    store_ = OpenStore();
    // The upgrade finishes at the current schema version.
    EXPECT_EQ(QueryText("SELECT max(version) FROM schema_version"), std::to_string(kSchemaVersion));
    // The upgrade removes the table of refused uploads.
    EXPECT_EQ(QueryText(sqlite ? "SELECT count(*) FROM sqlite_master WHERE name = 'refused_uploads'"
                               : "SELECT count(*) FROM pg_tables WHERE tablename = 'refused_uploads'"),
              "0");
    const std::string ofScore = "FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.name = ";
    // The refused replay's body is emptied, but its reason is kept.
    EXPECT_EQ(QueryText("SELECT length(r.body) " + ofScore + "'REFUSED'"), "0");
    EXPECT_EQ(QueryText("SELECT r.reason " + ofScore + "'REFUSED'"), "score differs");
    // The new upload count is 1 for the score that had a replay.
    EXPECT_EQ(QueryText("SELECT uploads FROM scores WHERE name = 'SHOWN'"), "1");
    // The verified replay keeps its body through the upgrade.
    const auto shown = store_->Replay(std::stoll(QueryText("SELECT replay_id FROM scores WHERE name = 'SHOWN'")));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body, "the shown game");
    // Claimed at time 2 as worker "upgraded". The only job waiting is WAITING's replay, still in
    // state 0 after the upgrade.
    const auto job = store_->ClaimJob("upgraded", 2, 60);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->body, "the waiting game");
    // A score holds more than one replay now: the refused one's player may
    // still send theirs, the verified one's nobody.
    EXPECT_EQ(store_->AddReplay("n-refused", "again", "someone", 2, {}, "").outcome, UploadOutcome::Queued);
    // A verified score takes no more replays.
    EXPECT_EQ(store_->AddReplay("n-shown", "again", "someone", 2, {}, "").outcome, UploadOutcome::AlreadySent);
    // Verified before games were bound to challenges: it proves no game
    // started here, so it leaves the default table for the table of all.
    EXPECT_EQ(QueryText("SELECT bound FROM scores WHERE name = 'SHOWN'"), "0");
    // The default filter shows only bound verified scores, and after the upgrade there are none.
    EXPECT_TRUE(store_->Table(TableFilter{}).empty());
    TableFilter all;
    all.includeUnverified = true;
    const auto rows = store_->Table(all);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].name, "SHOWN");
    EXPECT_FALSE(rows[0].bound);
    // The upgrade creates the end-report table empty.
    EXPECT_EQ(QueryText("SELECT count(*) FROM end_reports"), "0");
    store_.reset();
    // A second open leaves the upgraded database as it was, with all three scores.
    store_ = OpenStore();  // and opens again as it is
    EXPECT_EQ(Rows().size(), 3u);
}

// Uses the store kind as the test name's last part, for example
// Stores/Service.TheEmptyTableSaysSo/sqlite.
std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
// Every Service test runs once per store kind from StoreKinds.
INSTANTIATE_TEST_SUITE_P(Stores, Service, ::testing::ValuesIn(StoreKinds()), StoreName);
// The Refusals suite runs over the same kinds.
INSTANTIATE_TEST_SUITE_P(Stores, Refusals, ::testing::ValuesIn(StoreKinds()), StoreName);

}  // namespace
}  // namespace kp::scores::test
