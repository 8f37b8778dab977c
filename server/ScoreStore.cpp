/*
 * Chooses a store from a database URL and builds the SQL text that the stores share: table
 * filters, pages, counts, a player's best row and the count of rows ahead of a row. Each builder
 * passes its values to SqlParams::Add and writes the placeholder text Add returns in their place,
 * so no value is pasted into the SQL. Every table query sorts by kTableOrder, so pages, counts and
 * single-row ranks agree. SqliteParams rewrites the placeholders into the form SQLite binds.
 */
#include "server/ScoreStore.h"

#include <cctype>

#include "server/StoreSql.h"

#include <stdexcept>

namespace kp::scores {

std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        // "sqlite:" is 7 characters, so "sqlite:scores.db" gives the path "scores.db"; a bare
        // "sqlite:" is refused.
        const std::string path = url.substr(7);
        if (path.empty()) throw std::runtime_error("sqlite: needs a file name (sqlite:scores.db)");
        return OpenSqliteStore(path);
    }
    // The whole URL, scheme included, goes to the PostgreSQL store.
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgresStore(url);
    throw std::runtime_error("unknown database URL (use sqlite:PATH or postgresql://...)");
}

// Level, ticks and the rest are copied; only the fields that would make the result count as
// verified or bound are cleared, and the reason marks it spent.
VerifyResult SpentChallenge(const VerifyResult& result) {
    VerifyResult spent = result;
    spent.verified = false;
    spent.bound = false;
    spent.challenge.clear();
    spent.reason = kSpentChallengeReason;
    return spent;
}

std::string TableWhere(const TableFilter& filter, SqlParams& params) {
    // The default table needs verified and bound; includeUnverified takes verification 0 or 1
    // whether bound or not, so refused rows (2) never appear. since and country add a condition
    // only when set.
    std::string where = filter.includeUnverified ? "verification IN (0, 1)" : "verification = 1 AND bound = 1";
    if (filter.since > 0) where += " AND created >= " + params.Add(filter.since);
    if (!filter.country.empty()) where += " AND country = " + params.Add(filter.country);
    return where;
}

namespace {

// A total order: on the same score the earlier row comes first, then the lower id, so no two rows
// share a rank.
constexpr const char* kTableOrder = " ORDER BY score DESC, created ASC, id ASC";

}  // namespace

std::string TablePageSql(const TableFilter& filter, SqlParams& params) {
    // limit is an int and is widened so that it is added as an int64_t value, like offset.
    return std::string("SELECT ") + kRowColumns + " FROM scores WHERE " + TableWhere(filter, params) + kTableOrder +
           " LIMIT " + params.Add(int64_t{filter.limit}) + " OFFSET " + params.Add(filter.offset);
}

std::string TableCountSql(const TableFilter& filter, SqlParams& params) {
    return "SELECT count(*) FROM scores WHERE " + TableWhere(filter, params);
}

std::string BestOfSql(const std::string& name, const TableFilter& filter, SqlParams& params) {
    const std::string where = TableWhere(filter, params);
    return std::string("SELECT ") + kRowColumns + " FROM scores WHERE " + where + " AND name = " + params.Add(name) +
           kTableOrder + " LIMIT 1";
}

// Counts the rows strictly ahead of `row` in the table order; its rank is this plus one. Example:
// for (score 500, created 10, id 7), rows (600, 20, 1), (500, 5, 9) and (500, 10, 3) are ahead, so
// the rank is 4. s and c are each added once and used twice.
std::string AheadCountSql(const ScoreRow& row, const TableFilter& filter, SqlParams& params) {
    const std::string where = TableWhere(filter, params);
    const std::string s = params.Add(row.score), c = params.Add(row.created), i = params.Add(row.id);
    return "SELECT count(*) FROM scores WHERE " + where + " AND (score > " + s + " OR (score = " + s +
           " AND (created < " + c + " OR (created = " + c + " AND id < " + i + "))))";
}

std::string ReplayRowSql(int64_t replayId, SqlParams& params) {
    // The id placeholder serves both comparisons; the row must name this replay as its proof, and
    // the replay's job must be in the Verified state.
    const std::string id = params.Add(replayId);
    return std::string("SELECT ") + kRowColumns + " FROM scores WHERE verification = 1 AND replay_id = " + id +
           " AND EXISTS (SELECT 1 FROM replays r WHERE r.id = " + id + " AND r.score_id = scores.id AND r.state = " +
           std::to_string(static_cast<int>(JobState::Verified)) + ")";
}

TableFilter TableShowing(const ScoreRow& row) {
    TableFilter filter;
    // A bound row is ranked in the default table, any other row in the table that includes
    // unverified rows.
    filter.includeUnverified = !row.bound;
    return filter;
}

std::string SqliteParams(const std::string& sql) {
    std::string out = sql;
    // Each '$' followed by a digit becomes '?', so "$3" becomes "?3", the numbered form SQLite
    // binds by index.
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '$' && i + 1 < out.size() && std::isdigit(static_cast<unsigned char>(out[i + 1]))) out[i] = '?';
    return out;
}

}  // namespace kp::scores
