// The embedded store. One connection writes (the batch writer's), readers
// take connections from a small pool; WAL lets them read while it writes.
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "server/ScoreStore.h"

namespace kp::scores {

namespace {

constexpr int kBusyTimeoutMs = 5000;

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, const std::string& s) {
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw std::runtime_error("SQLite: " + message);
    }
}

sqlite3* Open(const std::string& path, bool create) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open the SQLite database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

class SqliteStore final : public ScoreStore {
public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) {
        writer_ = Open(path_, true);
        try {
            // WAL: readers never wait for the writer. FULL: a commit is on
            // disk before the submission is answered, even across a power
            // cut; batching many submissions per commit pays for it.
            Exec(writer_, "PRAGMA journal_mode=WAL");
            Exec(writer_, "PRAGMA synchronous=FULL");
            CreateSchema();
        } catch (...) {
            sqlite3_close(writer_);
            throw;
        }
    }
    ~SqliteStore() override {
        for (sqlite3* db : readers_) sqlite3_close(db);
        sqlite3_close(writer_);
    }

    std::vector<AddOutcome> AddBatch(const std::vector<NewScore>& batch) override {
        std::lock_guard lock(writeMutex_);
        std::vector<AddOutcome> outcomes;
        outcomes.reserve(batch.size());
        Exec(writer_, "BEGIN IMMEDIATE");
        try {
            Statement mark(writer_, "INSERT OR IGNORE INTO used_tokens(nonce, keep_until) VALUES(?1, ?2)");
            Statement insert(writer_, "INSERT INTO scores(name, score, country, created) VALUES(?1, ?2, ?3, ?4)");
            for (const NewScore& s : batch) {
                mark.Bind(1, s.nonce).Bind(2, s.keepUntil);
                mark.Step();
                mark.Reset();
                if (sqlite3_changes(writer_) == 0) {
                    outcomes.push_back(AddOutcome::TokenUsed);
                    continue;
                }
                insert.Bind(1, s.row.name).Bind(2, s.row.score).Bind(3, s.row.country).Bind(4, s.row.created);
                insert.Step();
                insert.Reset();
                outcomes.push_back(AddOutcome::Stored);
            }
            Exec(writer_, "COMMIT");
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return outcomes;
    }

    std::vector<ScoreRow> Best(int limit) override {
        sqlite3* db = TakeReader();
        std::vector<ScoreRow> rows;
        try {
            Statement query(db,
                            "SELECT name, score, country, created FROM scores "
                            "ORDER BY score DESC, created ASC, id ASC LIMIT ?1");
            query.Bind(1, static_cast<int64_t>(limit));
            while (query.Step()) rows.push_back({query.Text(0), query.Int(1), query.Text(2), query.Int(3)});
        } catch (...) {
            GiveBack(db);
            throw;
        }
        GiveBack(db);
        return rows;
    }

    void ForgetUsedBefore(int64_t before) override {
        std::lock_guard lock(writeMutex_);
        Statement forget(writer_, "DELETE FROM used_tokens WHERE keep_until < ?1");
        forget.Bind(1, before);
        forget.Step();
    }

    std::string Describe() const override { return "SQLite " + path_; }

private:
    void CreateSchema() {
        Exec(writer_, "BEGIN IMMEDIATE");
        try {
            Exec(writer_, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
            Statement current(writer_, "SELECT max(version) FROM schema_version");
            current.Step();
            const bool fresh = current.IsNull(0);
            const int64_t version = fresh ? 0 : current.Int(0);
            if (version > kSchemaVersion)
                throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                         ", newer than this server's " + std::to_string(kSchemaVersion));
            if (fresh) {
                Exec(writer_,
                     "CREATE TABLE scores("
                     " id INTEGER PRIMARY KEY,"
                     " name TEXT NOT NULL,"
                     " score INTEGER NOT NULL,"
                     " country TEXT NOT NULL,"
                     " created INTEGER NOT NULL);"
                     "CREATE INDEX scores_rank ON scores(score DESC, created, id);"
                     "CREATE TABLE used_tokens("
                     " nonce TEXT PRIMARY KEY,"
                     " keep_until INTEGER NOT NULL) WITHOUT ROWID;"
                     "CREATE INDEX used_tokens_age ON used_tokens(keep_until);"
                     "INSERT INTO schema_version(version) VALUES(1);");
            }
            Exec(writer_, "COMMIT");
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    sqlite3* TakeReader() {
        {
            std::lock_guard lock(readMutex_);
            if (!readers_.empty()) {
                sqlite3* db = readers_.back();
                readers_.pop_back();
                return db;
            }
        }
        sqlite3* db = Open(path_, false);
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
        return db;
    }
    void GiveBack(sqlite3* db) {
        std::lock_guard lock(readMutex_);
        if (readers_.size() < 8) {
            readers_.push_back(db);
        } else {
            sqlite3_close(db);
        }
    }

    std::string path_;
    sqlite3* writer_ = nullptr;
    std::mutex writeMutex_;
    std::mutex readMutex_;
    std::vector<sqlite3*> readers_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace kp::scores
