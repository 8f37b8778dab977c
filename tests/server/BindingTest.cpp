// Challenges bind a verified score to a game started with this service and
// played when it claims: the challenge's signature, the queries that carry
// it, the binding rules, and a table of attacks on a real service with a
// real verifier, each game recorded by the sim in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "replay/GameState.h"
#include "replay/ReplayFile.h"
#include "replay/ServiceProtocol.h"
#include "server/Challenge.h"
#include "server/Query.h"
#include "server/VerifierAnswer.h"
#include "tests/SimHarness.h"
#include "tests/server/ServiceFixture.h"

namespace kp::scores::test {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kNowMs = 1'800'000'000'000;

// A genuine challenge spelt with spare bits set: the same bytes, another text.
std::string Respelt(std::string challenge) {
    // The last character moves to its neighbour in the base64 alphabet, so A, Q and g become B, R
    // and h, and any other last character becomes 'x'; the cases below expect the checker to
    // refuse such text as malformed rather than decode it.
    char& last = challenge.back();
    last = last == 'A' ? 'B' : last == 'Q' ? 'R' : last == 'g' ? 'h' : 'x';
    return challenge;
}

// Each case gives a text and the result ChallengeSigner::Check must give it: Valid only for texts
// this signer minted in their exact spelling, Forged for well-formed texts whose signature fails,
// and Malformed for texts of the wrong form.
TEST(Challenges, OnlyTheOnesThisSecretMintedCheck) {
    const ChallengeSigner signer(kSecret);
    // A fixed nonce makes two mints that differ only in their issue time, so the case minted at
    // kNowMs - 1 differs from the good one only in its time field.
    const std::string nonce(kChallengeNonceBytes, '\x5a');
    // Minting at the fixed kNowMs lets the decoded issue time be compared exactly further down.
    const std::string good = signer.Mint(kNowMs, nonce);
    ASSERT_EQ(good.size(), protocol::kChallengeChars);
    ASSERT_TRUE(protocol::IsChallengeText(good));
    // Mint without a nonce draws one itself, so two challenges minted in the same millisecond
    // still differ.
    EXPECT_NE(signer.Mint(kNowMs), signer.Mint(kNowMs));  // a fresh nonce each time

    std::string flipped = good;
    // Swapping between 'a' and 'b' always changes the character, whichever of the two it was.
    flipped[20] = flipped[20] == 'a' ? 'b' : 'a';  // inside the nonce
    std::string stamped = good;
    stamped[3] = stamped[3] == 'a' ? 'b' : 'a';  // inside the issue time
    struct Case {
        const char* what;
        std::string text;
        ChallengeCheck check;
    };
    const Case cases[] = {
        {"as minted", good, ChallengeCheck::Valid},
        {"minted at another time", signer.Mint(kNowMs - 1, nonce), ChallengeCheck::Valid},
        {"a nonce changed", flipped, ChallengeCheck::Forged},
        {"its time changed", stamped, ChallengeCheck::Forged},
        {"another secret's", ChallengeSigner("another secret, thirty-two bytes").Mint(kNowMs, nonce),
         ChallengeCheck::Forged},
        {"the same bytes spelt otherwise", Respelt(good), ChallengeCheck::Malformed},
        {"one character short", good.substr(1), ChallengeCheck::Malformed},
        {"one character more", good + "A", ChallengeCheck::Malformed},
        {"standard base64's alphabet", std::string(protocol::kChallengeChars - 1, '+') + "A",
         ChallengeCheck::Malformed},
        {"padded", good.substr(0, protocol::kChallengeChars - 2) + "==", ChallengeCheck::Malformed},
        {"empty", "", ChallengeCheck::Malformed},
    };
    // Check writes the issue time it decodes into its second argument.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from -1 means an issued value Check never wrote fails the range test for valid
        // cases.
        int64_t issued = -1;
        EXPECT_EQ(signer.Check(c.text, issued), c.check);
        // The valid cases were minted at kNowMs or kNowMs - 1, so a decoded time must lie in that
        // range.
        if (c.check == ChallengeCheck::Valid) {
            EXPECT_GE(issued, kNowMs - 1);
            EXPECT_LE(issued, kNowMs);
        }
    }
    // The range above admits either time, so the challenge minted at kNowMs is checked again for
    // its exact issue time.
    int64_t issued = 0;
    ASSERT_EQ(signer.Check(good, issued), ChallengeCheck::Valid);
    EXPECT_EQ(issued, kNowMs);
}

TEST(ChallengeQueries, TheUploadAndTheEndReportTakeOnlyTheirKeys) {
    // The query parsers only split keys, so any text of the right length serves as c; the
    // signature is checked elsewhere.
    const std::string c(protocol::kChallengeChars, 'Q');
    struct Upload {
        std::string raw;
        bool taken;
        const char* token;
        std::string challenge;
    };
    // An upload needs a non-empty p, and may carry c once; c is taken even when empty or short. A
    // bare key without '=', a repeated key, an unknown key such as hash, an empty p, and the value
    // %01 each make the query refused.
    const Upload uploads[] = {
        {"p=T", true, "T", ""},
        {"p=T&c=" + c, true, "T", c},
        {"c=" + c + "&p=T", true, "T", c},
        {"p=T&c=short", true, "T", "short"},  // taken as sent; its form is the signature's to check
        {"p=T&c", false, "", ""},
        {"p=T&c=", true, "T", ""},
        {"p=T&c=" + c + "&c=" + c, false, "", ""},
        {"p=T&hash=0123456789abcdef", false, "", ""},
        {"c=" + c, false, "", ""},
        {"p=", false, "", ""},
        {"p=T&c=%01", false, "", ""},
    };
    // ASSERT stops the case when parsing succeeds or fails against the table, so fields are only
    // read from a parsed query.
    for (const Upload& u : uploads) {
        SCOPED_TRACE(u.raw);
        const auto q = ParseUploadQuery(u.raw);
        ASSERT_EQ(q.has_value(), u.taken);
        if (!q) continue;
        EXPECT_EQ(q->token, u.token);
        EXPECT_EQ(q->challenge, u.challenge);
    }
    struct End {
        std::string raw;
        bool taken;
    };
    // An end report needs exactly c and hash, each once and in either order. The hash must be 16
    // lowercase hex digits and c must not be empty.
    const End ends[] = {
        {"c=" + c + "&hash=0123456789abcdef", true},
        {"hash=0123456789abcdef&c=" + c, true},
        {"c=" + c + "&hash=0123456789ABCDEF", false},
        {"c=" + c + "&hash=0123456789abcde", false},
        {"c=" + c + "&hash=0123456789abcdef0", false},
        {"c=" + c + "&hash=0123456789abcdeg", false},
        {"c=" + c, false},
        {"hash=0123456789abcdef", false},
        {"c=&hash=0123456789abcdef", false},
        {"c=" + c + "&hash=0123456789abcdef&p=T", false},
        {"c=" + c + "&c=" + c + "&hash=0123456789abcdef", false},
        {"c=" + c + "&hash=0123456789abcdef&hash=0123456789abcdef", false},
        {"", false},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.raw);
        const auto q = ParseGameEndQuery(e.raw);
        ASSERT_EQ(q.has_value(), e.taken);
        if (!q) continue;
        // All the accepted end queries carry the same c and hash, so one pair of checks covers
        // them.
        EXPECT_EQ(q->challenge, c);
        EXPECT_EQ(q->hash, "0123456789abcdef");
    }
}

// The binding rules on their own: what the replay holds, what the upload
// named, what the service knows of the challenge, and the clocks.
TEST(Binding, EachRuleDecides) {
    const std::string c(protocol::kChallengeChars, 'Q');
    const std::string other(protocol::kChallengeChars, 'R');
    const std::string hash = "0123456789abcdef";
    constexpr int64_t kIssued = kNowMs;
    // A game of 100 s from the challenge's arrival (at 4 s) to its end.
    VerifierAnswer game;
    game.match = game.ended = true;
    game.hash = hash;
    game.gameMs = 104'000;
    game.challenge = c;
    game.challengeMs = 4'000;
    // This builds the facts of a genuine, unspent challenge issued at kIssued, whose end report
    // came wallMs later and named hash h.
    const auto reported = [&](int64_t wallMs, std::string h = "0123456789abcdef") {
        ChallengeFacts f;
        f.genuine = true;
        f.issuedMs = kIssued;
        f.end = EndReport{c, std::move(h), kIssued, kIssued + wallMs};
        return f;
    };
    // The facts are taken from a report that is then dropped, which leaves a genuine challenge
    // with no end report.
    ChallengeFacts unreported = reported(0);
    unreported.end.reset();
    ChallengeFacts forged = reported(100'000);
    forged.genuine = false;
    ChallengeFacts spent = reported(100'000);
    spent.spent = true;
    VerifierAnswer unchallenged = game;
    unchallenged.challenge.reset();
    struct Case {
        const char* what;
        VerifierAnswer answer;
        std::string uploaded;
        ChallengeFacts facts;
        TimeRules rules;
        bool verified, bound;
        const char* reason;
    };
    // Worked bounds for D = 100,000 ms. With the default rules, W from 98,000 to 160,000 ms binds,
    // so the slack is 60 s. With tight rules the limit is 105,000 ms. At game speed 10,000, D
    // counts as 10 ms: the floor is below 0 and the limit is 10 + 60,000 = 60,010 ms, which is why
    // 60,011 fails.
    const TimeRules real;
    TimeRules fast;
    fast.gameSpeed = 10'000;
    TimeRules tight;
    tight.slackMs = 5'000;
    const Case cases[] = {
        {"played in real time", game, c, reported(100'500), real, true, true, ""},
        {"a replay without a challenge", unchallenged, c, reported(100'500), real, true, false, "not bound: no challenge"},
        {"an upload without c", game, "", reported(100'500), real, true, false, "not bound: no challenge"},
        {"another challenge named", game, other, reported(100'500), real, false, false,
         "challenge: the replay's challenge is not the one"},
        {"a forged challenge", game, c, forged, real, false, false, "challenge: not one this service gave"},
        {"a spent challenge", game, c, spent, real, false, false, "challenge: spent"},
        {"no end report", game, c, unreported, real, true, false, "not bound: the game's end was never reported"},
        {"an end report of another game", game, c, reported(100'500, "fedcba9876543210"), real, false, false,
         "challenge: the end report names another game"},
        // D = 100 s: W from D - 2 s to D + the slack.
        {"the earliest a report may come", game, c, reported(98'000), real, true, true, ""},
        {"computed faster than real time", game, c, reported(97'999), real, false, false,
         "time: computed faster than real time: 100.0 s of game in 98.0 s"},
        {"reported at once", game, c, reported(0), real, false, false,
         "time: computed faster than real time: 100.0 s of game in 0.0 s"},
        {"the latest a report may come", game, c, reported(160'000), real, true, true, ""},
        {"slow motion", game, c, reported(160'001), real, false, false,
         "time: the game took 160.0 s of wall-clock time for 100.0 s of play"},
        {"slow motion past a tighter slack", game, c, reported(105'001), tight, false, false, "time: the game took"},
        {"reported at once at the tests' game speed", game, c, reported(0), fast, true, true, ""},
        {"slow motion at the tests' game speed", game, c, reported(60'011), fast, false, false, "time: the game took"},
    };
    // Bind takes a result already verified by replay, the verifier's answer, the challenge the
    // upload named, a lookup of what the service knows of that challenge, and the time rules. It
    // sets verified, bound, reason and challenge on the result.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VerifyResult result;
        // Bind only narrows a verified result, so every case starts from one.
        result.verified = true;
        int asked = 0;
        Bind(result, k.answer, k.uploaded,
             [&](const std::string& challenge) {
                 ++asked;
                 EXPECT_EQ(challenge, c);
                 return k.facts;
             },
             k.rules);
        EXPECT_EQ(result.verified, k.verified) << result.reason;
        EXPECT_EQ(result.bound, k.bound) << result.reason;
        // find of an empty reason always succeeds, so the bound cases rely on the separate
        // empty-reason check below.
        EXPECT_NE(result.reason.find(k.reason), std::string::npos) << result.reason;
        if (k.bound) {
            EXPECT_EQ(result.reason, "");
            EXPECT_EQ(result.challenge, c);
        }
        // A result Bind turns unverified carries no challenge.
        if (!k.verified) {
            EXPECT_EQ(result.challenge, "");
        }
        EXPECT_LE(asked, 1);
    }
    // A refused run stays refused, whatever its challenge.
    VerifyResult refused;
    // The reason is set but verified is never set to true, so Bind receives a result that is not
    // verified.
    refused.reason = "desync: at checkpoint 3";
    // Even with facts that would bind, Bind leaves such a result unverified and keeps its reason
    // as it was.
    Bind(refused, game, c, [&](const std::string&) { return reported(100'500); }, real);
    EXPECT_FALSE(refused.verified);
    EXPECT_EQ(refused.reason, "desync: at checkpoint 3");
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game played by the sim from the menu to Yes in the exit question, as the
// game plays it against a service: with a challenge when one is given (it
// arrives as the game starts), `during` scripted in the game.
struct Played {
    // The bytes of the replay file the sim kept.
    std::string replay;
    std::string endReport;  // the path and query of the end report the game sent; empty: none
    int64_t score = 0;
    int64_t gameMs = 0;     // from the challenge's arrival (its first tick) to the end
};

// The script starts the sim with a fixed seed, so one seed and script give the same game.
Played Play(const std::string& challenge, const std::string& during = "tick 600\n", int seed = 6) {
    kp::test::SimRun run;
    std::string script = "seed " + std::to_string(seed) + "\nstart\n";
    // With a challenge, the sim's HTTP host is scripted to answer the game's challenge request
    // with "OK|" and the text.
    if (!challenge.empty()) script += "challenge on\nhttp reply OK|" + challenge + "\n";
    // Past the level banner, while which Escape does nothing.
    script += "key enter\nkey enter\n" + during + "tick 250\nkey escape\ntick 5\nmove 300 360\npress left\ntick 5\n";
    // The replay is found by the name the sim gives for the last one kept, inside the run's
    // directory.
    run.Run(script);
    Played p;
    const std::string kept = run.sim().LastReplay();
    EXPECT_FALSE(kept.empty()) << "the script ended no game";
    if (kept.empty()) return p;
    p.replay = ReadBytes(run.Directory() / kept);
    // Score and game time come from the replay's own end record, so they match what the verifier
    // will read.
    const replay::ReplayFile file = replay::Decode(p.replay);
    p.score = file.end.score;
    p.gameMs = static_cast<int64_t>(file.end.gameMs);
    // Every post the game made is scanned; the URL is cut from the end-report path on, and when
    // several match the last one is kept.
    for (const auto& post : run.sim().Host().TakePosts()) {
        const size_t path = post.url.find(protocol::kGameEndPath);
        if (path != std::string::npos) p.endReport = post.url.substr(path);
    }
    return p;
}

// Decodes, changes and re-encodes the file, so an edit reaches the verifier as a well-formed file
// rather than as damaged bytes.
std::string Edited(const std::string& bytes, const std::function<void(replay::ReplayFile&)>& change) {
    replay::ReplayFile f = replay::Decode(bytes);
    change(f);
    return replay::Encode(f);
}

class Challenged : public ServiceFixture {
protected:
    // Names of the table's rows in table order; with all set, unverified rows are listed too.
    std::vector<std::string> Names(bool all) {
        TableFilter filter;
        filter.includeUnverified = all;
        std::vector<std::string> names;
        for (const ScoreRow& row : store_->Table(filter)) names.push_back(row.name);
        return names;
    }
    // Seconds of wall clock in which a game of gameMs is played.
    static int64_t PlayingSeconds(int64_t gameMs) { return (gameMs + 999) / 1000; }
};

// How one attack is made and sent: the replay, the upload's c, and the end
// reports posted after `secondsToReport` of the service's clock.
struct Sent {
    // The replay bytes to upload.
    std::string replay;
    int64_t score = 0;
    // The challenge the upload names; empty: none.
    std::string challenge;
    // End-report targets, path and query, posted in order before the upload.
    std::vector<std::string> reports;
    // The status every end report of this case must get.
    int reportStatus = 202;
    // How far the service's clock is moved on before the reports are posted.
    int64_t secondsToReport = 0;
};

// Every way a game may try to pass for a bound one, on a real service
// with a real verifier. None reaches the default table unless played as
// it claims; each leaves its reason, and the service goes on.
TEST_P(Challenged, EveryAttackIsRefusedOrKeptOffTheDefaultTable) {
    admin_ = true;
    using V = Verification;
    // Made once, used by several cases.
    std::string honestChallenge;
    Played honest;
    // Fetches the HONEST row's replay as the service serves it, so it only works once HONEST has
    // run, and it runs first in the table.
    const auto served = [&] {
        const auto res = Get("/replays/" + ScoreField("HONEST", "replay_id"));
        EXPECT_TRUE(res && res->status == 200);
        return res ? res->body : std::string();
    };
    // Gets a fresh challenge from the running service, plays a game with it and keeps the game's
    // own end report. A negative seconds means waiting the game's length rounded up to whole
    // seconds, for example 100,001 ms gives 101 s.
    const auto played = [&](const std::string& during, int64_t seconds = -1, int seed = 6) {
        Sent s;
        s.challenge = Challenge();
        const Played p = Play(s.challenge, during, seed);
        s.replay = p.replay;
        s.score = p.score;
        s.reports = {p.endReport};
        s.secondsToReport = seconds < 0 ? PlayingSeconds(p.gameMs) : seconds;
        return s;
    };
    // Each attack gives the game speed its verifier runs at, how its upload is made, and what must
    // follow: the upload's status, the verdict, whether the row is bound, and a part of its
    // reason.
    struct Attack {
        const char* name;  // the player's name: what the case is
        int64_t gameSpeed;
        std::function<Sent()> make;
        int uploadStatus;
        V verification;
        bool bound;
        const char* reason;
    };
    // The order matters: HONEST fills honestChallenge and honest for the cases that reuse them,
    // and the two cases at speed 10000 come last, so the service restarts only once more.
    const Attack attacks[] = {
        {"HONEST", 1,
         [&] {
             // This game's challenge and replay are kept for the attacks that reuse or steal them.
             Sent s = played("tick 600\n");
             honestChallenge = s.challenge;
             honest.replay = s.replay;
             honest.score = s.score;
             return s;
         },
         202, V::Verified, true, ""},
        {"NOCHALLNG", 1,
         [&] {
             // A game without a challenge sends no end report.
             const Played p = Play("");
             EXPECT_TRUE(p.endReport.empty());
             return Sent{p.replay, p.score, "", {}};
         },
         202, V::Verified, false, "not bound: no challenge"},
        {"EDITSTART", 1,
         [&] {
             Sent s = played("tick 600\n");
             // Rewriting the Score field in the start record, then re-encoding, leaves a
             // well-formed file whose start the verifier refuses.
             s.replay = Edited(s.replay, [](replay::ReplayFile& f) {
                 for (auto& [name, value] : f.start.fields)
                     if (name == "Score") value = "123456789";
             });
             return s;
         },
         202, V::Refused, false, "start: "},
        {"CUTSHORT", 1,
         [&] {
             Sent s = played("tick 600\n");
             // Halving the input stream leaves a replay whose play no longer reaches its recorded
             // end.
             s.replay = Edited(s.replay, [](replay::ReplayFile& f) { f.stream.resize(f.stream.size() / 2); });
             return s;
         },
         202, V::Refused, false, "desync: "},
        {"LONGTICK", 1, [&] { return played("tick 50\ntick 1 51\ntick 550\n"); }, 202, V::Refused, false, "time: "},
        {"NOTICKS", 1, [&] { return played("tick 50\nwait 2000\ntick 550\n"); }, 202, V::Refused, false, "time: "},
        {"LIAR", 1,
         [&] {
             Sent s = played("tick 600\n");
             // Ten milliseconds more in the header's game time than the play gives is refused as a
             // header mismatch.
             s.replay = Edited(s.replay, [](replay::ReplayFile& f) { f.end.gameMs += 10; });
             return s;
         },
         202, V::Refused, false, "header: "},
        // Someone else's proven game, downloaded from the table.
        {"STOLEN", 1, [&] { return Sent{served(), honest.score, honestChallenge, {}}; }, 409, V::Unverified, false,
         "no replay"},
        {"STOLENNOC", 1, [&] { return Sent{served(), honest.score, "", {}}; }, 202, V::Verified, false,
         "not bound: no challenge"},
        {"STOLENBYTE", 1,
         [&] {
             // Flipping bit 0x20 of one byte in the middle breaks the file itself, which is
             // refused as damaged.
             std::string bytes = served();
             bytes[bytes.size() / 2] ^= 0x20;
             return Sent{bytes, honest.score, "", {}};
         },
         202, V::Refused, false, "damaged: "},
        {"STOLENDATE", 1,
         [&] {
             // Moving recordedAt on changes the file, but it still names the HONEST challenge,
             // which is spent, so the upload is turned away at the door with 409.
             return Sent{Edited(served(), [](replay::ReplayFile& f) { f.recordedAt += 86400; }), honest.score,
                         honestChallenge, {}};
         },
         409, V::Unverified, false, "no replay"},
        // A second game played with the proven game's challenge.
        {"TWICE", 1,
         [&] {
             // A new game played with the HONEST challenge is refused at the door, because that
             // challenge is already bound.
             const Played p = Play(honestChallenge, "tick 700\n");
             return Sent{p.replay, p.score, honestChallenge, {p.endReport}};
         },
         409, V::Unverified, false, "no replay"},
        {"FORGED", 1,
         [&] {
             // Minted at the service's clock, in ms, with another secret: its end report and its
             // upload are both refused with 403.
             const std::string forged =
                 ChallengeSigner("another secret, thirty-two bytes").Mint(now_.load() * 1000);
             // The replay and the end report carry the forged challenge.
             const Played p = Play(forged);
             Sent s{p.replay, p.score, forged, {p.endReport}};
             // The game's end report is refused as forged.
             s.reportStatus = 403;
             return s;
         },
         403, V::Unverified, false, "no replay"},
        {"RESPELT", 1, [&] { return Sent{honest.replay, honest.score, Respelt(honestChallenge), {}}; }, 403,
         V::Unverified, false, "no replay"},
        // The replay's challenge, and another this service gave, in the upload.
        {"SWAPPED", 1,
         [&] {
             // The replay carries its own challenge, but the upload names a second fresh one, so
             // the two differ.
             Sent s = played("tick 600\n");
             s.challenge = Challenge();
             return s;
         },
         202, V::Refused, false, "challenge: the replay's challenge is not the one its upload named"},
        {"NOREPORT", 1,
         [&] {
             // With no end report the service cannot time the game, so it is verified but not
             // bound.
             Sent s = played("tick 600\n");
             s.reports.clear();
             return s;
         },
         202, V::Verified, false, "not bound: the game's end was never reported"},
        // Only a report of another game came.
        {"OTHERHASH", 1,
         [&] {
             // The game's end query ends with its hash, so its last 16 characters are replaced
             // with another game's hash.
             Sent s = played("tick 600\n");
             const std::string own = s.reports.front();
             s.reports = {own.substr(0, own.size() - 16) + "0123456789abcdef"};
             return s;
         },
         202, V::Refused, false, "challenge: the end report names another game"},
        // A stranger who overheard the challenge reports a wrong hash first:
        // the game's own report, sent after, still counts.
        {"OVERHEARD", 1,
         [&] {
             // Both reports are accepted. The service keeps the first report of each hash, so the
             // game's own report is still found.
             Sent s = played("tick 600\n");
             const std::string own = s.reports.front();
             s.reports = {own.substr(0, own.size() - 16) + "0123456789abcdef", own};
             return s;
         },
         202, V::Verified, true, ""},
        {"FAST", 1, [&] { return played("tick 600\n", 0); }, 202, V::Refused, false,
         "time: computed faster than real time"},
        {"SLOWMO", 1,
         [&] {
             // Waiting 180 s more than the game's length goes past the slack, so the service reads
             // it as slow motion.
             Sent s = played("tick 600\n");
             s.secondsToReport += 60 + 120;
             return s;
         },
         202, V::Refused, false, "time: the game took"},
        // With the tests' game speed: an honest client that computes its
        // games at once, and slow motion still caught.
        {"HONESTFAST", 10000, [&] { return played("tick 600\n", 0, 7); }, 202, V::Verified, true, ""},
        {"SLOWFAST", 10000, [&] { return played("tick 600\n", 61, 7); }, 202, V::Refused, false,
         "time: the game took"},
    };
    // Starting at speed 0 forces a start with the first case's verifier; after that the service
    // restarts only when the speed changes.
    int64_t speed = 0;
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        if (a.gameSpeed != speed) {
            StopService();
            verifier_ = RealVerifier(a.gameSpeed);
            Start();
            speed = a.gameSpeed;
        }
        // The challenge was issued at the service's clock inside make; moving the clock on before
        // the reports makes their receipt time minus issue time equal secondsToReport.
        const Sent s = a.make();
        ASSERT_FALSE(s.replay.empty());
        now_ += s.secondsToReport;
        for (const std::string& report : s.reports) {
            // Every report of a case must get the case's status; an accepted one answers exactly
            // "OK|noted\n".
            const auto res = PostEnd(report);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, s.reportStatus) << report << ": " << res->body;
            if (res->status == 202) {
                EXPECT_EQ(res->body, "OK|noted\n");
            }
        }
        // A fresh score token per attack, under the attack's name, so each verdict can be read
        // back by name.
        const std::string token = SubmitScore(a.name, s.score);
        const auto res = Upload(token, s.replay, protocol::kReplayMediaType, s.challenge);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, a.uploadStatus) << res->body;
        // A 409 means the challenge was spent.
        if (a.uploadStatus == 409) {
            EXPECT_EQ(res->body, "ERR|challenge spent\n");
        }
        Drain();
        // The row's reason is printed with each failed check, so a wrong verdict shows why the
        // service decided as it did.
        const std::string reason = ScoreField(a.name, "reason");
        EXPECT_EQ(ScoreField(a.name, "verification"), std::to_string(static_cast<int>(a.verification))) << reason;
        EXPECT_EQ(ScoreField(a.name, "bound"), a.bound ? "1" : "0") << reason;
        EXPECT_NE(reason.find(a.reason), std::string::npos) << reason;
        // After each attack another endpoint still answers 200, so the service keeps running.
        EXPECT_EQ(Status("/cgi/version.pl?version&prg=KelpmoorRaid"), 200);
    }

    // The default table holds the games played as they claim, and nothing else.
    std::vector<std::string> shown = Names(false);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"HONEST", "HONESTFAST", "OVERHEARD"}));
    const auto json = Get("/api/scores");
    ASSERT_TRUE(json);
    EXPECT_NE(json->body.find(R"("name":"HONEST")"), std::string::npos) << json->body;
    // No row in the default JSON is unbound, and the verified but unbound NOCHALLNG is absent.
    EXPECT_EQ(json->body.find(R"("bound":false)"), std::string::npos) << json->body;
    EXPECT_EQ(json->body.find("NOCHALLNG"), std::string::npos);
    // Among all rows, each marked; refused ones never.
    std::vector<std::string> all = Names(true);
    for (const Attack& a : attacks) {
        const bool listed = std::find(all.begin(), all.end(), a.name) != all.end();
        EXPECT_EQ(listed, a.verification != V::Refused) << a.name;
    }
    const auto page = Get("/scores?all=1");
    ASSERT_TRUE(page);
    // Cuts out the table row holding a name cell, from the <tr before it to the </tr> after it;
    // empty when the name is absent.
    const auto row = [&](const std::string& name) {
        const size_t cell = page->body.find("<td class=\"name\">" + name + "</td>");
        if (cell == std::string::npos) return std::string();
        const size_t start = page->body.rfind("<tr", cell);
        return page->body.substr(start, page->body.find("</tr>", cell) - start);
    };
    // The full page labels each row's state: verified but not bound, not verified, or bound with
    // no such label.
    EXPECT_NE(row("NOCHALLNG").find(">verified, not bound<"), std::string::npos) << row("NOCHALLNG");
    EXPECT_NE(row("STOLEN").find(">not verified<"), std::string::npos) << row("STOLEN");
    EXPECT_EQ(row("HONEST").find("not bound"), std::string::npos) << row("HONEST");
    // The full JSON lists unbound rows too, and marks them with "bound":false.
    const auto allJson = Get("/api/scores?all=1");
    ASSERT_TRUE(allJson);
    EXPECT_NE(allJson->body.find(R"("name":"NOCHALLNG")"), std::string::npos);
    EXPECT_NE(allJson->body.find(R"("bound":false)"), std::string::npos);
}

TEST_P(Challenged, TheChallengeAndTheEndReportAnswer) {
    admin_ = true;
    // Maintenance runs every 50 ms, so the expiry of end reports can be seen within the waits
    // below.
    maintenanceEvery_ = 50ms;
    Start();
    // Fresh each time, never cached, stored nowhere.
    const auto first = Get(protocol::kChallengePath);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-store");
    // The body is "OK|", the challenge, and a newline, so its length is kChallengeChars + 4.
    ASSERT_EQ(first->body.size(), 3 + protocol::kChallengeChars + 1) << first->body;
    EXPECT_EQ(first->body.substr(0, 3), "OK|");
    EXPECT_EQ(first->body.back(), '\n');
    const std::string c = first->body.substr(3, protocol::kChallengeChars);
    const ChallengeSigner signer(kSecret);
    int64_t issued = 0;
    EXPECT_EQ(signer.Check(c, issued), ChallengeCheck::Valid);
    // The service's clock now_ counts seconds, and the issue time in the challenge is in
    // milliseconds.
    EXPECT_EQ(issued, now_.load() * 1000);
    EXPECT_NE(Challenge(), c);
    // A query on the challenge path is refused.
    EXPECT_EQ(Status(std::string(protocol::kChallengePath) + "?again"), 400);
    // Handing out challenges writes nothing to any of these tables.
    for (const char* table : {"scores", "replays", "end_reports", "used_tokens"})
        EXPECT_EQ(QueryText(std::string("SELECT count(*) FROM ") + table), "0") << table;

    const std::string end = protocol::kGameEndPath;
    const std::string hash = "0123456789abcdef";
    const int64_t nowMs = now_.load() * 1000;
    // A challenge exactly kEndReportMaxAgeMs old is still accepted, while one a millisecond older
    // is refused as expired.
    const std::string oldest = signer.Mint(nowMs - kEndReportMaxAgeMs);
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        int status;
        const char* answer;
    };
    // The cases run in order against one service and build on each other: the first three post two
    // distinct hashes for c. The body cases show that 2 bytes pass and 17 do not.
    const Case cases[] = {
        {"the game's report", end + "?c=" + c + "&hash=" + hash, "", 202, "OK|noted\n"},
        {"a second report with another hash", end + "?c=" + c + "&hash=fedcba9876543210", "", 202, "OK|noted\n"},
        {"the game's report again", end + "?c=" + c + "&hash=" + hash, "", 202, "OK|noted\n"},
        {"the oldest challenge a game can have", end + "?hash=" + hash + "&c=" + oldest, "", 202, "OK|noted\n"},
        {"a few bytes of body", end + "?c=" + Challenge() + "&hash=" + hash, "\r\n", 202, "OK|noted\n"},
        {"a body over the cap", end + "?c=" + Challenge() + "&hash=" + hash, std::string(17, 'x'), 413,
         "ERR|body too large\n"},
        {"no hash", end + "?c=" + c, "", 400, "ERR|bad query\n"},
        {"a hash in capitals", end + "?c=" + c + "&hash=0123456789ABCDEF", "", 400, "ERR|bad query\n"},
        {"a key more", end + "?c=" + c + "&hash=" + hash + "&p=1", "", 400, "ERR|bad query\n"},
        {"no query", end, "", 400, "ERR|bad query\n"},
        {"another service's challenge",
         end + "?c=" + ChallengeSigner("another secret, thirty-two bytes").Mint(nowMs) + "&hash=" + hash, "", 403,
         "ERR|challenge forged\n"},
        {"a challenge spelt otherwise", end + "?c=" + Respelt(c) + "&hash=" + hash, "", 403,
         "ERR|challenge malformed\n"},
        {"a challenge too old for any game", end + "?c=" + signer.Mint(nowMs - kEndReportMaxAgeMs - 1) + "&hash=" + hash,
         "", 403, "ERR|challenge expired\n"},
        {"a challenge from the future", end + "?c=" + signer.Mint(nowMs + kChallengeClockSkewMs + 1) + "&hash=" + hash,
         "", 403, "ERR|challenge from the future\n"},
    };
    // The status and the exact body of each answer are checked.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto res = PostEnd(k.target, k.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, k.status);
        EXPECT_EQ(res->body, k.answer);
    }
    // The first report of each hash for a challenge is kept, with when it came.
    EXPECT_EQ(QueryText("SELECT count(*) FROM end_reports WHERE challenge = '" + c + "'"), "2");
    // The clock has not moved since c was issued, so the stored gap is 0.
    EXPECT_EQ(QueryText("SELECT received_ms - issued_ms FROM end_reports WHERE challenge = '" + c + "' AND hash = '" +
                        hash + "'"),
              "0");
    // The four kept are c's two reports, the oldest challenge's report, and the two-byte-body
    // report; the report refused with 413 was not stored.
    EXPECT_EQ(QueryText("SELECT count(*) FROM end_reports"), "4");
    // Reports are kept the longest game and a day, then forgotten.
    now_ += (kEndReportMaxAgeMs + 86'400'000) / 1000 - 60;
    std::this_thread::sleep_for(300ms);  // a few rounds of maintenance
    EXPECT_EQ(QueryText("SELECT count(*) FROM end_reports"), "4");
    // Another 61 s puts every report one second past that limit, so all of them go together.
    now_ += 61;
    // Maintenance runs on its own thread, so the test polls for up to 5 s instead of expecting the
    // deletion at once.
    for (int i = 0; i < 100 && QueryText("SELECT count(*) FROM end_reports") != "0"; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(QueryText("SELECT count(*) FROM end_reports"), "0");
}

// A challenge goes with one job at a time and binds one score: at the door,
// while a replay naming it waits, and at the verdict, where two instances
// finishing jobs for it at once bind it once between them.
TEST_P(Challenged, AChallengeBindsOneScore) {
    // Start is called without a verifier being set, and each verdict below is written to the store
    // by hand.
    Start();  // the verdicts are given by hand
    const std::string c = Challenge();
    const std::string first = SubmitScore("FIRST", 10);
    const std::string second = SubmitScore("SECOND", 10);
    const std::string third = SubmitScore("THIRD", 10);
    const std::string type = protocol::kReplayMediaType;
    // The first upload takes the challenge, so the second, naming it while the first job waits, is
    // turned away with 409.
    ASSERT_EQ(Upload(first, "first replay", type, c)->status, 202);
    const auto waiting = Upload(second, "second replay", type, c);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->status, 409);
    EXPECT_EQ(waiting->body, "ERR|challenge spent\n");
    // The waiting replay's row records the challenge its upload named.
    EXPECT_EQ(QueryText("SELECT r.challenge FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.name = 'FIRST'"),
              c);
    // Refused, the job frees its challenge: a bad replay sent under a
    // challenge someone overheard does not spoil the player's own.
    auto job = store_->ClaimJob("by-hand", now_, 600);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->challenge, c);
    VerifyResult refused;
    refused.reason = "damaged: by hand";
    // Finishing the job as refused frees the challenge, so the second upload under it is now
    // accepted.
    ASSERT_TRUE(store_->FinishJob(job->replayId, "by-hand", refused, now_));
    ASSERT_EQ(Upload(second, "second replay", type, c)->status, 202);
    // A third job names it past the door, as if two instances let both in.
    ASSERT_EQ(Upload(third, "third replay", type)->status, 202);
    ExecSql("UPDATE replays SET challenge = '" + c +
            "' WHERE score_id = (SELECT id FROM scores WHERE name = 'THIRD')");

    // Two instances finish the two jobs at once, each verified and bound.
    const auto a = store_->ClaimJob("instance-a", now_, 600);
    const auto b = store_->ClaimJob("instance-b", now_, 600);
    ASSERT_TRUE(a && b);
    // A second store opened on the same data stands for another instance, with its own connection.
    std::unique_ptr<ScoreStore> other = OpenStore();
    VerifyResult resultA, resultB;
    // Both results claim to be verified and bound to c, so the store must decide between them when
    // they finish.
    for (VerifyResult* r : {&resultA, &resultB}) {
        r->verified = r->bound = true;
        r->challenge = c;
    }
    // FinishJob may rewrite the result it is given: the store that loses the race marks its job
    // unverified and unbound, with reason "challenge: spent".
    std::thread finishA([&] { EXPECT_TRUE(store_->FinishJob(a->replayId, "instance-a", resultA, now_)); });
    std::thread finishB([&] { EXPECT_TRUE(other->FinishJob(b->replayId, "instance-b", resultB, now_)); });
    finishA.join();
    finishB.join();
    EXPECT_NE(resultA.bound, resultB.bound);
    EXPECT_NE(resultA.verified, resultB.verified);
    const VerifyResult& lost = resultA.bound ? resultB : resultA;
    EXPECT_EQ(lost.reason, "challenge: spent");
    EXPECT_EQ(QueryText("SELECT count(*) FROM scores WHERE bound = 1 AND challenge = '" + c + "'"), "1");
    EXPECT_EQ(QueryText("SELECT count(*) FROM scores WHERE verification = 2 AND reason = 'challenge: spent'"), "1");
    const std::string winner = QueryText("SELECT name FROM scores WHERE bound = 1");
    const int64_t winnerId = std::stoll(QueryText("SELECT id FROM scores WHERE bound = 1"));
    // The store reports c as spent for every score except the one it is bound to.
    EXPECT_FALSE(store_->Challenge(c, winnerId, "").spent);
    EXPECT_TRUE(store_->Challenge(c, winnerId + 1000, "").spent);
    // Bound, it is spent for every token.
    const auto after = Upload(SubmitScore("FOURTH", 10), "fourth replay", type, c);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 409);
    EXPECT_EQ(ScoreField(winner, "verification"), "1");
}

// Every Challenged test runs once for each store kind, and each run is named after its kind.
INSTANTIATE_TEST_SUITE_P(Stores, Challenged, ::testing::ValuesIn(StoreKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kp::scores::test
