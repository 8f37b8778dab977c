#pragma once
// Where scores and the used-marks of tokens live: SQLite for one machine,
// PostgreSQL for several instances sharing one database. Both keep the same
// schema (see Schema.h) and give the same answers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kp::scores {

struct ScoreRow {
    std::string name;
    int64_t score = 0;
    std::string country;
    int64_t created = 0;  // Unix time in seconds
};

struct NewScore {
    ScoreRow row;
    std::string nonce;  // of the token it came with
    int64_t keepUntil = 0;
};

enum class AddOutcome { Stored, TokenUsed };

class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // One transaction for the whole batch, committed durably before it
    // returns: a score is stored only together with its token's used-mark,
    // and a token whose mark already exists (from any instance, or earlier in
    // the batch) stores nothing. Throws when the transaction fails; then
    // nothing of the batch is stored.
    virtual std::vector<AddOutcome> AddBatch(const std::vector<NewScore>& batch) = 0;
    // The best scores: highest first, on a tie the earlier one first.
    virtual std::vector<ScoreRow> Best(int limit) = 0;
    // Forgets used-marks whose tokens expired before `before`.
    virtual void ForgetUsedBefore(int64_t before) = 0;
    // A short description for the log, without any password.
    virtual std::string Describe() const = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates the
// schema on first use; throws std::runtime_error with a clear message.
std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& url);

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path);
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& url);

// The schema this server writes; a database with a newer one is refused.
inline constexpr int kSchemaVersion = 1;

}  // namespace kp::scores
