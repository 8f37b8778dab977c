#include "server/ScoreStore.h"

#include <cctype>

#include "server/StoreSql.h"

#include <stdexcept>

namespace kp::scores {

std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string path = url.substr(7);
        if (path.empty()) throw std::runtime_error("sqlite: needs a file name (sqlite:scores.db)");
        return OpenSqliteStore(path);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgresStore(url);
    throw std::runtime_error("unknown database URL (use sqlite:PATH or postgresql://...)");
}

std::string TableWhere(const TableFilter& filter, SqlParams& params) {
    std::string where = filter.includeUnverified ? "verification IN (0, 1)" : "verification = 1";
    if (filter.since > 0) where += " AND created >= " + params.Add(filter.since);
    if (!filter.country.empty()) where += " AND country = " + params.Add(filter.country);
    return where;
}

std::string AheadOf(int64_t score, int64_t created, int64_t id, SqlParams& params) {
    const std::string s = params.Add(score), c = params.Add(created), i = params.Add(id);
    return "(score > " + s + " OR (score = " + s + " AND (created < " + c + " OR (created = " + c + " AND id < " + i +
           "))))";
}

std::string SqliteParams(const std::string& sql) {
    std::string out = sql;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '$' && i + 1 < out.size() && std::isdigit(static_cast<unsigned char>(out[i + 1]))) out[i] = '?';
    return out;
}

}  // namespace kp::scores
