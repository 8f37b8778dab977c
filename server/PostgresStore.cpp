// The shared store: several instances of the service on one PostgreSQL
// database. A token's used-mark is a primary key, so of two instances that
// see the same token at once, one stores and the other finds it used.
#include <pqxx/pqxx>

#include <mutex>
#include <stdexcept>

#include "server/ScoreStore.h"

namespace kp::scores {

namespace {

// Any number unique to this service: serialises schema creation between
// instances starting together.
constexpr int64_t kSchemaLockId = 0x4b52'5343'4f52'4553;  // "KRSCORES"

class PostgresStore final : public ScoreStore {
public:
    explicit PostgresStore(std::string url) : url_(std::move(url)) {
        auto conn = Connect();
        describe_ = "PostgreSQL database " + std::string(conn->dbname());
        CreateSchema(*conn);
        writer_ = std::move(conn);
    }

    std::vector<AddOutcome> AddBatch(const std::vector<NewScore>& batch) override {
        std::lock_guard lock(writeMutex_);
        if (!writer_ || !writer_->is_open()) writer_ = Connect();
        std::vector<AddOutcome> outcomes;
        outcomes.reserve(batch.size());
        try {
            pqxx::work w(*writer_);
            for (const NewScore& s : batch) {
                const pqxx::result mark = w.exec_params(
                    "INSERT INTO used_tokens(nonce, keep_until) VALUES($1, $2) ON CONFLICT DO NOTHING", s.nonce,
                    s.keepUntil);
                if (mark.affected_rows() == 0) {
                    outcomes.push_back(AddOutcome::TokenUsed);
                    continue;
                }
                w.exec_params("INSERT INTO scores(name, score, country, created) VALUES($1, $2, $3, $4)", s.row.name,
                              s.row.score, s.row.country, s.row.created);
                outcomes.push_back(AddOutcome::Stored);
            }
            w.commit();
        } catch (const pqxx::broken_connection&) {
            writer_.reset();
            throw;
        }
        return outcomes;
    }

    std::vector<ScoreRow> Best(int limit) override {
        auto conn = TakeReader();
        std::vector<ScoreRow> rows;
        {
            // On an error the connection is dropped, not pooled.
            pqxx::read_transaction r(*conn);
            const pqxx::result result = r.exec_params(
                "SELECT name, score, country, created FROM scores ORDER BY score DESC, created ASC, id ASC LIMIT $1",
                limit);
            for (const auto& row : result)
                rows.push_back({row[0].as<std::string>(), row[1].as<int64_t>(), row[2].as<std::string>(),
                                row[3].as<int64_t>()});
        }
        GiveBack(std::move(conn));
        return rows;
    }

    void ForgetUsedBefore(int64_t before) override {
        std::lock_guard lock(writeMutex_);
        if (!writer_ || !writer_->is_open()) writer_ = Connect();
        pqxx::work w(*writer_);
        w.exec_params("DELETE FROM used_tokens WHERE keep_until < $1", before);
        w.commit();
    }

    std::string Describe() const override { return describe_; }

private:
    std::unique_ptr<pqxx::connection> Connect() {
        try {
            return std::make_unique<pqxx::connection>(url_);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("cannot connect to PostgreSQL: ") + e.what());
        }
    }

    static void CreateSchema(pqxx::connection& conn) {
        pqxx::work w(conn);
        w.exec("SET LOCAL client_min_messages TO WARNING");
        w.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLockId);
        w.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        const pqxx::result current = w.exec("SELECT max(version) FROM schema_version");
        const bool fresh = current[0][0].is_null();
        const int64_t version = fresh ? 0 : current[0][0].as<int64_t>();
        if (version > kSchemaVersion)
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(kSchemaVersion));
        if (fresh) {
            w.exec(
                "CREATE TABLE scores("
                " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                " name TEXT NOT NULL,"
                " score BIGINT NOT NULL,"
                " country TEXT NOT NULL,"
                " created BIGINT NOT NULL);"
                "CREATE INDEX scores_rank ON scores(score DESC, created, id);"
                "CREATE TABLE used_tokens("
                " nonce TEXT PRIMARY KEY,"
                " keep_until BIGINT NOT NULL);"
                "CREATE INDEX used_tokens_age ON used_tokens(keep_until);"
                "INSERT INTO schema_version(version) VALUES(1);");
        }
        w.commit();
    }

    std::unique_ptr<pqxx::connection> TakeReader() {
        {
            std::lock_guard lock(readMutex_);
            while (!readers_.empty()) {
                auto conn = std::move(readers_.back());
                readers_.pop_back();
                if (conn->is_open()) return conn;
            }
        }
        return Connect();
    }
    void GiveBack(std::unique_ptr<pqxx::connection> conn) {
        std::lock_guard lock(readMutex_);
        if (readers_.size() < 4) readers_.push_back(std::move(conn));
    }

    std::string url_;
    std::string describe_;
    std::mutex writeMutex_;
    std::unique_ptr<pqxx::connection> writer_;
    std::mutex readMutex_;
    std::vector<std::unique_ptr<pqxx::connection>> readers_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace kp::scores
