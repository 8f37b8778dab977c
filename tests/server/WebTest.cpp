// The browser build under /web/ and the pages that play verified games with
// it under /watch/: the form of a file each client gets and how caches keep
// it, names that try to leave the build's folder, and which rows can be
// watched and lead back to the table. Requests go over raw sockets, so the
// Accept-Encoding is exactly the test's (or absent) and nothing is
// decompressed on the way.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "server/TablePage.h"
#include "server/WatchPage.h"
#include "tests/server/ServiceFixture.h"

namespace kp::scores::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWatchPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'self'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string Header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
    bool Has(const std::string& name) const { return headers.count(name) > 0; }
};

Answer ParseAnswer(const std::string& raw) {
    Answer answer;
    const size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
    answer.status = std::stoi(raw.substr(9, 3));
    for (size_t at = raw.find("\r\n") + 2; at < end;) {
        const size_t eol = raw.find("\r\n", at);
        const std::string line = raw.substr(at, eol - at);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = eol + 2;
    }
    answer.body = raw.substr(end + 4);
    return answer;
}

// "&amp;" back to "&": an attribute's URL as a browser follows it.
std::string Unescaped(std::string text) {
    for (size_t at; (at = text.find("&amp;")) != std::string::npos;) text.replace(at, 5, "&");
    return text;
}

// Megabytes, as the game's data is: more than one write takes.
std::string GameData() {
    std::string data(3 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    return data;
}

class Web : public ServiceFixture {
protected:
    // A browser build in small, as `make web` lays one out: the game's
    // WebAssembly with Brotli and gzip copies, its loader with a gzip copy
    // only, the watch page's files, one of every other type served, and
    // what must never be served: a hidden file, a folder, and a link to a
    // file outside.
    void MakeBuild() {
        const fs::path web = dir_ / "web";
        fs::create_directories(web / "sub");
        files_ = {
            {"kelpmoor-raid.wasm", std::string("\0asm\x01\0\0\0", 8) + "the game"},
            {"kelpmoor-raid.wasm.br", "\x1b\x07\x00 brotli copy of the game"},
            {"kelpmoor-raid.wasm.gz", "\x1f\x8b\x08 gzip copy of the game"},
            {"kelpmoor-raid.js", "var Module = {};\n"},
            {"kelpmoor-raid.js.gz", "\x1f\x8b\x08 gzip copy of the loader"},
            {"watch.js", "'use strict';\n"},
            {"watch.css", "main{margin:0}\n"},
            {"play.html", "<!doctype html><title>Play</title>\n"},
            {"index.html", "<!doctype html>\n"},
            {"kelpmoor-raid.data", GameData()},
            {"build.json", "{}\n"},
            {"icon.png", "\x89PNG\r\n"},
            {"logo.svg", "<svg/>\n"},
            {"notes.txt", "notes\n"},
            {"blob.bin", "bytes"},
        };
        for (const auto& [name, bytes] : files_) std::ofstream(web / name, std::ios::binary) << bytes;
        std::ofstream(web / ".hidden", std::ios::binary) << "hidden";
        std::ofstream(web / "sub" / "inner.js", std::ios::binary) << "inner";
        std::ofstream(dir_ / "secret.txt", std::ios::binary) << "the secret outside";
        fs::create_symlink(dir_ / "secret.txt", web / "link.js");
        webDir_ = web.string();
    }

    Answer Fetch(const std::string& target, const std::string& headers = "", std::string_view method = "GET") {
        return ParseAnswer(RawAnswer(method, target, headers));
    }

    // A score sent with a replay (any bytes: its verdict is given by hand);
    // returns the replay's id.
    std::string SubmitWithReplay(const std::string& name, int64_t score) {
        EXPECT_EQ(Upload(SubmitScore(name, score), "a replay")->status, 202) << name;
        return QueryText("SELECT r.id FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.name = '" + name + "'");
    }

    std::map<std::string, std::string> files_;
};

TEST_P(Web, EachFileGoesInTheFormTheClientTakesBestWithItsOwnTag) {
    MakeBuild();
    Start();
    struct Type {
        const char* name;
        const char* type;
        bool copies;  // a compressed copy is there
    };
    const Type types[] = {
        {"kelpmoor-raid.wasm", "application/wasm", true},
        {"kelpmoor-raid.js", "text/javascript; charset=utf-8", true},
        {"watch.css", "text/css; charset=utf-8", false},
        {"index.html", "text/html; charset=utf-8", false},
        {"kelpmoor-raid.data", "application/octet-stream", false},
        {"build.json", "application/json", false},
        {"icon.png", "image/png", false},
        {"logo.svg", "image/svg+xml", false},
        {"notes.txt", "text/plain; charset=utf-8", false},
        {"blob.bin", "application/octet-stream", false},
    };
    for (const Type& t : types) {
        SCOPED_TRACE(t.name);
        // No Accept-Encoding: the plain file, whatever copies there are.
        const Answer a = Fetch(std::string("/web/") + t.name);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.Header("content-type"), t.type);
        EXPECT_EQ(a.body, files_[t.name]);
        EXPECT_FALSE(a.Has("content-encoding"));
        EXPECT_EQ(a.Header("cache-control"), "public, max-age=86400");
        EXPECT_EQ(a.Header("etag").size(), 34u);
        // Only a file with a copy varies by what is accepted.
        EXPECT_EQ(a.Has("vary"), t.copies);
    }

    // The game has both copies, its loader a gzip one only; Brotli wins a tie.
    struct Case {
        const char* accept;  // nullptr: no Accept-Encoding at all
        const char* game;    // the coding each is sent in; "": as it is
        const char* loader;
    };
    const Case cases[] = {
        {nullptr, "", ""},
        {"", "", ""},
        {"gzip, deflate, br, zstd", "br", "gzip"},
        {"gzip", "gzip", "gzip"},
        {"br", "br", ""},
        {"br;q=0, gzip", "gzip", "gzip"},
        {"br, gzip;q=0", "br", ""},
        {"gzip;q=1.0, br;q=0.5", "gzip", "gzip"},
        {"br;q=0.5, gzip;q=0.5", "br", "gzip"},
        {"*", "br", "gzip"},
        {"*;q=0", "", ""},
        {"gzip;q=0.000, *", "br", ""},
        {"BR ; Q=0.001", "br", ""},
        {"x-gzip", "gzip", "gzip"},
        // A weight out of range or malformed refuses its coding.
        {"br;q=2, gzip;q=0.", "", ""},
        {"br;q=0.5x, gzip;q=1.0001", "", ""},
        {"identity;q=0", "", ""},
        {"deflate, compress", "", ""},
    };
    std::map<std::string, std::string> tags;  // "file coding" -> its ETag, the same every time
    for (const Case& c : cases) {
        for (const Type& t : {types[0], types[1]}) {
            const std::string name = t.name;
            const std::string coding = name == "kelpmoor-raid.wasm" ? c.game : c.loader;
            SCOPED_TRACE(name + " for " + (c.accept ? c.accept : "no Accept-Encoding"));
            const Answer a =
                Fetch("/web/" + name, c.accept ? "Accept-Encoding: " + std::string(c.accept) + "\r\n" : "");
            ASSERT_EQ(a.status, 200);
            EXPECT_EQ(a.body, files_[name + (coding == "br" ? ".br" : coding == "gzip" ? ".gz" : "")]);
            EXPECT_EQ(a.Header("content-encoding"), coding);
            EXPECT_EQ(a.Has("content-encoding"), !coding.empty());
            EXPECT_EQ(a.Header("content-type"), t.type);
            EXPECT_EQ(a.Header("vary"), "Accept-Encoding");
            const auto known = tags.emplace(name + " " + coding, a.Header("etag")).first;
            EXPECT_EQ(known->second, a.Header("etag"));
        }
    }
    ASSERT_EQ(tags.size(), 5u);
    std::set<std::string> distinct;
    for (const auto& [form, tag] : tags) distinct.insert(tag);
    EXPECT_EQ(distinct.size(), 5u);  // a cache never takes one form for another

    // Revalidation: each form by its own tag, whatever else the list holds.
    const std::string gz = tags["kelpmoor-raid.wasm gzip"];
    struct Revalidation {
        std::string ifNoneMatch;
        const char* accept;
        int status;
    };
    const Revalidation revalidations[] = {
        {gz, "gzip", 304},
        {"\"other\", W/" + gz, "gzip", 304},
        {"*", "gzip", 304},
        {gz, "br, gzip", 200},  // the Brotli form has another tag
        {gz, "identity", 200},
        {"\"other\"", "gzip", 200},
        {gz.substr(1, gz.size() - 2), "gzip", 200},  // unquoted: no tag at all
    };
    for (const Revalidation& r : revalidations) {
        SCOPED_TRACE(r.ifNoneMatch + " for " + r.accept);
        const Answer a = Fetch("/web/kelpmoor-raid.wasm",
                               "If-None-Match: " + r.ifNoneMatch + "\r\nAccept-Encoding: " + r.accept + "\r\n");
        EXPECT_EQ(a.status, r.status);
        if (r.status != 304) continue;
        EXPECT_TRUE(a.body.empty());
        // What a 304 says replaces what the cache keeps: the same type,
        // coding and validator, never the plain text of an empty answer.
        EXPECT_EQ(a.Header("content-type"), "application/wasm");
        EXPECT_EQ(a.Header("content-encoding"), "gzip");
        EXPECT_EQ(a.Header("etag"), gz);
        EXPECT_EQ(a.Header("vary"), "Accept-Encoding");
        EXPECT_EQ(a.Header("cache-control"), "public, max-age=86400");
    }

    const Answer head = Fetch("/web/kelpmoor-raid.wasm", "Accept-Encoding: br\r\n", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("content-encoding"), "br");
    EXPECT_EQ(head.Header("content-length"), std::to_string(files_["kelpmoor-raid.wasm.br"].size()));
    EXPECT_TRUE(head.body.empty());
}

TEST_P(Web, NothingOutsideTheBuildsOwnPlainFilesIsServed) {
    MakeBuild();
    Start();
    for (const char* path :
         {"/web/../secret.txt", "/web/..%2Fsecret.txt", "/web/%2e%2e/secret.txt", "/web/%2E%2E%2Fsecret.txt",
          "/web/..", "/web/.hidden", "/web/%2Ehidden", "/web/a%2Fb", "/web/sub%2Finner.js", "/web/sub/inner.js",
          "/web/sub", "/web/link.js", "/web/", "/web", "/web//watch.js", "/web/./watch.js", "/web/watch.js/",
          "/web/watch%2Ejs", "/web/%77atch.js", "/web/WATCH.JS", "/web/watch.js%00", "/web/watch.js;x",
          "/web/-watch.js", "/webwatch.js"}) {
        const Answer a = Fetch(path, "Accept-Encoding: br, gzip\r\n");
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << path;
    }
    // A loader may add a query to get past a cache; it names the same file.
    const Answer queried = Fetch("/web/watch.js?v=3");
    EXPECT_EQ(queried.status, 200);
    EXPECT_EQ(queried.body, files_["watch.js"]);
}

// The whole game is the build's own page, under the watch pages' policy,
// asked again each time; nothing else lives under /play/.
TEST_P(Web, ThePlayPageIsTheBuildsOwnUnderTheWatchPolicy) {
    MakeBuild();
    Start();
    const Answer play = Fetch("/play/");
    EXPECT_EQ(play.status, 200);
    EXPECT_EQ(play.body, files_["play.html"]);
    EXPECT_EQ(play.Header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(play.Header("content-security-policy"), kWatchPagePolicy);
    EXPECT_EQ(play.Header("cache-control"), "no-cache");
    EXPECT_EQ(Fetch("/play/", "If-None-Match: " + play.Header("etag") + "\r\n").status, 304);
    for (const char* path : {"/play", "/play/x", "/play/play.html", "/play/../web/watch.js"})
        EXPECT_EQ(Fetch(path).status, 404) << path;
    EXPECT_NE(Fetch("/scores").body.find("<a href=\"/play/\">"), std::string::npos);
}

TEST_P(Web, WithoutTheBuildNothingIsWatched) {
    Start();
    EXPECT_EQ(Fetch("/play/").status, 404);
    const std::string replay = SubmitWithReplay("ALONE", 100);
    JudgeNext(true, true);
    EXPECT_EQ(Fetch("/web/watch.js").status, 404);
    const Answer watch = Fetch("/watch/" + replay);
    EXPECT_EQ(watch.status, 404);
    EXPECT_EQ(watch.Header("content-type"), "text/html; charset=utf-8");
    const Answer page = Fetch("/scores");
    ASSERT_NE(page.body.find(">ALONE<"), std::string::npos);
    EXPECT_NE(page.body.find("href=\"/replays/" + replay + "\""), std::string::npos);
    EXPECT_EQ(page.body.find("/watch/"), std::string::npos);
    EXPECT_EQ(page.body.find("/play/"), std::string::npos);
    EXPECT_EQ(Fetch("/api/scores").body.find("watch"), std::string::npos);
}

// A verified row with its replay stored can be watched, and its page leads
// back to the table's page that shows it: bound ones on the default table,
// the others among all rows. Nothing else has a watch page.
TEST_P(Web, EveryVerifiedRowCanBeWatchedAndLeadsBackToItsRow) {
    MakeBuild();
    // A hundred verified rows ahead push the bound one to the second page;
    // their replays were never stored.
    std::vector<NewScore> ahead;
    for (int i = 0; i < kTableRows; ++i) {
        std::string name = "AHEAD";
        name += std::to_string(i);
        ahead.push_back({{name, 10000 + i, "NL", 1'700'000'000}, name, 0});
    }
    store_->AddBatch(ahead);
    ExecSql("UPDATE scores SET verification = 1, bound = 1, level = 3, ticks = 100, replay_id = id + 1000000");
    Start();
    const std::string bound = SubmitWithReplay("BOUND", 500);
    const std::string loose = SubmitWithReplay("LOOSE", 20000);
    const std::string refused = SubmitWithReplay("REFUSED", 600);
    const std::string waiting = SubmitWithReplay("WAITING", 30000);
    JudgeNext(true, true);
    JudgeNext(true, false);
    JudgeNext(false);
    // As a name the table shows may read, stored before names were checked.
    ExecSql("UPDATE scores SET name = 'B<i>&''\"', level = 6 WHERE name = 'BOUND'");

    const Answer page = Fetch("/watch/" + bound);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.Header("content-security-policy"), kWatchPolicy);
    EXPECT_EQ(page.Header("cache-control"), "no-store");
    const std::string boundRow = "score-" + QueryText("SELECT id FROM scores WHERE replay_id = " + bound);
    const std::string back = "/scores?page=2#" + boundRow;
    EXPECT_NE(page.body.find("<main id=\"watch\" data-replay=\"/replays/" + bound + "\" data-back=\"" + back +
                             "\" data-score=\"500\" data-level=\"6\">"),
              std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("<title>Watch B&lt;i&gt;&amp;&#39;&quot;'s 500 points \u2013 Kelpmoor Raid</title>"),
              std::string::npos);
    EXPECT_NE(page.body.find("<a id=\"leave\" href=\"" + back + "\">Leave</a>"), std::string::npos);
    const Answer table = Fetch(back.substr(0, back.find('#')));
    EXPECT_NE(table.body.find("<tr id=\"" + boundRow + "\">"), std::string::npos);
    EXPECT_NE(table.body.find("<a href=\"/watch/" + bound + "\">Watch<span class=\"vh\"> of B&lt;i&gt;&amp;&#39;&quot;&#39;s "
                              "500 points</span></a>"),
              std::string::npos);
    // The table keeps its own policy: no scripts at all.
    EXPECT_EQ(table.Header("content-security-policy").find("script"), std::string::npos);

    const Answer loosePage = Fetch("/watch/" + loose);
    ASSERT_EQ(loosePage.status, 200);
    const std::string looseRow = "score-" + QueryText("SELECT id FROM scores WHERE replay_id = " + loose);
    const size_t at = loosePage.body.find("data-back=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string href = Unescaped(loosePage.body.substr(at + 11, loosePage.body.find('"', at + 11) - at - 11));
    EXPECT_EQ(href, "/scores?all=1#" + looseRow);
    const Answer all = Fetch(href.substr(0, href.find('#')));
    const size_t row = all.body.find("<tr id=\"" + looseRow + "\">");
    ASSERT_NE(row, std::string::npos);
    EXPECT_NE(all.body.substr(row, all.body.find("</tr>", row) - row).find("href=\"/watch/" + loose + "\""),
              std::string::npos);
    // Unverified rows have nothing to watch.
    const size_t waitingRow = all.body.find(">WAITING<");
    ASSERT_NE(waitingRow, std::string::npos);
    EXPECT_EQ(all.body.substr(waitingRow, all.body.find("</tr>", waitingRow) - waitingRow).find("/watch/"),
              std::string::npos);
    const std::string json = Fetch("/api/scores?all=1&limit=2").body;
    EXPECT_NE(json.find(R"("name":"LOOSE")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("watch":"/watch/)" + loose + "\""), std::string::npos) << json;
    EXPECT_EQ(json.find(R"("watch":"/watch/)" + waiting + "\""), std::string::npos) << json;

    // Not verified (waiting, refused), verified without its replay kept,
    // unknown, or no id as the table writes one.
    const std::string unkept = QueryText("SELECT replay_id FROM scores WHERE name = 'AHEAD0'");
    const std::vector<std::string> paths = {
        "/watch/" + waiting, "/watch/" + refused,       "/watch/" + unkept,          "/watch/999999",
        "/watch/0",          "/watch/0" + bound,        "/watch/" + bound + "x",     "/watch/" + bound + "/",
        "/watch/" + bound + "?a=1", "/watch/",          "/watch/1234567890123456"};
    for (const std::string& missing : paths) {
        const Answer a = Fetch(missing);
        EXPECT_EQ(a.status, 404) << missing;
        EXPECT_EQ(a.Header("content-type"), "text/html; charset=utf-8") << missing;
        EXPECT_NE(a.body.find("<h1>No game to watch here</h1>"), std::string::npos) << missing;
        EXPECT_NE(a.body.find("<a href=\"/scores\">"), std::string::npos) << missing;
    }
}

std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Stores, Web, ::testing::ValuesIn(StoreKinds()), StoreName);

}  // namespace
}  // namespace kp::scores::test
