#pragma once
// The table of scores as a web page (for the game's View link and any
// browser) and as JSON (for tests and other clients).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ScoreStore.h"

namespace kp::scores {

inline constexpr int kTableRows = 100;
// The last page a query may ask for.
inline constexpr int kMaxTablePage = 100000;

std::string HtmlEscape(std::string_view text);
// "2026-12-13", in UTC.
std::string UtcDate(int64_t unixSeconds);

enum class Period { AllTime, Month, Today };

enum class TableQueryError { None, Malformed, TooLong, BadValue };

// The query of the page (/scores) and of /api/scores: every key at most
// once, nothing unknown, the same size cap and escapes as the game's queries.
//   all=1               unverified rows too (never refused ones)
//   period=all|month|today
//   country=NL          one country (letters and digits, up to 10)
//   name=BOB            the player to find: the rank of their best row
//   page=N              from 1; kTableRows rows a page
//   limit=N             /api/scores only: rows a page, 1 to kTableRows
struct TableQuery {
    TableQueryError error = TableQueryError::None;
    std::string why;  // for a 400 answer, when error is BadValue
    bool all = false;
    Period period = Period::AllTime;
    std::string country;
    std::string name;
    int page = 1;
    int limit = kTableRows;
};

TableQuery ParseTableQuery(std::string_view raw, bool api);

// The store's filter for a query: `now` (Unix seconds) fixes where today
// and this month (UTC) begin.
TableFilter FilterFor(const TableQuery& query, int64_t now);

// What one answer shows: the rows of the page asked for, how many the
// filtered table has in all, and the named player's best row if asked.
struct TableView {
    TableQuery query;
    std::vector<ScoreRow> rows;
    int64_t total = 0;
    std::optional<ScoreRow> player;
    // Verified rows link to their watch pages too (the service serves the
    // browser build).
    bool watch = false;
};

// The first forms, still used by the service until it reads filtered tables.
std::string TablePageHtml(const std::vector<ScoreRow>& rows);
std::string TableJson(const std::vector<ScoreRow>& rows);

std::string TablePageHtml(const TableView& view);
std::string TableJson(const TableView& view);

// Where a verified row's replay is served, and the page that plays it in
// the browser.
std::string ReplayPath(int64_t replayId);
std::string WatchPath(int64_t replayId);

// The table page that shows a verified row ranked as it is (bound rows on
// the default table, the others among all rows; row.rank in that table),
// at the row itself; HTML-escaped for an attribute.
std::string TableHrefOf(const ScoreRow& row);

// A page of the table page's look (its style, header and pictures) with
// this title and <main>, for answers such as a game that cannot be watched.
std::string TableLookPage(std::string_view title, std::string_view mainHtml);

}  // namespace kp::scores
