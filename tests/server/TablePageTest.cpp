// The table's query, its store filter, the page and the JSON built from a
// view, and the static pictures beside them: pure functions, no service.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "server/Query.h"
#include "server/StaticFiles.h"
#include "server/TablePage.h"
#include "server/WatchPage.h"

namespace kp::scores {
namespace {

namespace fs = std::filesystem;

// Each case pairs a raw query string and whether it is parsed for the API with the error expected;
// the remaining fields default to what an empty query yields, so a case only spells out the values
// that differ.
struct QueryCase {
    const char* raw;
    bool api;
    TableQueryError error;
    // Only looked at when the query is taken.
    bool all = false;
    Period period = Period::AllTime;
    const char* country = "";
    const char* name = "";
    int page = 1;
    // The page's own row count is the default limit; only an API query may ask for another.
    int limit = kTableRows;
};

TEST(TableQuery, TakesWhatThePageAndTheApiMayAskAndNothingElse) {
    using E = TableQueryError;
    // BadValue marks a known key with a refused value (page outside 1 to 100000, a limit outside 1
    // to 100, a value-less key, an odd period or country). Malformed marks the string's own shape:
    // an unknown key, a repeated key, an empty part from a leading or trailing '&', a bad percent
    // escape, a non-ASCII decoded byte, or limit outside the API.
    const QueryCase cases[] = {
        {"", false, E::None},
        {"all=1&period=month&country=NL&name=BOB&page=3", false, E::None, true, Period::Month, "NL", "BOB", 3},
        {"page=2&name=Bob7&period=today&all=0", false, E::None, false, Period::Today, "", "Bob7", 2},
        {"period=all&page=100000", false, E::None, false, Period::AllTime, "", "", 100000},
        // The page's form sends its fields even when they are left empty.
        {"country=&name=", false, E::None},
        {"country=N%4C&name=B+O", false, E::BadValue},
        {"country=N%4C", false, E::None, false, Period::AllTime, "NL"},
        {"limit=25&page=4", true, E::None, false, Period::AllTime, "", "", 4, 25},
        {"limit=100", true, E::None},
        {"limit=25", false, E::Malformed},
        {"limit=0", true, E::BadValue},
        {"limit=101", true, E::BadValue},
        {"limit=+5", true, E::BadValue},
        {"page=0", false, E::BadValue},
        {"page=100001", false, E::BadValue},
        {"page=-1", false, E::BadValue},
        {"page=1e3", false, E::BadValue},
        {"page=", false, E::BadValue},
        {"page=99999999999999999999", false, E::BadValue},
        {"all=2", false, E::BadValue},
        {"all=true", false, E::BadValue},
        {"all", false, E::BadValue},
        {"period=week", false, E::BadValue},
        {"period=ALL", false, E::BadValue},
        {"country=ABCDEFGHIJK", false, E::BadValue},
        {"country=N-L", false, E::BadValue},
        {"country", false, E::BadValue},
        {"name=%3Cb%3E", false, E::BadValue},
        {"name=BOB&name=ALF", false, E::Malformed},
        {"sort=score", false, E::Malformed},
        {"prg=KelpmoorRaid&show&type=0", false, E::Malformed},
        {"all=1&", false, E::Malformed},
        {"&all=1", false, E::Malformed},
        {"page=%zz", false, E::Malformed},
        {"name=%C3%A9", false, E::Malformed},
    };
    for (const QueryCase& c : cases) {
        // The trace names the query and its mode, so a failing case in the loop can be told apart
        // from the others.
        SCOPED_TRACE(c.raw + std::string(c.api ? " (api)" : ""));
        const TableQuery q = ParseTableQuery(c.raw, c.api);
        EXPECT_EQ(q.error, c.error);
        // A refused value must come with an explanation in why for the caller to show; other
        // errors are not required to give one.
        if (c.error == E::BadValue) {
            EXPECT_FALSE(q.why.empty());
        }
        // The parsed fields mean nothing once the query is refused, so only taken queries are
        // compared field by field.
        if (c.error != E::None) continue;
        EXPECT_EQ(q.all, c.all);
        EXPECT_EQ(q.period, c.period);
        EXPECT_EQ(q.country, c.country);
        EXPECT_EQ(q.name, c.name);
        EXPECT_EQ(q.page, c.page);
        EXPECT_EQ(q.limit, c.limit);
    }
    // One character over the cap is refused as TooLong whatever the content, even in API mode.
    EXPECT_EQ(ParseTableQuery(std::string(kMaxQueryLength + 1, 'a'), true).error, E::TooLong);
    // Five characters of "name=" plus kMaxQueryLength - 5 letters is exactly the cap, so the
    // length passes and the over-long name is judged as a value, giving BadValue.
    EXPECT_EQ(ParseTableQuery("name=" + std::string(kMaxQueryLength - 5, 'a'), true).error, E::BadValue);
}

// Each case gives a moment and the expected starts of its UTC day and month. The last case needs
// flooring rather than truncation: -43200 / 86400 truncates to 0 in C++, but the day must start at
// -86400.
TEST(TableQuery, FilterStartsTodayAndThisMonthAtMidnightUtc) {
    struct Case {
        int64_t now;
        int64_t today, month;
    };
    const Case cases[] = {
        {1772323200, 1772323200, 1772323200},  // 2026-03-01 00:00:00, the first second of both
        {1772323199, 1772236800, 1769904000},  // 2026-02-28 23:59:59
        {1835438400, 1835395200, 1832976000},  // 2028-02-29 12:00
        {1798761599, 1798675200, 1796083200},  // 2026-12-31 23:59:59
        {-43200, -86400, -2678400},            // 1969-12-31 12:00, before the epoch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        TableQuery q;
        // A default TableQuery is all time, whose filter has no lower bound: since is 0.
        EXPECT_EQ(FilterFor(q, c.now).since, 0);
        q.period = Period::Today;
        EXPECT_EQ(FilterFor(q, c.now).since, c.today);
        q.period = Period::Month;
        EXPECT_EQ(FilterFor(q, c.now).since, c.month);
    }

    // The time is 0 because only the non-time fields are checked here; all=1 turns into
    // includeUnverified and page 3 skips two full pages.
    const TableFilter page = FilterFor(ParseTableQuery("all=1&country=NL&page=3", false), 0);
    EXPECT_TRUE(page.includeUnverified);
    EXPECT_EQ(page.country, "NL");
    EXPECT_EQ(page.offset, 2 * kTableRows);
    EXPECT_EQ(page.limit, kTableRows);
    // For the API the offset follows the asked limit: (3 - 1) * 25 = 50.
    const TableFilter api = FilterFor(ParseTableQuery("limit=25&page=3", true), 0);
    EXPECT_FALSE(api.includeUnverified);
    EXPECT_EQ(api.offset, 50);
    EXPECT_EQ(api.limit, 25);
    const TableFilter last = FilterFor(ParseTableQuery("page=100000", false), 0);
    // The expected value is built in int64_t so the largest page's offset cannot overflow int
    // while being computed.
    EXPECT_EQ(last.offset, int64_t{99999} * kTableRows);
}

// A verified row is bound unless `bound` says otherwise.
ScoreRow Row(std::string name, int64_t score, std::string country, int64_t rank, Verification v, bool bound = true) {
    ScoreRow row;
    row.name = std::move(name);
    row.score = score;
    row.country = std::move(country);
    // The same instant as the first filter case, so the JSON date below is known.
    row.created = 1772323200;
    row.rank = rank;
    row.verification = v;
    if (v == Verification::Verified) {
        row.level = 7;
        row.ticks = 12345;  // 123.45 s
        row.replayId = 42;
        row.bound = bound;
    }
    return row;
}

// Page 2 of 3 of this month's table from NL, unverified and unbound rows
// shown, BOB asked for.
TableView SecondPage() {
    // Ranks 101 to 103 sit on page 2, the 250-row total gives three pages, and the player is BOB's
    // own row because the query asks for BOB.
    TableView view;
    view.query = ParseTableQuery("all=1&period=month&country=NL&name=BOB&page=2", false);
    view.rows = {Row("BOB", 5000, "NL", 101, Verification::Verified),
                 Row("<b>X</b>", 4000, "NL", 102, Verification::Unverified),
                 Row("LOOSE", 3000, "NL", 103, Verification::Verified, false)};
    view.total = 250;
    view.player = view.rows[0];
    return view;
}

// The <tr> whose name cell holds `name`.
std::string RowOf(const std::string& html, const std::string& name) {
    // RowOf searches for the exact name cell, so a name that the page escapes must be passed in
    // its escaped form.
    const size_t cell = html.find("<td class=\"name\">" + name + "</td>");
    if (cell == std::string::npos) return "";
    // The row runs from the nearest "<tr" before the cell to just before the following "</tr>";
    // the closing tag itself is left out.
    const size_t start = html.rfind("<tr", cell);
    return html.substr(start, html.find("</tr>", cell) - start);
}

TEST(TablePage, ShowsVerifiedAndUnverifiedRowsWithFiltersThatCarryOver) {
    // Every check below searches this one rendered page, so each expected string must match its
    // markup byte for byte.
    const std::string html = TablePageHtml(SecondPage());

    EXPECT_NE(html.find("<h1>Kelpmoor Raid - High Scores</h1>"), std::string::npos);
    EXPECT_NE(html.find("<caption id=\"table-caption\">"), std::string::npos);
    size_t headers = 0;
    for (size_t at = html.find("<th"); at != std::string::npos; at = html.find("<th", at + 1)) {
        // The character after "<th" tells a header cell from "<thead", whose next letter is 'e'.
        if (html[at + 3] != ' ' && html[at + 3] != '>') continue;  // <thead>
        ++headers;
        const std::string tag = html.substr(at, html.find('>', at) - at);
        EXPECT_NE(tag.find("scope=\"col\""), std::string::npos) << tag;
    }
    // Eight column headers, each with scope="col" as checked inside the loop.
    EXPECT_EQ(headers, 8u);

    // Stored text is escaped wherever it lands.
    EXPECT_EQ(html.find("<b>X</b>"), std::string::npos);
    const std::string bob = RowOf(html, "BOB");
    const std::string x = RowOf(html, "&lt;b&gt;X&lt;/b&gt;");
    ASSERT_FALSE(bob.empty());
    ASSERT_FALSE(x.empty());

    EXPECT_NE(bob.find("<td class=\"rank\">101</td>"), std::string::npos) << bob;
    // 12345 ticks are 123.45 s, shown as 2:03: two minutes and three seconds, the hundredths
    // dropped.
    EXPECT_NE(bob.find("<td class=\"level\">7</td><td class=\"length\">2:03</td>"), std::string::npos) << bob;
    // The apostrophe is escaped as &#39; inside the link's hidden text, like any other stored
    // text.
    EXPECT_NE(bob.find("<a href=\"/replays/42\">Replay<span class=\"vh\"> of BOB&#39;s game"), std::string::npos)
        << bob;
    // BOB's row is bound, so it carries no "not bound" mark.
    EXPECT_EQ(bob.find("not bound"), std::string::npos) << bob;
    // Unverified: said in words, with nothing only a replay can prove.
    EXPECT_NE(x.find(">not verified<"), std::string::npos) << x;
    EXPECT_NE(x.find("<td class=\"level\"></td><td class=\"length\"></td>"), std::string::npos) << x;
    EXPECT_EQ(x.find("/replays/"), std::string::npos) << x;
    // Verified but bound to no game started here: its replay, said in words.
    const std::string loose = RowOf(html, "LOOSE");
    EXPECT_NE(loose.find("<a href=\"/replays/42\">"), std::string::npos) << loose;
    EXPECT_NE(loose.find(">verified, not bound<"), std::string::npos) << loose;
    EXPECT_EQ(loose.find("not verified"), std::string::npos) << loose;

    // The player line repeats the country and period filters in words.
    EXPECT_NE(html.find("<strong>BOB</strong> is ranked 101 in NL this month with 5000 points."), std::string::npos);
    EXPECT_NE(html.find("Page 2 of 3"), std::string::npos);
    // Page 2's previous link leaves out page= because page 1 is the default; the parameters keep a
    // fixed order and each & is escaped as &amp;.
    EXPECT_NE(html.find("<a rel=\"prev\" href=\"/scores?all=1&amp;period=month&amp;country=NL&amp;name=BOB\">"),
              std::string::npos);
    EXPECT_NE(html.find("<a rel=\"next\" href=\"/scores?all=1&amp;period=month&amp;country=NL&amp;name=BOB&amp;page=3\">"),
              std::string::npos);
    // Another period keeps the filters but starts again at page 1.
    EXPECT_NE(html.find("<a href=\"/scores?all=1&amp;period=today&amp;country=NL&amp;name=BOB\">Today</a>"),
              std::string::npos);
    // All time is the default period, so its link carries no period= at all.
    EXPECT_NE(html.find("<a href=\"/scores?all=1&amp;country=NL&amp;name=BOB\">All time</a>"), std::string::npos);
    // The current period is a link too, marked with aria-current rather than left unlinked.
    EXPECT_NE(html.find("period=month&amp;country=NL&amp;name=BOB\" aria-current=\"page\">This month</a>"),
              std::string::npos);
    // The form carries the filters that are not its own fields.
    EXPECT_NE(html.find("<input type=\"hidden\" name=\"all\" value=\"1\"><input type=\"hidden\" name=\"period\" "
                        "value=\"month\">"),
              std::string::npos);

    // Under the page's CSP: no scripts, nothing from elsewhere.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // Each href, src, srcset and action value must begin with one of the site's own paths;
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (const std::string attribute : {" href=\"", " src=\"", " srcset=\"", " action=\""}) {
        for (size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
            const size_t start = at + attribute.size();
            const std::string target = html.substr(start, html.find('"', start) - start);
            EXPECT_TRUE(target.rfind("/scores", 0) == 0 || target.rfind("/static/", 0) == 0 ||
                        target.rfind("/replays/", 0) == 0)
                << target;
        }
    }
}

// With the browser build, every verified row links its watch page beside
// its replay, and every row can be linked to.
TEST(TablePage, VerifiedRowsLinkTheirWatchPagesWhenThereIsTheBuild) {
    TableView view = SecondPage();
    // The rows get ids 7, 8 and 9, which the anchors below expect.
    for (size_t i = 0; i < view.rows.size(); ++i) view.rows[i].id = 7 + static_cast<int64_t>(i);
    // Without the watch flag neither the page nor the JSON mentions watching.
    EXPECT_EQ(TablePageHtml(view).find("/watch/"), std::string::npos);
    EXPECT_FALSE(nlohmann::json::parse(TableJson(view))["scores"][0].contains("watch"));

    view.watch = true;
    const std::string html = TablePageHtml(view);
    const std::string bob = RowOf(html, "BOB");
    // BOB is the player, so his row is marked "you" and is anchored by its row id.
    EXPECT_EQ(bob.rfind("<tr class=\"you\" id=\"score-7\">", 0), 0u) << bob;
    // The watch link is built from replayId 42, not from the row's id.
    EXPECT_NE(bob.find("</a> <a href=\"/watch/42\">Watch<span class=\"vh\"> of BOB&#39;s 5000 points</span></a>"),
              std::string::npos)
        << bob;
    const std::string x = RowOf(html, "&lt;b&gt;X&lt;/b&gt;");
    // The unverified row still gets an anchor but no class, and no watch link.
    EXPECT_EQ(x.rfind("<tr id=\"score-8\">", 0), 0u) << x;
    EXPECT_EQ(x.find("/watch/"), std::string::npos) << x;
    // Being unbound does not take the watch link away from a verified row.
    EXPECT_NE(RowOf(html, "LOOSE").find("<a href=\"/watch/42\">Watch"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    const auto json = nlohmann::json::parse(TableJson(view));
    EXPECT_EQ(json["scores"][0]["watch"], "/watch/42");
    EXPECT_FALSE(json["scores"][1].contains("watch"));
    // The player object carries the same watch link as its row.
    EXPECT_EQ(json["player"]["watch"], "/watch/42");
}

// A watch page leads back to the table's page that shows its row, at the
// row: bound rows on the default table, others among all rows.
TEST(TablePage, ARowsOwnPageIsFoundByItsRank) {
    struct Case {
        int64_t rank;
        bool bound;
        const char* href;
    };
    // The expected hrefs imply pages of 100 rows: rank 100 is page 1, 101 is page 2, and 250
    // unverified is page 3 of the all=1 table. Page 1 and the default table need no parameters,
    // and & appears as &amp; because the href is HTML-escaped.
    const Case cases[] = {
        {1, true, "/scores#score-9"},
        {100, true, "/scores#score-9"},
        {101, true, "/scores?page=2#score-9"},
        {1, false, "/scores?all=1#score-9"},
        {250, false, "/scores?all=1&amp;page=3#score-9"},
        {int64_t{kMaxTablePage} * kTableRows, true, "/scores?page=100000#score-9"},
        // Further down than any page a link can name: the table itself.
        {int64_t{kMaxTablePage} * kTableRows + 1, true, "/scores"},
        {int64_t{kMaxTablePage} * kTableRows + 1, false, "/scores?all=1"},
    };
    for (const Case& c : cases) {
        ScoreRow row = Row("BOB", 5000, "NL", c.rank, Verification::Verified, c.bound);
        row.id = 9;
        // The message names the rank and whether the row was bound, to tell failing cases apart.
        EXPECT_EQ(TableHrefOf(row), c.href) << c.rank << (c.bound ? " bound" : "");
    }
}

// watch.js and watch.css are written against this very markup.
TEST(WatchPage, IsTheMarkupTheBuildsScriptsExpectWithTheRowEscaped) {
    // A name holding each HTML-special character shows that the title and the heading are both
    // escaped.
    ScoreRow row = Row("<b>&'\"", 5000, "NL", 101, Verification::Verified);
    row.id = 9;
    const std::string expected =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Watch &lt;b&gt;&amp;&#39;&quot;'s 5000 points \u2013 Kelpmoor Raid</title>\n"
        "<meta name=\"description\" content=\"A verified game of Kelpmoor Raid, replayed in your browser.\">\n"
        "<link rel=\"icon\" type=\"image/png\" href=\"/static/favicon.png\">\n"
        "<link rel=\"stylesheet\" href=\"/web/watch.css\">\n"
        "<script src=\"/web/stage.js\" defer></script>\n"
        "<script src=\"/web/watch.js\" defer></script>\n"
        "</head><body>\n"
        "<main id=\"watch\" data-replay=\"/replays/42\" data-back=\"/scores?page=2#score-9\" data-score=\"5000\" "
        "data-level=\"7\">\n"
        "<h1>&lt;b&gt;&amp;&#39;&quot; \u2013 5000 points, level 7</h1>\n"
        "<div id=\"stage\"><canvas id=\"canvas\" width=\"794\" height=\"600\" tabindex=\"0\" "
        "aria-label=\"The recorded game\"></canvas></div>\n"
        "<div id=\"controls\" role=\"toolbar\" aria-label=\"Replay controls\">\n"
        " <button type=\"button\" id=\"pause\" aria-pressed=\"false\">Pause</button>\n"
        " <button type=\"button\" id=\"fast\" aria-pressed=\"false\">8\u00d7 speed</button>\n"
        " <button type=\"button\" id=\"restart\">Restart</button>\n"
        " <button type=\"button\" id=\"mute\" aria-pressed=\"false\">Mute</button>\n"
        " <a id=\"leave\" href=\"/scores?page=2#score-9\">Leave</a>\n"
        "</div>\n"
        "<p id=\"status\" role=\"status\"></p>\n"
        "<p id=\"message\" role=\"alert\" hidden></p>\n"
        "<section id=\"endcard\" hidden aria-labelledby=\"endcard-title\"><h2 id=\"endcard-title\">Replay over</h2>"
        "<p><span id=\"endcard-score\">5000</span> points</p><p><a href=\"/scores?page=2#score-9\">Back to this score "
        "on the table</a></p></section>\n"
        "<noscript><p>Watching a game needs JavaScript and WebAssembly. <a href=\"/replays/42\">Download the "
        "replay</a> to watch it in the installed game.</p></noscript>\n"
        "</main></body></html>\n";
    // Compared as one string, so any change to the markup, however small, must change this test
    // too.
    EXPECT_EQ(WatchPageHtml(row), expected);
}

TEST(TablePage, SaysWhatIsMissing) {
    TableView none;
    // No rows and a total of 0: the page explains the emptiness and offers to widen the filters,
    // with no table at all.
    none.query = ParseTableQuery("period=today&name=ALF", false);
    const std::string empty = TablePageHtml(none);
    EXPECT_EQ(empty.find("<table"), std::string::npos);
    EXPECT_NE(empty.find("No verified score for <strong>ALF</strong> today."), std::string::npos);
    EXPECT_NE(empty.find("No verified scores today yet."), std::string::npos);
    EXPECT_NE(empty.find("<a href=\"/scores?all=1&amp;period=today&amp;name=ALF\">Show unverified scores too</a>"),
              std::string::npos);
    EXPECT_NE(empty.find("<a href=\"/scores?name=ALF\">See all time</a>"), std::string::npos);

    TableView past;
    // Page 9 of a 150-row table: 150 rows at 100 a page make two pages, so the page says so, links
    // the last page, and its pager offers only Previous.
    past.query = ParseTableQuery("page=9", false);
    past.total = 150;
    const std::string beyond = TablePageHtml(past);
    EXPECT_NE(beyond.find("Page 9 is past the end: this table has 2 pages."), std::string::npos);
    EXPECT_NE(beyond.find("<a href=\"/scores?page=2\">Go to the last page</a>"), std::string::npos);
    EXPECT_NE(beyond.find("<a rel=\"prev\" href=\"/scores?page=2\">Previous</a>"), std::string::npos);
    EXPECT_EQ(beyond.find("rel=\"next\""), std::string::npos);

    // A single page needs no pager.
    TableView one = SecondPage();
    // Two rows on page 1 make a single page, which needs no pager.
    one.query.page = 1;
    one.total = 2;
    EXPECT_EQ(TablePageHtml(one).find("class=\"pages\""), std::string::npos);
}

TEST(TablePage, JsonAddsVerificationPagingAndThePlayer) {
    const auto json = nlohmann::json::parse(TableJson(SecondPage()));
    EXPECT_EQ(json["total"], 250);
    EXPECT_EQ(json["page"], 2);
    ASSERT_EQ(json["scores"].size(), 3u);
    const auto& bob = json["scores"][0];
    EXPECT_EQ(bob["rank"], 101);
    EXPECT_EQ(bob["name"], "BOB");
    EXPECT_EQ(bob["score"], 5000);
    EXPECT_EQ(bob["country"], "NL");
    // The date is the UTC day of created, the first filter case's midnight.
    EXPECT_EQ(bob["date"], "2026-03-01");
    EXPECT_EQ(bob["time"], 1772323200);
    EXPECT_EQ(bob["verified"], true);
    EXPECT_EQ(bob["bound"], true);
    EXPECT_EQ(bob["level"], 7);
    EXPECT_EQ(bob["ticks"], 12345);
    EXPECT_EQ(bob["replay"], "/replays/42");
    const auto& x = json["scores"][1];
    EXPECT_EQ(x["name"], "<b>X</b>");
    EXPECT_EQ(x["verified"], false);
    EXPECT_EQ(x["bound"], false);
    EXPECT_EQ(json["scores"][2]["verified"], true);
    EXPECT_EQ(json["scores"][2]["bound"], false);
    // Unverified rows leave these keys out rather than sending them empty.
    EXPECT_FALSE(x.contains("level") || x.contains("ticks") || x.contains("replay")) << x;
    EXPECT_EQ(json["player"]["rank"], 101);

    TableView missing = SecondPage();
    // A name was asked but not found: player is present as null.
    missing.player.reset();
    EXPECT_TRUE(nlohmann::json::parse(TableJson(missing))["player"].is_null());
    TableView unnamed = SecondPage();
    // No name asked: the player key is left out entirely.
    unnamed.query.name.clear();
    EXPECT_FALSE(nlohmann::json::parse(TableJson(unnamed)).contains("player"));
}

// Each test gets a fresh folder holding every name in kStaticNames plus secret.txt, which is not
// one of them.
class StaticFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs from sharing a folder.
        dir_ = fs::temp_directory_path() /
               ("kp-static-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything a previous run left behind before the files are written.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (std::string_view name : kStaticNames) Write(std::string(name), "picture " + std::string(name));
        Write("secret.txt", "not for the web");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete before the next line.
    void Write(const std::string& name, const std::string& body) { std::ofstream(dir_ / name, std::ios::binary) << body; }

    fs::path dir_;
};

TEST_F(StaticFilesTest, ServesOnlyItsOwnNamesExactly) {
    std::string error;
    const StaticFiles files = StaticFiles::Load(dir_.string(), error);
    ASSERT_TRUE(error.empty()) << error;
    const StaticFile* header = files.Find("/static/header.png");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->body, "picture header.png");
    EXPECT_EQ(header->contentType, "image/png");
    // The etag is 32 lowercase hex digits in double quotes: the first character not a hex digit
    // after the opening quote is the closing quote at index 33.
    EXPECT_EQ(header->etag.size(), 34u);
    EXPECT_EQ(header->etag.find_first_not_of("0123456789abcdef", 1), 33u) << header->etag;
    EXPECT_EQ(header->etag.front(), '"');
    EXPECT_EQ(header->etag.back(), '"');
    ASSERT_NE(files.Find("/static/header@2x.png"), nullptr);
    // Files with different bodies get different etags.
    EXPECT_NE(files.Find("/static/header@2x.png")->etag, header->etag);
    // A path is served only when it is exactly one of the names: no normalising of dots or
    // slashes, no case folding, no trailing slash or query string.
    for (const char* path : {"/static/secret.txt", "/static/../static/header.png", "/static/./header.png",
                             "/static//header.png", "/static/", "/static", "/header.png", "/static/HEADER.PNG",
                             "/static/header.png/", "/static/header.png?v=1", "static/header.png"})
        EXPECT_EQ(files.Find(path), nullptr) << path;
}

TEST_F(StaticFilesTest, RefusesAFolderWithAFileMissingTooLargeOrALink) {
    // Each fault is applied to a freshly rebuilt folder: a required file missing, a file one byte
    // over the cap, a link to a file not served, and a directory in a file's place.
    const std::vector<std::function<void(const fs::path&)>> faults = {
        [](const fs::path& dir) { fs::remove(dir / "favicon.png"); },
        [](const fs::path& dir) {
            std::ofstream(dir / "header.png", std::ios::binary) << std::string(kMaxStaticFileSize + 1, 'x');
        },
        [](const fs::path& dir) {
            fs::remove(dir / "favicon.png");
            fs::create_symlink(dir / "secret.txt", dir / "favicon.png");
        },
        [](const fs::path& dir) {
            fs::remove(dir / "favicon.png");
            fs::create_directory(dir / "favicon.png");
        },
    };
    for (size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        // TearDown and SetUp rebuild the complete folder, so each fault is the only thing wrong.
        TearDown();
        SetUp();
        faults[i](dir_);
        std::string error;
        const StaticFiles files = StaticFiles::Load(dir_.string(), error);
        EXPECT_FALSE(error.empty());
        // Any single fault yields no files at all rather than a partial set.
        EXPECT_TRUE(files.Empty());
        EXPECT_EQ(files.Find("/static/header@2x.png"), nullptr);
    }
}

// The executable sits in usr/sbin; the installed folder is found relative to it under usr/share.
TEST_F(StaticFilesTest, DefaultFolderIsTheBuildTreesOrTheInstalledOne) {
    const fs::path bin = dir_ / "usr" / "sbin";
    const fs::path installed = dir_ / "usr" / "share" / "kelpmoor-scores" / "static";
    fs::create_directories(bin);
    fs::create_directories(installed);
    Write("usr/sbin/kelpmoor-scores", "");
    EXPECT_EQ(fs::path(DefaultStaticDir((bin / "kelpmoor-scores").string())), installed);
    // Once a server-static folder exists beside the executable it takes precedence over the
    // installed one.
    fs::create_directories(bin / "server-static");
    EXPECT_EQ(fs::path(DefaultStaticDir((bin / "kelpmoor-scores").string())), bin / "server-static");
}

}  // namespace
}  // namespace kp::scores
