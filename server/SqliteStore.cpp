// The embedded store. One connection writes (the batch writer's), readers
// take connections from a small pool; WAL lets them read while it writes.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <stdexcept>
#include <variant>

#include "server/ScoreStore.h"
#include "server/StoreSql.h"

namespace kp::scores {

namespace {

// Set on every connection by Open: a call that meets a lock retries for up to 5 s before it fails
// as busy.
constexpr int kBusyTimeoutMs = 5000;

// Clients in turn: a job's turn is its place among its client's jobs that
// wait or run, so each client's oldest goes before anyone's second.
constexpr const char* kNextJobSql =
    "SELECT id FROM (SELECT id, state, lease_until, row_number() OVER (PARTITION BY client ORDER BY id) AS turn "
    " FROM replays WHERE state IN (0, 1)) "
    "WHERE state = 0 OR lease_until < ?1 ORDER BY turn, id LIMIT 1";

// Empties the bodies of replays made before ?1 that still have one. The row stays, and so does its
// reason. A replay is kept only when it is verified (state 2) and is the proof of a verified
// score.
constexpr const char* kDropBodiesSql =
    "UPDATE replays SET body = x'' WHERE created < ?1 AND length(body) > 0 AND NOT (state = 2 AND EXISTS "
    "(SELECT 1 FROM scores s WHERE s.id = replays.score_id AND s.verification = 1 AND s.replay_id = replays.id))";

// Owns one prepared statement and finalizes it on destruction; not copyable. Prepare errors throw
// with SQLite's message. Bind indices start at 1 and each Bind returns *this for chaining.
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
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may go before Step.
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& BindBlob(int i, const std::string& b) {
        sqlite3_bind_blob(stmt_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // values[i] binds to ?i+1, which matches the numbers SqlParams::Add hands out once
    // SqliteParams has rewritten them; std::visit picks the string or int64_t overload.
    Statement& Bind(const SqlParams& params) {
        for (size_t i = 0; i < params.values.size(); ++i)
            std::visit([&](const auto& v) { Bind(static_cast<int>(i + 1), v); }, params.values[i]);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        // Any result other than a row or done throws, busy after the timeout among them.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    // Reset and clearing the bindings let one prepared statement serve each turn of a loop, as in
    // AddBatch; a parameter left unbound then reads as NULL.
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Blob(int col) const {
        // A zero-length blob can come back as a null pointer; that gives an empty string, as does
        // a NULL column.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    std::string Text(int col) const {
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs one or more ;-separated statements. The message sqlite3_exec wrote is preferred and is
// freed before the throw.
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
    // With NOMUTEX, SQLite does not serialize a connection: the writer is used only under
    // writeMutex_, and each reader is lent out to one caller at a time. Readers and the
    // checkpointer pass create=false, so they never make an empty new file.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open may still hand back a handle, which must be closed; a null handle means
        // memory ran out.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open the SQLite database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

class SqliteStore final : public ScoreStore {
public:
    // The writer creates the file, is configured and makes the schema before any other connection
    // opens the file. A failure closes the writer and rethrows. The checkpoint thread starts only
    // after success, so a failed constructor leaves no thread behind.
    explicit SqliteStore(std::string path) : path_(std::move(path)) {
        writer_ = Open(path_, true);
        try {
            // WAL: readers never wait for the writer. FULL: a commit is on
            // disk before the submission is answered, even across a power
            // cut; batching many submissions per commit pays for it.
            Exec(writer_, "PRAGMA journal_mode=WAL");
            Exec(writer_, "PRAGMA synchronous=FULL");
            // The WAL is copied back into the database by a thread of its
            // own, not by whichever commit fills it: a checkpoint's flushes
            // would otherwise land on that commit's submissions.
            Exec(writer_, "PRAGMA wal_autocheckpoint=0");
            // A dropped replay's bytes are overwritten, not left in free pages.
            Exec(writer_, "PRAGMA secure_delete=ON");
            CreateSchema();
        } catch (...) {
            sqlite3_close(writer_);
            throw;
        }
        checkpointer_ = std::thread([this] { Checkpoints(); });
    }
    ~SqliteStore() override {
        {
            // stopping_ is set under the checkpoint mutex so the thread's wait sees it; the thread
            // is joined before the writer, the last connection, is closed.
            std::lock_guard lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWake_.notify_all();
        checkpointer_.join();
        for (sqlite3* db : readers_) sqlite3_close(db);
        sqlite3_close(writer_);
    }

    std::vector<AddOutcome> AddBatch(const std::vector<NewScore>& batch) override {
        std::lock_guard lock(writeMutex_);
        std::vector<AddOutcome> outcomes;
        outcomes.reserve(batch.size());
        // IMMEDIATE takes the write lock when the transaction begins, so a busy database fails
        // here, before any row is touched.
        Exec(writer_, "BEGIN IMMEDIATE");
        try {
            Statement mark(writer_, "INSERT OR IGNORE INTO used_tokens(nonce, keep_until) VALUES(?1, ?2)");
            Statement insert(writer_,
                             "INSERT INTO scores(name, score, country, created, nonce) VALUES(?1, ?2, ?3, ?4, ?5)");
            for (const NewScore& s : batch) {
                mark.Bind(1, s.nonce).Bind(2, s.keepUntil);
                mark.Step();
                mark.Reset();
                // INSERT OR IGNORE changes nothing when the nonce is already marked, by an earlier
                // commit or earlier in this batch; sqlite3_changes then reads 0 and the score is
                // skipped as TokenUsed.
                if (sqlite3_changes(writer_) == 0) {
                    outcomes.push_back(AddOutcome::TokenUsed);
                    continue;
                }
                // New rows take the column defaults: unverified, reason 'no replay', not bound, no
                // uploads.
                insert.Bind(1, s.row.name).Bind(2, s.row.score).Bind(3, s.row.country).Bind(4, s.row.created).Bind(5, s.nonce);
                insert.Step();
                insert.Reset();
                outcomes.push_back(AddOutcome::Stored);
            }
            // One commit for the batch, on disk before return under synchronous=FULL; any throw
            // rolls back the whole batch and no outcomes are returned.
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
            // Unfiltered: refused and unverified rows are included, and only four columns are
            // read, so id, verification and rank keep their defaults.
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

    std::vector<ScoreRow> Table(const TableFilter& filter) override {
        return Read([&](sqlite3* db) {
            std::vector<ScoreRow> rows;
            for (ScoreRow& row : Rows(db, [&](SqlParams& p) { return TablePageSql(filter, p); })) {
                rows.push_back(std::move(row));
                // rank is offset plus position: with offset 100 the first row gets rank 101.
                rows.back().rank = filter.offset + static_cast<int64_t>(rows.size());
            }
            return rows;
        });
    }

    int64_t Count(const TableFilter& filter) override {
        return Read([&](sqlite3* db) { return Number(db, [&](SqlParams& p) { return TableCountSql(filter, p); }); });
    }

    std::optional<ScoreRow> BestOf(const std::string& name, const TableFilter& filter) override {
        return Read([&](sqlite3* db) -> std::optional<ScoreRow> {
            auto found = Rows(db, [&](SqlParams& p) { return BestOfSql(name, filter, p); });
            if (found.empty()) return std::nullopt;
            ScoreRow row = found.front();
            // Two statements on the same reader: the player's best row, then the count of rows
            // ahead of it under the same filter.
            row.rank = Number(db, [&](SqlParams& p) { return AheadCountSql(row, filter, p); }) + 1;
            return row;
        });
    }

    UploadResult AddReplay(const std::string& nonce, const std::string& body, const std::string& client, int64_t now,
                           const QueueLimits& limits, const std::string& challenge) override {
        // The checks run in order and the first that fails decides the outcome. With no score for
        // the nonce, the default result stands: NoSubmission.
        return Write([&] {
            UploadResult result;
            Statement score(writer_, "SELECT id, uploads FROM scores WHERE nonce = ?1");
            score.Bind(1, nonce);
            if (!score.Step()) return result;
            const int64_t scoreId = score.Int(0);
            const int64_t uploads = score.Int(1);
            // A replay that is waiting (0), running (1) or verified (2) blocks another; only a job
            // ended as refused leaves room for a new upload.
            Statement pending(writer_, "SELECT 1 FROM replays WHERE score_id = ?1 AND state IN (0, 1, 2)");
            pending.Bind(1, scoreId);
            if (pending.Step()) {
                result.outcome = UploadOutcome::AlreadySent;
                return result;
            }
            // uploads also counts the uploads RefuseUpload turned away for size; at
            // kMaxUploadsPerToken no more are taken.
            if (uploads >= kMaxUploadsPerToken) {
                result.outcome = UploadOutcome::TooManyUploads;
                return result;
            }
            if (!challenge.empty()) {
                // Spent when a bound score holds the challenge, or when another score's replay
                // naming it waits or runs; this score's own jobs do not count. Step only asks
                // whether any row exists.
                Statement spent(writer_,
                                "SELECT 1 FROM scores WHERE bound = 1 AND challenge = ?1 UNION ALL "
                                "SELECT 1 FROM replays WHERE challenge = ?1 AND state IN (0, 1) AND score_id <> ?2");
                spent.Bind(1, challenge).Bind(2, scoreId);
                if (spent.Step()) {
                    result.outcome = UploadOutcome::ChallengeSpent;
                    return result;
                }
            }
            // perClient 0 skips this count. The client's share counts waiting and running jobs and
            // is checked before the total.
            if (limits.perClient > 0) {
                Statement mine(writer_, "SELECT count(*) FROM replays WHERE state IN (0, 1) AND client = ?1");
                mine.Bind(1, client);
                mine.Step();
                if (mine.Int(0) >= limits.perClient) {
                    result.outcome = UploadOutcome::ClientQueueFull;
                    return result;
                }
            }
            Statement depth(writer_, "SELECT count(*) FROM replays WHERE state IN (0, 1)");
            depth.Step();
            if (depth.Int(0) >= limits.total) {
                result.outcome = UploadOutcome::QueueFull;
                return result;
            }
            Statement insert(writer_,
                             "INSERT INTO replays(score_id, body, state, created, client, challenge) "
                             "VALUES(?1, ?2, 0, ?3, ?4, ?5)");
            insert.Bind(1, scoreId).BindBlob(2, body).Bind(3, now).Bind(4, client);
            // With no challenge, column 5 stays unbound and is stored as NULL, which never matches
            // the spent checks.
            if (!challenge.empty()) insert.Bind(5, challenge);
            insert.Step();
            result.outcome = UploadOutcome::Queued;
            result.replayId = sqlite3_last_insert_rowid(writer_);
            // In the same transaction as the insert: the score waits unverified again, even if an
            // earlier replay got it refused, and its upload count rises.
            Statement mark(writer_,
                           "UPDATE scores SET uploads = uploads + 1, verification = 0, "
                           "reason = 'queued for verification' WHERE id = ?1");
            mark.Bind(1, scoreId);
            mark.Step();
            return result;
        });
    }

    void RefuseUpload(const std::string& nonce, const std::string& reason) override {
        Write([&] {
            // Matches only a score under its upload cap with no replay waiting, running or
            // verified; otherwise, or for an unknown nonce, nothing changes and nothing says so.
            Statement refuse(writer_,
                             "UPDATE scores SET verification = 2, reason = ?1, uploads = uploads + 1 "
                             "WHERE nonce = ?2 AND uploads < ?3 AND NOT EXISTS "
                             "(SELECT 1 FROM replays WHERE score_id = scores.id AND state IN (0, 1, 2))");
            refuse.Bind(1, reason).Bind(2, nonce).Bind(3, int64_t{kMaxUploadsPerToken});
            refuse.Step();
            return 0;
        });
    }

    std::optional<VerifyJob> ClaimJob(const std::string& worker, int64_t now, int64_t leaseSeconds) override {
        return Write([&]() -> std::optional<VerifyJob> {
            // First, jobs whose lease ran out after their last allowed attempt are refused, so the
            // query below, which also takes expired leases, never offers them again.
            GiveUpAbandoned(now);
            Statement next(writer_, kNextJobSql);
            next.Bind(1, now);
            if (!next.Step()) return std::nullopt;
            const int64_t id = next.Int(0);
            // attempts rises at each claim, so the job's count includes this one; ReleaseJob takes
            // it back.
            Statement take(writer_,
                           "UPDATE replays SET state = 1, lease_until = ?1, worker = ?2, attempts = attempts + 1 "
                           "WHERE id = ?3");
            take.Bind(1, now + leaseSeconds).Bind(2, worker).Bind(3, id);
            take.Step();
            Statement job(writer_,
                          "SELECT r.id, r.score_id, s.score, r.attempts, r.body, r.challenge FROM replays r "
                          "JOIN scores s ON s.id = r.score_id WHERE r.id = ?1");
            job.Bind(1, id);
            if (!job.Step()) return std::nullopt;
            // A NULL challenge reads as an empty string through Text.
            return VerifyJob{job.Int(0), job.Int(1), job.Int(2), static_cast<int>(job.Int(3)), job.Blob(4), job.Text(5)};
        });
    }

    bool FinishJob(int64_t replayId, const std::string& worker, VerifyResult& result, int64_t now) override {
        return Write([&] {
            if (result.verified && !result.challenge.empty()) {
                // The one writer's transaction: nothing binds the challenge
                // between this look and the update below.
                Statement spent(writer_,
                                "SELECT 1 FROM scores WHERE bound = 1 AND challenge = ?1 AND "
                                "id <> (SELECT score_id FROM replays WHERE id = ?2)");
                spent.Bind(1, result.challenge).Bind(2, replayId);
                // result is the caller's: a spent challenge turns it into a refusal that the
                // caller sees.
                if (spent.Step()) result = SpentChallenge(result);
            }
            // Matches only while the job still runs under this worker. After a lease expired and
            // another verifier took the job, nothing matches and the score is left alone. Only a
            // verified job keeps its body.
            Statement finish(writer_,
                             "UPDATE replays SET state = ?1, reason = ?2, finished = ?3, client = '', "
                             "body = CASE WHEN ?1 = 2 THEN body ELSE x'' END "
                             "WHERE id = ?4 AND state = 1 AND worker = ?5");
            finish.Bind(1, static_cast<int64_t>(result.verified ? JobState::Verified : JobState::Refused))
                .Bind(2, result.reason)
                .Bind(3, now)
                .Bind(4, replayId)
                .Bind(5, worker);
            finish.Step();
            if (sqlite3_changes(writer_) == 0) return false;
            // The score is found through the replay. replay_id is set even on a refusal. The
            // challenge is stored only for a verified result that names one, otherwise NULL. The
            // unique index on challenge among bound rows makes a second binding fail and the whole
            // transaction roll back.
            Statement score(writer_,
                            "UPDATE scores SET verification = ?1, reason = ?2, level = ?3, ticks = ?4, replay_id = ?5, "
                            "bound = ?6, challenge = ?7 WHERE id = (SELECT score_id FROM replays WHERE id = ?5)");
            score.Bind(1, static_cast<int64_t>(result.verified ? Verification::Verified : Verification::Refused))
                .Bind(2, result.reason)
                .Bind(3, static_cast<int64_t>(result.level))
                .Bind(4, result.ticks)
                .Bind(5, replayId)
                .Bind(6, int64_t{result.verified && result.bound});
            if (result.verified && !result.challenge.empty()) score.Bind(7, result.challenge);
            score.Step();
            return true;
        });
    }

    void ReleaseJob(int64_t replayId, const std::string& worker) override {
        Write([&] {
            // Back to waiting with the lease cleared, so it can be claimed at once; the attempt is
            // taken back; only while this worker holds it.
            Statement release(writer_,
                              "UPDATE replays SET state = 0, lease_until = 0, attempts = attempts - 1 "
                              "WHERE id = ?1 AND state = 1 AND worker = ?2");
            release.Bind(1, replayId).Bind(2, worker);
            release.Step();
            return 0;
        });
    }

    std::optional<ServedReplay> Replay(int64_t replayId) override {
        return Read([&](sqlite3* db) -> std::optional<ServedReplay> {
            // Served only when the job is verified and is the replay its verified score names as
            // proof.
            Statement query(db,
                            "SELECT r.body, s.name, s.score, s.created FROM replays r JOIN scores s ON s.id = r.score_id "
                            "WHERE r.id = ?1 AND r.state = 2 AND s.verification = 1 AND s.replay_id = r.id");
            query.Bind(1, replayId);
            if (!query.Step()) return std::nullopt;
            return ServedReplay{query.Blob(0), query.Text(1), query.Int(2), query.Int(3)};
        });
    }

    std::optional<ScoreRow> ReplayRow(int64_t replayId) override {
        return Read([&](sqlite3* db) -> std::optional<ScoreRow> {
            auto found = Rows(db, [&](SqlParams& p) { return ReplayRowSql(replayId, p); });
            if (found.empty()) return std::nullopt;
            ScoreRow row = found.front();
            // Ranked in the table that shows the row, as TableShowing picks it.
            row.rank = Number(db, [&](SqlParams& p) { return AheadCountSql(row, TableShowing(row), p); }) + 1;
            return row;
        });
    }

    QueueDepth Queue() override {
        return Read([&](sqlite3* db) {
            Statement query(db, "SELECT state, count(*) FROM replays WHERE state IN (0, 1) GROUP BY state");
            QueueDepth depth;
            while (query.Step()) (query.Int(0) == 0 ? depth.queued : depth.running) = query.Int(1);
            return depth;
        });
    }

    bool AddEndReport(const EndReport& report) override {
        return Write([&] {
            // The key is (challenge, hash): the first report of each hash is kept; a repeat
            // changes nothing and returns false.
            Statement add(writer_,
                          "INSERT OR IGNORE INTO end_reports(challenge, hash, issued_ms, received_ms) "
                          "VALUES(?1, ?2, ?3, ?4)");
            add.Bind(1, report.challenge).Bind(2, report.hash).Bind(3, report.issuedMs).Bind(4, report.receivedMs);
            add.Step();
            return sqlite3_changes(writer_) > 0;
        });
    }

    ChallengeRecord Challenge(const std::string& challenge, int64_t scoreId, const std::string& hash) override {
        return Read([&](sqlite3* db) {
            ChallengeRecord record;
            Statement spent(db, "SELECT 1 FROM scores WHERE bound = 1 AND challenge = ?1 AND id <> ?2");
            spent.Bind(1, challenge).Bind(2, scoreId);
            record.spent = spent.Step();
            Statement end(db,
                          "SELECT hash, issued_ms, received_ms FROM end_reports WHERE challenge = ?1 "
                          "ORDER BY hash = ?2 DESC, received_ms LIMIT 1");
            end.Bind(1, challenge).Bind(2, hash);
            if (end.Step()) record.end = EndReport{challenge, end.Text(0), end.Int(1), end.Int(2)};
            return record;
        });
    }

    int64_t ForgetEndReportsBefore(int64_t beforeMs) override {
        return Write([&] {
            Statement forget(writer_, "DELETE FROM end_reports WHERE received_ms < ?1");
            forget.Bind(1, beforeMs);
            forget.Step();
            return static_cast<int64_t>(sqlite3_changes(writer_));
        });
    }

    void ForgetUsedBefore(int64_t before) override {
        // Not inside Write: the delete runs on its own, in autocommit, under the write mutex. A
        // token whose keep_until equals `before` stays.
        std::lock_guard lock(writeMutex_);
        Statement forget(writer_, "DELETE FROM used_tokens WHERE keep_until < ?1");
        forget.Bind(1, before);
        forget.Step();
    }

    int64_t DropReplaysBefore(int64_t before, int64_t now, const std::string& reason) override {
        return Write([&] {
            // Order matters: the scores' reasons change while their jobs still wait or run, so the
            // subquery finds them; then those jobs end in state 3; then bodies go. Verification is
            // left as it was.
            Statement scores(writer_,
                             "UPDATE scores SET reason = ?1 WHERE id IN "
                             "(SELECT score_id FROM replays WHERE state IN (0, 1) AND created < ?2)");
            scores.Bind(1, reason).Bind(2, before);
            scores.Step();
            Statement jobs(writer_,
                           "UPDATE replays SET state = 3, reason = ?1, finished = ?2, client = '' "
                           "WHERE state IN (0, 1) AND created < ?3");
            jobs.Bind(1, reason).Bind(2, now).Bind(3, before);
            jobs.Step();
            Statement bodies(writer_, kDropBodiesSql);
            bodies.Bind(1, before);
            bodies.Step();
            // Counts only the bodies emptied by the last statement, not the jobs ended.
            return static_cast<int64_t>(sqlite3_changes(writer_));
        });
    }

    std::string Describe() const override { return "SQLite " + path_; }

private:
    // Every half second; PASSIVE never waits for the writer or the readers,
    // and what it cannot copy now it copies next time.
    void Checkpoints() {
        sqlite3* db = nullptr;
        try {
            db = Open(path_, false);
        } catch (const std::exception&) {
            return;  // the writer's own connection then checkpoints on close
        }
        std::unique_lock lock(checkpointMutex_);
        // wait_for returns false on each 500 ms timeout while not stopping, and a checkpoint then
        // runs with the mutex held; once stopping_ is set it returns true and the loop ends, so
        // the destructor waits at most for one checkpoint in progress.
        while (!checkpointWake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; }))
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close(db);
    }

    // Expects the columns in this order, as kRowColumns gives them to every query read through
    // Rows.
    static ScoreRow RowFrom(const Statement& q) {
        ScoreRow row;
        row.id = q.Int(0);
        row.name = q.Text(1);
        row.score = q.Int(2);
        row.country = q.Text(3);
        row.created = q.Int(4);
        row.verification = static_cast<Verification>(q.Int(5));
        row.level = static_cast<int>(q.Int(6));
        row.ticks = q.Int(7);
        row.replayId = q.Int(8);
        row.bound = q.Int(9) != 0;
        return row;
    }

    // The rows of a query made by `sql` with its parameters.
    template <class MakeSql>
    static std::vector<ScoreRow> Rows(sqlite3* db, MakeSql sql) {
        SqlParams params;
        // sql(params) fills params before the statement is prepared and bound.
        Statement query(db, SqliteParams(sql(params)).c_str());
        query.Bind(params);
        std::vector<ScoreRow> rows;
        while (query.Step()) rows.push_back(RowFrom(query));
        return rows;
    }
    template <class MakeSql>
    static int64_t Number(sqlite3* db, MakeSql sql) {
        SqlParams params;
        Statement query(db, SqliteParams(sql(params)).c_str());
        query.Bind(params);
        // A count always yields one row.
        query.Step();
        return query.Int(0);
    }

    // On a reader connection; it goes back to the pool whatever happens.
    template <class F>
    std::invoke_result_t<F&, sqlite3*> Read(F f) {
        sqlite3* db = TakeReader();
        struct Back {
            SqliteStore* self;
            sqlite3* db;
            // Runs on every exit from Read, so the connection returns to the pool even when f
            // throws.
            ~Back() { self->GiveBack(db); }
        } back{this, db};
        return f(db);
    }

    // One transaction on the writer, rolled back on an error.
    template <class F>
    std::invoke_result_t<F&> Write(F f) {
        // An early return from f still commits, so a refused upload commits a transaction with no
        // changes, and ClaimJob's refusals of abandoned jobs stay even when no job is found.
        std::lock_guard lock(writeMutex_);
        Exec(writer_, "BEGIN IMMEDIATE");
        try {
            auto result = f();
            Exec(writer_, "COMMIT");
            return result;
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Jobs whose verifiers vanished again and again: refused for good.
    void GiveUpAbandoned(int64_t now) {
        // Two statements, scores first: the second moves the jobs out of state 1, and after it the
        // first one's subquery would find none.
        const std::string reason =
            "verification never finished (" + std::to_string(kMaxVerifyAttempts) + " tries)";
        Statement scores(writer_,
                         "UPDATE scores SET verification = 2, reason = ?1 WHERE id IN (SELECT score_id FROM replays "
                         "WHERE state = 1 AND lease_until < ?2 AND attempts >= ?3)");
        scores.Bind(1, reason).Bind(2, now).Bind(3, int64_t{kMaxVerifyAttempts});
        scores.Step();
        Statement replays(writer_,
                          "UPDATE replays SET state = 3, reason = ?1, finished = ?2, body = x'', client = '' "
                          "WHERE state = 1 AND lease_until < ?2 AND attempts >= ?3");
        replays.Bind(1, reason).Bind(2, now).Bind(3, int64_t{kMaxVerifyAttempts});
        replays.Step();
    }

    // Steps up from the version found, one schema step after another, in one transaction, so a
    // failed step leaves the database as it was.
    void CreateSchema() {
        Exec(writer_, "BEGIN IMMEDIATE");
        try {
            Exec(writer_, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
            // Read and finalised before any table is dropped below.
            const std::optional<int64_t> found = [&]() -> std::optional<int64_t> {
                Statement current(writer_, "SELECT max(version) FROM schema_version");
                current.Step();
                if (current.IsNull(0)) return std::nullopt;
                return current.Int(0);
            }();
            // An empty schema_version table means a new database: version 0 makes every step below
            // run in turn.
            const bool fresh = !found;
            const int64_t version = found.value_or(0);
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
            if (version < 2) {
                // Scores sent before replays were verified stay unverified.
                Exec(writer_,
                     "ALTER TABLE scores ADD COLUMN nonce TEXT;"
                     "ALTER TABLE scores ADD COLUMN verification INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE scores ADD COLUMN reason TEXT NOT NULL DEFAULT 'no replay';"
                     "ALTER TABLE scores ADD COLUMN level INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE scores ADD COLUMN ticks INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE scores ADD COLUMN replay_id INTEGER NOT NULL DEFAULT 0;"
                     "CREATE UNIQUE INDEX scores_nonce ON scores(nonce) WHERE nonce IS NOT NULL;"
                     "CREATE INDEX scores_verified_rank ON scores(verification, score DESC, created, id);"
                     "CREATE TABLE replays("
                     " id INTEGER PRIMARY KEY,"
                     " score_id INTEGER NOT NULL UNIQUE REFERENCES scores(id),"
                     " body BLOB NOT NULL,"
                     " state INTEGER NOT NULL,"
                     " lease_until INTEGER NOT NULL DEFAULT 0,"
                     " worker TEXT NOT NULL DEFAULT '',"
                     " attempts INTEGER NOT NULL DEFAULT 0,"
                     " reason TEXT NOT NULL DEFAULT '',"
                     " created INTEGER NOT NULL,"
                     " finished INTEGER NOT NULL DEFAULT 0);"
                     "CREATE INDEX replays_queue ON replays(state, id);"
                     "CREATE TABLE refused_uploads("
                     " id INTEGER PRIMARY KEY,"
                     " created INTEGER NOT NULL,"
                     " nonce TEXT NOT NULL,"
                     " size INTEGER NOT NULL,"
                     " reason TEXT NOT NULL);"
                     "INSERT INTO schema_version(version) VALUES(2);");
            }
            if (version < 3) {
                // Several replays to a score (a spoiled upload may be
                // followed by the player's own), each counted against its
                // client's share of the queue; bodies of refused replays go.
                // SQLite cannot drop a column's UNIQUE, so the table is made
                // anew.
                Exec(writer_,
                     "CREATE TABLE replays_new("
                     " id INTEGER PRIMARY KEY,"
                     " score_id INTEGER NOT NULL REFERENCES scores(id),"
                     " body BLOB NOT NULL,"
                     " state INTEGER NOT NULL,"
                     " lease_until INTEGER NOT NULL DEFAULT 0,"
                     " worker TEXT NOT NULL DEFAULT '',"
                     " attempts INTEGER NOT NULL DEFAULT 0,"
                     " reason TEXT NOT NULL DEFAULT '',"
                     " created INTEGER NOT NULL,"
                     " finished INTEGER NOT NULL DEFAULT 0,"
                     " client TEXT NOT NULL DEFAULT '');"
                     "INSERT INTO replays_new(id, score_id, body, state, lease_until, worker, attempts, reason, created,"
                     " finished) SELECT id, score_id, CASE WHEN state = 3 THEN x'' ELSE body END, state, lease_until,"
                     " worker, attempts, reason, created, finished FROM replays;"
                     "DROP TABLE replays;"
                     "ALTER TABLE replays_new RENAME TO replays;"
                     "CREATE INDEX replays_queue ON replays(state, id);"
                     "CREATE INDEX replays_score ON replays(score_id);"
                     "ALTER TABLE scores ADD COLUMN uploads INTEGER NOT NULL DEFAULT 0;"
                     "UPDATE scores SET uploads = (SELECT count(*) FROM replays WHERE score_id = scores.id)"
                     " WHERE id IN (SELECT score_id FROM replays);"
                     "DROP TABLE refused_uploads;"
                     "INSERT INTO schema_version(version) VALUES(3);");
            }
            if (version < 4) {
                // Challenges: a verified score is bound to the challenge its
                // game took, each challenge to one score; the job keeps the
                // challenge its upload named; the games' end reports. Scores
                // verified before stay verified, not bound.
                Exec(writer_,
                     "ALTER TABLE scores ADD COLUMN bound INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE scores ADD COLUMN challenge TEXT;"
                     "CREATE UNIQUE INDEX scores_challenge ON scores(challenge) WHERE bound = 1;"
                     "CREATE INDEX scores_bound_rank ON scores(score DESC, created, id) "
                     " WHERE verification = 1 AND bound = 1;"
                     "ALTER TABLE replays ADD COLUMN challenge TEXT;"
                     "CREATE INDEX replays_challenge ON replays(challenge);"
                     "CREATE TABLE end_reports("
                     " challenge TEXT NOT NULL,"
                     " hash TEXT NOT NULL,"
                     " issued_ms INTEGER NOT NULL,"
                     " received_ms INTEGER NOT NULL,"
                     " PRIMARY KEY(challenge, hash)) WITHOUT ROWID;"
                     "CREATE INDEX end_reports_age ON end_reports(received_ms);"
                     "INSERT INTO schema_version(version) VALUES(4);");
            }
            Exec(writer_, "COMMIT");
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // The pool is last in, first out. When it is empty a new connection is opened and made
    // read-only with query_only; Open may throw here.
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
        // At most 8 idle connections are kept; more are closed.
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
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    // Guarded by checkpointMutex_.
    bool stopping_ = false;
    std::thread checkpointer_;
    std::vector<sqlite3*> readers_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace kp::scores
