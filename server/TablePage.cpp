/*
 * Renders the score table as an HTML page and as JSON. TablePageHtml builds the page from a
 * TableView in a fixed order: the head and header picture, the title, period links, the search
 * form, the verified switch, the player's sentence, then either the table or a sentence for an
 * empty one, then the pager and footer. Every link goes through Href, which writes only the
 * filters that differ from their defaults and escapes the result, and every stored text goes
 * through HtmlEscape before it enters the markup. Ranks come from the store when it set them, else
 * from a row's place on the page; the overloads taking a bare row list serve the first form.
 */
#include "server/TablePage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace kp::scores {

// Escaping all five characters makes the result fit both between tags and inside a quoted
// attribute; every other byte passes through unchanged, so "a<b" becomes "a&lt;b".
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// gmtime_r fills a local tm, and a time it cannot convert gives an empty string; 86400 gives
// "1970-01-02", which fits the buffer easily.
std::string UtcDate(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "";
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

std::string ReplayPath(int64_t replayId) { return "/replays/" + std::to_string(replayId); }

std::string WatchPath(int64_t replayId) { return "/watch/" + std::to_string(replayId); }

namespace {

constexpr std::string_view kTitle = "Kelpmoor Raid - High Scores";

bool Verified(const ScoreRow& row) { return row.verification == Verification::Verified; }
// Proven: re-run, and bound to a challenge this service gave for it.
bool Proven(const ScoreRow& row) { return Verified(row) && row.bound; }

// A game's length as the clock in the cockpit would show it: ticks are 10 ms.
std::string GameLength(int64_t ticks) {
    // Negative ticks count as zero; 12345 ticks are 123 seconds, which shows as "2:03".
    const int64_t seconds = std::max<int64_t>(ticks, 0) / 100;
    const int64_t s = seconds % 60;
    return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

int64_t PageCount(int64_t total, int rowsPerPage) {
    // A limit below one falls back to kTableRows so the division never is by zero, and the result
    // is at least one, so an empty table is page 1 of 1; 45 rows at 20 a page give (45 + 19) / 20
    // = 3.
    if (rowsPerPage < 1) rowsPerPage = kTableRows;
    return std::max<int64_t>(1, (total + rowsPerPage - 1) / rowsPerPage);
}

// The store numbers rows in the whole filtered table; rows without a rank
// (the first form's) count from the page's start.
int64_t RankOf(const ScoreRow& row, const TableQuery& query, size_t index) {
    if (row.rank > 0) return row.rank;
    // Pages count from 1; on page 3 with 20 rows a page, the fifth row (index 4) is ranked 2 * 20
    // + 4 + 1 = 45.
    return static_cast<int64_t>(query.page - 1) * query.limit + static_cast<int64_t>(index) + 1;
}

// Only letters, digits, '-', '.' and '_' stay as they are; every other byte, spaces and '~' too,
// becomes '%' and two upper-case hex digits, so a space is "%20". The byte is taken unsigned so
// that bytes above 127 index the table within range.
std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            out.push_back(c);
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// AllTime leaves the switch and ends at "all", as would any value outside the named cases.
const char* PeriodValue(Period period) {
    switch (period) {
        case Period::Month: return "month";
        case Period::Today: return "today";
        case Period::AllTime: break;
    }
    return "all";
}

// The page's address for a query, HTML-escaped for an attribute. Defaults
// are left out, so the plain table is plain /scores.
std::string Href(const TableQuery& query) {
    // q starts empty, so the first pair added gets '?' and each later one '&'; the pairs always
    // come in the order all, period, country, name, page. A query for all rows on page 2 gives
    // "/scores?all=1&amp;page=2" once escaped.
    std::string q;
    auto add = [&q](std::string_view key, std::string_view value) {
        q += q.empty() ? "?" : "&";
        q += key;
        q += '=';
        q += UrlEncode(value);
    };
    if (query.all) add("all", "1");
    if (query.period != Period::AllTime) add("period", PeriodValue(query.period));
    if (!query.country.empty()) add("country", query.country);
    if (!query.name.empty()) add("name", query.name);
    if (query.page > 1) add("page", std::to_string(query.page));
    return HtmlEscape("/scores" + q);
}

// " this month", " today (UTC)" or nothing.
std::string When(Period period) {
    switch (period) {
        case Period::Month: return " this month";
        case Period::Today: return " today";
        case Period::AllTime: break;
    }
    return "";
}

// " from NL" (or " in NL"), or nothing.
std::string Where(const TableQuery& query, std::string_view word = "from") {
    // The country is escaped here because callers put the result straight into markup.
    return query.country.empty() ? "" : " " + std::string(word) + " " + HtmlEscape(query.country);
}

std::string Caption(const TableView& view, int64_t pages) {
    const TableQuery& q = view.query;
    // A verified-only query for this month from NL on page 2 of 3 reads "Best verified scores this
    // month from NL, page 2 of 3".
    std::string text = q.all ? "Best scores, proven or not," : "Best verified scores";
    text += q.period == Period::AllTime ? " of all time" : When(q.period);
    text += Where(q);
    if (pages > 1) text += ", page " + std::to_string(q.page) + " of " + std::to_string(pages);
    return text;
}

std::string PeriodLinks(const TableQuery& query) {
    std::string html = "<nav class=\"periods\" aria-label=\"Period\"><ul>";
    const std::pair<Period, const char*> periods[] = {
        {Period::AllTime, "All time"}, {Period::Month, "This month"}, {Period::Today, "Today"}};
    for (const auto& [period, label] : periods) {
        // Each link keeps the other filters but goes back to page 1, since a page number of one
        // period says nothing of another; the current period's link is marked with aria-current.
        TableQuery to = query;
        to.period = period;
        to.page = 1;
        html += "<li><a href=\"" + Href(to) + "\"";
        if (period == query.period) html += " aria-current=\"page\"";
        html += std::string(">") + label + "</a></li>";
    }
    html += "</ul></nav>\n";
    return html;
}

std::string FindForm(const TableQuery& query) {
    // A plain GET form: the filters that are not its fields ride along
    // hidden, and a new search starts at the first page.
    std::string html = "<form class=\"find\" method=\"get\" action=\"/scores\">";
    // The default all-time period is left out here as Href leaves it out of links.
    if (query.all) html += "<input type=\"hidden\" name=\"all\" value=\"1\">";
    if (query.period != Period::AllTime)
        html += std::string("<input type=\"hidden\" name=\"period\" value=\"") + PeriodValue(query.period) + "\">";
    // maxlength and pattern follow the submission's rules for names and countries: at most ten
    // letters or digits. Both values are escaped because they sit inside quoted attributes.
    html +=
        "<p><label for=\"country\">Country</label>"
        "<input id=\"country\" name=\"country\" maxlength=\"10\" pattern=\"[A-Za-z0-9]*\" autocomplete=\"off\" "
        "spellcheck=\"false\" placeholder=\"any\" value=\"" +
        HtmlEscape(query.country) +
        "\"></p>"
        "<p><label for=\"name\">Player</label>"
        "<input id=\"name\" name=\"name\" maxlength=\"10\" pattern=\"[A-Za-z0-9]*\" autocomplete=\"off\" "
        "spellcheck=\"false\" placeholder=\"name\" value=\"" +
        HtmlEscape(query.name) +
        "\"></p>"
        "<p><button type=\"submit\">Show</button></p>"
        "<p class=\"hint\">Letters and digits, exactly as typed in the game.</p></form>\n";
    return html;
}

std::string VerifiedSwitch(const TableQuery& query) {
    // The link flips between the verified table and the one of all rows, and goes back to page 1
    // since ranks differ between them.
    TableQuery to = query;
    to.all = !query.all;
    to.page = 1;
    std::string html = "<p class=\"switch\">";
    html += query.all ? "Showing every score; those not verified by a replay, and those verified but not bound "
                        "to a game started with this service, are marked. "
                        "<a href=\"" + Href(to) + "\">Show verified scores only</a>"
                      : "Showing scores verified by replaying the game, each bound to a game started with this "
                        "service. <a href=\"" + Href(to) + "\">Show unverified scores too</a>";
    return html + "</p>\n";
}

std::string PlayerSentence(const TableView& view) {
    const TableQuery& q = view.query;
    // Without a searched name there is no sentence at all.
    if (q.name.empty()) return "";
    const std::string name = HtmlEscape(q.name);
    std::string html = "<p class=\"player\" role=\"status\">";
    // No row matched the name; only when the verified table is shown is a link to the table of all
    // rows offered.
    if (!view.player) {
        html += std::string("No ") + (q.all ? "" : "verified ") + "score for <strong>" + name + "</strong>" +
                Where(q, "in") + When(q.period) + ". Names are matched exactly, capitals too.";
        if (!q.all) {
            TableQuery to = q;
            to.all = true;
            to.page = 1;
            html += " <a href=\"" + Href(to) + "\">Look among unverified scores too</a>";
        }
        return html + "</p>\n";
    }
    const ScoreRow& row = *view.player;
    html += "<strong>" + name + "</strong>";
    // A ranked row reads "Ab is ranked 45 in NL this month with 900 points"; a row without a rank
    // reads "Ab's best in NL this month is 900 points".
    html += row.rank > 0 ? " is ranked " + std::to_string(row.rank) + Where(q, "in") + When(q.period) + " with "
                         : "&#39;s best" + Where(q, "in") + When(q.period) + " is ";
    html += std::to_string(row.score) + " points";
    if (!Verified(row)) {
        html += " (not verified yet)";
    } else if (!row.bound) {
        html += " (verified, not bound)";
    }
    html += '.';
    if (row.rank > 0) {
        // With 20 rows a page, rank 45 is on page 44 / 20 + 1 = 3. The link is left out when the
        // player's row is on this page already, or beyond the last page a link may name.
        const int64_t page = (row.rank - 1) / kTableRows + 1;
        if (page != q.page && page <= kMaxTablePage) {
            TableQuery to = q;
            to.page = static_cast<int>(page);
            html += " <a href=\"" + Href(to) + "\">Go to page " + std::to_string(page) + "</a>";
        }
    }
    return html + "</p>\n";
}

std::string EmptySentence(const TableView& view, int64_t pages) {
    const TableQuery& q = view.query;
    std::string html = "<p class=\"empty\">";
    // Rows exist but none came back, so the page asked for lies past the end, and the link goes to
    // the last page.
    if (view.total > 0) {
        TableQuery to = q;
        to.page = static_cast<int>(pages);
        return html + "Page " + std::to_string(q.page) + " is past the end: this table has " +
               std::to_string(pages) + (pages == 1 ? " page" : " pages") + ". <a href=\"" + Href(to) +
               "\">Go to the last page</a></p>\n";
    }
    html += std::string("No ") + (q.all ? "" : "verified ") + "scores" + Where(q) + When(q.period) + " yet.";
    // The hint on how scores appear suits only the plain table, where no filter can be the reason
    // it is empty.
    if (!q.all && q.period == Period::AllTime && q.country.empty())
        html += " A score appears here once the service has replayed the game it came from.";
    // Each offer undoes one filter at a time and goes back to page 1.
    std::vector<std::string> offers;
    if (!q.all) {
        TableQuery to = q;
        to.all = true;
        to.page = 1;
        offers.push_back("<a href=\"" + Href(to) + "\">Show unverified scores too</a>");
    }
    if (q.period != Period::AllTime) {
        TableQuery to = q;
        to.period = Period::AllTime;
        to.page = 1;
        offers.push_back("<a href=\"" + Href(to) + "\">See all time</a>");
    }
    if (!q.country.empty()) {
        TableQuery to = q;
        to.country.clear();
        to.page = 1;
        offers.push_back("<a href=\"" + Href(to) + "\">See every country</a>");
    }
    for (const std::string& offer : offers) html += ' ' + offer;
    return html + "</p>\n";
}

// What a link to a row of the page ends in, after its "#".
std::string RowAnchor(const ScoreRow& row) { return "score-" + std::to_string(row.id); }

std::string Rows(const TableView& view) {
    const TableQuery& q = view.query;
    std::string html;
    // Each row's rank comes from RankOf, so a row the store ranked keeps its place in the whole
    // table.
    for (size_t i = 0; i < view.rows.size(); ++i) {
        const ScoreRow& row = view.rows[i];
        const std::string name = HtmlEscape(row.name);
        html += "<tr";
        // Names are compared exactly, capitals too, as the search matches them.
        if (!q.name.empty() && row.name == q.name) html += " class=\"you\"";
        // A watch page links back to its row here.
        if (row.id > 0) html += " id=\"" + RowAnchor(row) + "\"";
        html += '>';
        html += "<td class=\"rank\">" + std::to_string(RankOf(row, q, i)) + "</td><td class=\"name\">" + name +
                "</td><td class=\"score\">" + std::to_string(row.score) + "</td><td class=\"country\">" +
                HtmlEscape(row.country) + "</td>";
        // Level and length exist only for verified rows; other rows get empty cells so the columns
        // still line up.
        if (Verified(row)) {
            html += "<td class=\"level\">" + std::to_string(row.level) + "</td><td class=\"length\">" +
                    GameLength(row.ticks) + "</td>";
        } else {
            html += "<td class=\"level\"></td><td class=\"length\"></td>";
        }
        html += "<td class=\"date\">" + HtmlEscape(UtcDate(row.created)) + "</td><td class=\"replay\">";
        if (Verified(row)) {
            // The visually hidden span tells a screen reader whose game and score the link is for;
            // the name was escaped once above and is used as is.
            html += "<a href=\"" + HtmlEscape(ReplayPath(row.replayId)) + "\">Replay<span class=\"vh\"> of " + name +
                    "&#39;s game, " + std::to_string(row.score) + " points</span></a>";
            if (view.watch)
                html += " <a href=\"" + HtmlEscape(WatchPath(row.replayId)) + "\">Watch<span class=\"vh\"> of " + name +
                        "&#39;s " + std::to_string(row.score) + " points</span></a>";
            // Re-run, but not shown to be a game started here when it says:
            // the replay might be another's, or its game slowed down.
            if (!row.bound) html += " <span class=\"unbound\">verified, not bound</span>";
        } else {
            html += "<span class=\"unverified\">not verified</span>";
        }
        html += "</td></tr>\n";
    }
    return html;
}

std::string Pager(const TableView& view, int64_t pages) {
    const TableQuery& q = view.query;
    // Nothing is shown for a lone first page; a page past the end of a one-page table still gets a
    // pager, so it has a way back.
    if (pages <= 1 && q.page <= 1) return "";
    std::string html = "<nav class=\"pages\" aria-label=\"Pages\">";
    if (q.page > 1) {
        TableQuery to = q;
        // Previous never points past the last page: on page 9 of 3 it leads to page 3.
        to.page = static_cast<int>(std::min<int64_t>(q.page - 1, pages));
        html += "<a rel=\"prev\" href=\"" + Href(to) + "\">Previous</a>";
    }
    html += "<span>Page " + std::to_string(q.page) + " of " + std::to_string(pages) + "</span>";
    // Next appears only before the last page, so a page past the end has none.
    if (q.page < pages) {
        TableQuery to = q;
        to.page = q.page + 1;
        html += "<a rel=\"next\" href=\"" + Href(to) + "\">Next</a>";
    }
    return html + "</nav>\n";
}

// The console look of the game's menus: deep menu water, brass rims, light
// plates for the rows. Every text colour pair here keeps 4.5:1 or more.
// Phones drop the level, length and date columns and let the form wrap.
constexpr std::string_view kStyle =
    "*{box-sizing:border-box}\n"
    "html{background:#0C2F45}\n"
    "body{margin:0;padding:0 .75rem 2rem;color:#F4FBF8;font:1rem/1.45 Arial,Helvetica,\"Liberation Sans\",sans-serif;"
    "background:linear-gradient(#1E6680,#0C2F45 40rem) no-repeat #0C2F45}\n"
    "a{color:#FFE680}\n"
    "a:focus-visible,input:focus-visible,button:focus-visible,.board:focus-visible{outline:3px solid #FFE680;"
    "outline-offset:2px}\n"
    ".vh{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap}\n"
    "header{max-width:60rem;margin:0 auto;padding-top:.75rem}\n"
    "header img{display:block;width:100%;height:auto;border-radius:10px;background:#5FB0C0}\n"
    "main{max-width:60rem;margin:0 auto}\n"
    "h1{font-size:1.6rem;margin:1rem 0 .75rem;color:#F2E6C4;letter-spacing:.02em}\n"
    ".periods ul{display:flex;flex-wrap:wrap;gap:.5rem;list-style:none;margin:0 0 .75rem;padding:0}\n"
    ".periods a{display:block;padding:.45rem .9rem;border:2px solid #C9A24A;border-radius:6px;background:#2D6F86;"
    "color:#FFFFFF;font-weight:bold;text-decoration:none;box-shadow:0 0 0 1px #10202A}\n"
    ".periods a:hover{text-decoration:underline}\n"
    ".periods a[aria-current]{background:#F2E6C4;color:#10202A;border-color:#F2E6C4}\n"
    ".find{display:flex;flex-wrap:wrap;align-items:flex-end;gap:.25rem 1rem;margin:0 0 .5rem;padding:.6rem .8rem;"
    "background:#1D4E66;border:2px solid #C9A24A;border-radius:8px;box-shadow:0 0 0 1px #10202A}\n"
    ".find p{margin:0}\n"
    ".find label{display:block;font-size:.85rem;font-weight:bold;color:#F2E6C4}\n"
    ".find input{width:8.5rem;padding:.35rem .5rem;font:inherit;color:#10202A;background:#F4FBF8;"
    "border:2px solid #10202A;border-radius:4px}\n"
    ".find input::placeholder{color:#4E6E80}\n"
    ".find button{padding:.4rem 1.1rem;font:inherit;font-weight:bold;color:#10202A;background:#F2C230;"
    "border:2px solid #10202A;border-radius:6px;cursor:pointer}\n"
    ".find .hint{flex-basis:100%;font-size:.85rem}\n"
    ".switch,.player,.empty{margin:.6rem 0}\n"
    ".player{padding:.5rem .8rem;background:#F4FBF8;color:#10202A;border-left:6px solid #F2C230;border-radius:4px}\n"
    ".player a,.empty a,table a{color:#1D4E66}\n"
    ".empty{padding:1rem;background:#F4FBF8;color:#10202A;border-radius:6px}\n"
    ".empty a{display:inline-block;margin-right:.6rem}\n"
    ".board{margin:.75rem 0 0;overflow-x:auto;background:#F4FBF8;border:2px solid #C9A24A;border-radius:8px;"
    "box-shadow:0 0 0 1px #10202A}\n"
    "table{width:100%;border-collapse:collapse;color:#10202A;font-variant-numeric:tabular-nums}\n"
    "caption{text-align:left;padding:.5rem .7rem;background:#1D4E66;color:#F2E6C4;font-weight:bold;"
    "border-bottom:2px solid #C9A24A}\n"
    "th,td{padding:.42rem .6rem;text-align:left;white-space:nowrap}\n"
    "th{background:#2F4B5C;color:#FFFFFF;font-size:.9rem}\n"
    "tbody tr:nth-child(even){background:#E8F4EE}\n"
    "tbody tr.you{background:#FFF6C0;box-shadow:inset 6px 0 #B8861A}\n"
    "tbody tr:target{background:#FFF6C0;outline:3px solid #B8861A;outline-offset:-3px}\n"
    ".rank,.score,.level,.length{text-align:right}\n"
    "td.name{font-weight:bold}\n"
    ".unverified,.unbound{font-style:italic;font-size:.9rem;padding:0 .3rem;border:1px dashed #4E6E80;"
    "border-radius:3px}\n"
    ".pages{display:flex;justify-content:center;align-items:center;gap:1.2rem;margin:1rem 0}\n"
    ".pages a{padding:.35rem .8rem;border:2px solid #C9A24A;border-radius:6px;background:#2D6F86;color:#FFFFFF;"
    "font-weight:bold}\n"
    "footer{max-width:60rem;margin:1.5rem auto 0;font-size:.85rem;color:#CFEFF5}\n"
    "@media (max-width:40rem){body{padding:0 .4rem 1.5rem}h1{font-size:1.25rem}"
    ".level,.length,.date{display:none}"
    "table{font-size:.9rem}th,td{padding:.4rem .3rem}.find input{width:6rem}"
    "td.country{white-space:normal;overflow-wrap:anywhere}.unverified,.unbound{font-size:.8rem}}\n";

// Everything before <main>: the head with its style, and the header
// picture. The title is HTML already; no description when empty.
std::string PageStart(std::string_view title, std::string_view description) {
    // The description goes in as given, inside a quoted attribute, so callers must pass text
    // already fit for one.
    std::string html =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>";
    html += title;
    html += "</title>\n";
    if (!description.empty()) {
        html += "<meta name=\"description\" content=\"";
        html += description;
        html += "\">\n";
    }
    html +=
        "<link rel=\"icon\" type=\"image/png\" href=\"/static/favicon.png\">\n"
        "<style>\n" +
        std::string(kStyle) +
        "</style>\n</head>\n<body>\n"
        "<header><img src=\"/static/header.png\" srcset=\"/static/header.png 1x, /static/header@2x.png 2x\" "
        "width=\"960\" height=\"200\" alt=\"\"></header>\n";
    return html;
}

}  // namespace

// A bound row is listed in the default verified table; any other row shows only in the table of
// all rows, so `all` follows from bound. A row without a rank is sent to page 1; with 20 rows a
// page, rank 45 goes to page 3.
std::string TableHrefOf(const ScoreRow& row) {
    TableQuery to;
    to.all = !row.bound;
    const int64_t page = row.rank > 0 ? (row.rank - 1) / kTableRows + 1 : 1;
    // Past the last page a link can name: the table's start, however far
    // down the row is.
    if (page > kMaxTablePage) return Href(to);
    to.page = static_cast<int>(page);
    // Href leaves page 1 out, so a row on the first page links as "/scores#score-7".
    return Href(to) + "#" + RowAnchor(row);
}

// Other pages take the table's look with this; mainHtml goes inside <main> as given, and there is
// no description.
std::string TableLookPage(std::string_view title, std::string_view mainHtml) {
    std::string html = PageStart(title, "");
    html += "<main>\n";
    html += mainHtml;
    html += "</main>\n</body>\n</html>\n";
    return html;
}

std::string TablePageHtml(const TableView& view) {
    const TableQuery& q = view.query;
    // The page count follows the query's limit, so the caption, empty sentence and pager all agree
    // on it.
    const int64_t pages = PageCount(view.total, q.limit);
    std::string html = PageStart(kTitle,
                                 "The best scores of Kelpmoor Raid, the underwater shooter, each checked by "
                                 "replaying the game.") +
                       "<main>\n<h1>" + std::string(kTitle) + "</h1>\n";
    // With the browser build the game itself is a click away.
    if (view.watch) html += "<p><a href=\"/play/\">Play Kelpmoor Raid in your browser</a></p>\n";
    html += PeriodLinks(q);
    html += FindForm(q);
    html += VerifiedSwitch(q);
    html += PlayerSentence(view);
    // No rows means either an empty table or a page past its end; EmptySentence tells which from
    // the total.
    if (view.rows.empty()) {
        html += EmptySentence(view, pages);
    } else {
        // The frame scrolls should a narrow screen still not fit the table.
        html += "<div class=\"board\" role=\"region\" aria-labelledby=\"table-caption\" tabindex=\"0\">"
                "<table>\n<caption id=\"table-caption\">" + Caption(view, pages) +
                "</caption>\n<thead><tr><th scope=\"col\" class=\"rank\">Rank</th><th scope=\"col\">Name</th>"
                "<th scope=\"col\" class=\"score\">Score</th><th scope=\"col\">Country</th>"
                "<th scope=\"col\" class=\"level\">Level</th><th scope=\"col\" class=\"length\">Length</th>"
                "<th scope=\"col\" class=\"date\">Date</th><th scope=\"col\" class=\"replay\">Replay</th></tr>"
                "</thead>\n<tbody>\n";
        html += Rows(view);
        html += "</tbody>\n</table></div>\n";
    }
    // The pager follows the table or the empty sentence alike, so a page past the end still gets
    // its way back.
    html += Pager(view, pages);
    html +=
        "</main>\n<footer><p>Dates are in UTC; today and this month begin at midnight UTC. A verified score "
        "was replayed by the service from the game&#39;s own recording, and its replay can be watched in the "
        "game";
    // Watching in the browser is mentioned only when the view offers watch links.
    if (view.watch) html += " or here in the browser";
    html +=
        ". A bound score&#39;s game also began with a challenge from this service and ended when it "
        "told the service so, in the time it took to play.</p></footer>\n</body>\n</html>\n";
    return html;
}

namespace {

// "bound" is Proven rather than the raw flag, so an unverified row is never reported as bound;
// level, ticks and the replay path appear only for verified rows.
nlohmann::json RowJson(const ScoreRow& row, int64_t rank, bool watch) {
    nlohmann::json out = {{"rank", rank},
                          {"name", row.name},
                          {"score", row.score},
                          {"country", row.country},
                          {"date", UtcDate(row.created)},
                          {"time", row.created},
                          {"verified", Verified(row)},
                          {"bound", Proven(row)}};
    if (Verified(row)) {
        out["level"] = row.level;
        out["ticks"] = row.ticks;
        out["replay"] = ReplayPath(row.replayId);
        if (watch) out["watch"] = WatchPath(row.replayId);
    }
    return out;
}

// The first page saw the rows as they came: every kind, ranked by place.
TableView PlainView(const std::vector<ScoreRow>& rows) {
    // `all` is set so the page describes every kind of score, and ranks are set from the rows'
    // order, 1 to n, so RankOf uses them as they are.
    TableView view;
    view.query.all = true;
    view.rows = rows;
    view.total = static_cast<int64_t>(rows.size());
    for (size_t i = 0; i < view.rows.size(); ++i) view.rows[i].rank = static_cast<int64_t>(i) + 1;
    return view;
}

}  // namespace

std::string TableJson(const TableView& view) {
    nlohmann::json scores = nlohmann::json::array();
    for (size_t i = 0; i < view.rows.size(); ++i)
        scores.push_back(RowJson(view.rows[i], RankOf(view.rows[i], view.query, i), view.watch));
    nlohmann::json out = {{"scores", scores}, {"total", view.total}, {"page", view.query.page}};
    // "player" is present only when a name was searched, and is null when no row matched it.
    if (!view.query.name.empty())
        out["player"] = view.player ? RowJson(*view.player, view.player->rank, view.watch) : nlohmann::json(nullptr);
    // Stored texts are checked on the way in; should anything else get
    // there, replacement characters beat an exception.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The first form's rows go through the same page as filtered views, seen as the table of all rows.
std::string TablePageHtml(const std::vector<ScoreRow>& rows) { return TablePageHtml(PlainView(rows)); }

// Exactly the first answer's fields, which its clients read.
std::string TableJson(const std::vector<ScoreRow>& rows) {
    // Ranks follow the rows' order from 1, and only these six fields are written, with no total,
    // page or player.
    nlohmann::json scores = nlohmann::json::array();
    int rank = 0;
    for (const ScoreRow& row : rows) {
        scores.push_back({{"rank", ++rank},
                          {"name", row.name},
                          {"score", row.score},
                          {"country", row.country},
                          {"date", UtcDate(row.created)},
                          {"time", row.created}});
    }
    // The same replace handler as the view's JSON, so an odd byte in a stored text gives a
    // replacement character, not an exception.
    return nlohmann::json{{"scores", scores}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace kp::scores
