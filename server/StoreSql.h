#pragma once
// What the two stores say alike: the filters of the table as SQL, with
// numbered parameters ($1, $2, ...; the SQLite store turns them into ?1,
// ?2, ...).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "server/ScoreStore.h"

namespace kp::scores {

using SqlValue = std::variant<int64_t, std::string>;

struct SqlParams {
    std::vector<SqlValue> values;
    // Adds a value and returns its placeholder.
    std::string Add(SqlValue value) {
        values.push_back(std::move(value));
        return "$" + std::to_string(values.size());
    }
};

// Rows a filter keeps (refused rows never), as a WHERE clause.
std::string TableWhere(const TableFilter& filter, SqlParams& params);

// The columns every table read selects, in ScoreRowFrom's order.
inline constexpr const char* kRowColumns =
    "id, name, score, country, created, verification, level, ticks, replay_id, bound";

// The queries of the table's reads, with their parameters added to params.
std::string TablePageSql(const TableFilter& filter, SqlParams& params);
std::string TableCountSql(const TableFilter& filter, SqlParams& params);
// The best row of a player of that name.
std::string BestOfSql(const std::string& name, const TableFilter& filter, SqlParams& params);
// How many rows come ahead of `row` in the filtered table.
std::string AheadCountSql(const ScoreRow& row, const TableFilter& filter, SqlParams& params);
// The verified row a stored replay proves, if any.
std::string ReplayRowSql(int64_t replayId, SqlParams& params);
// The table a verified row is ranked in: the default one when it is bound,
// else the one of all rows.
TableFilter TableShowing(const ScoreRow& row);

// "$3" -> "?3", for SQLite.
std::string SqliteParams(const std::string& sql);

// Verification states of a replay job.
enum class JobState { Queued = 0, Running = 1, Verified = 2, Refused = 3 };

}  // namespace kp::scores
