#pragma once
// Where scores and the used-marks of tokens live: SQLite for one machine,
// PostgreSQL for several instances sharing one database. Both keep the same
// schema (see Schema.h) and give the same answers.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kp::scores {

// Whether the service has re-run the game a score came from.
enum class Verification { Unverified = 0, Verified = 1, Refused = 2 };

struct ScoreRow {
    std::string name;
    int64_t score = 0;
    std::string country;
    int64_t created = 0;  // Unix time in seconds
    int64_t id = 0;
    Verification verification = Verification::Unverified;
    // Known once verified: the level reached and the game's length in ticks
    // of 10 ms; replayId names the replay that proved it (/replays/ID).
    int level = 0;
    int64_t ticks = 0;
    int64_t replayId = 0;
    int64_t rank = 0;  // in the table it was read from, from 1
};

// Which rows a table shows. Refused rows are never shown.
struct TableFilter {
    bool includeUnverified = false;
    int64_t since = 0;     // Unix seconds; 0: all time
    std::string country;   // empty: every country; else matched exactly
    int64_t offset = 0;
    int limit = 100;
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
    // A page of the table the filter asks for, in the order of Best, each
    // row with its rank in the whole filtered table.
    virtual std::vector<ScoreRow> Table(const TableFilter& filter) { (void)filter; throw std::logic_error("not available yet"); }
    // How many rows the filtered table has (offset and limit aside).
    virtual int64_t Count(const TableFilter& filter) { (void)filter; throw std::logic_error("not available yet"); }
    // The best row of the player of this name (matched exactly) in the
    // filtered table, with its rank there; nullopt when there is none.
    virtual std::optional<ScoreRow> BestOf(const std::string& name, const TableFilter& filter) { (void)name; (void)filter; throw std::logic_error("not available yet"); }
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
