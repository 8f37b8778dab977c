// The shared store: several instances of the service on one PostgreSQL
// database. A token's used-mark is a primary key, so of two instances that
// see the same token at once, one stores and the other finds it used.
#include <pqxx/pqxx>

#include <mutex>
#include <type_traits>
#include <stdexcept>
#include <variant>

#include "server/ScoreStore.h"
#include "server/StoreSql.h"

namespace kp::scores {

namespace {

// Any number unique to this service: serialises schema creation between
// instances starting together.
constexpr int64_t kSchemaLockId = 0x4b52'5343'4f52'4553;  // "KRSCORES"
// The first half of the locks that take one client's uploads in turn.
constexpr int kClientLockSpace = 0x4b52'5551;  // "KRUQ"
// The first half of the locks under which a challenge is looked at and
// bound: two instances that take uploads or finish jobs naming one challenge
// at once do so one after the other, so only one of them gets it.
constexpr int kChallengeLockSpace = 0x4b52'4348;  // "KRCH"

// Every write goes through the single writer_ connection under writeMutex_, so one instance's
// writes run one at a time. Reads take a connection from a pool of at most four idle ones and open
// a new one when the pool is empty. Read and Write wrap each call in one transaction.
class PostgresStore final : public ScoreStore {
public:
    // The first connection creates or upgrades the schema and then becomes the writer. A failure
    // to connect or to migrate throws from the constructor.
    explicit PostgresStore(std::string url) : url_(std::move(url)) {
        auto conn = Connect();
        describe_ = "PostgreSQL database " + std::string(conn->dbname());
        CreateSchema(*conn);
        writer_ = std::move(conn);
    }

    // The whole batch is one transaction. A used token skips only its own score, while any
    // exception rolls back every row of the batch.
    std::vector<AddOutcome> AddBatch(const std::vector<NewScore>& batch) override {
        std::lock_guard lock(writeMutex_);
        if (!writer_ || !writer_->is_open()) writer_ = Connect();
        std::vector<AddOutcome> outcomes;
        outcomes.reserve(batch.size());
        try {
            pqxx::work w(*writer_);
            for (const NewScore& s : batch) {
                // ON CONFLICT DO NOTHING on the nonce key makes the insert itself the test. Zero
                // rows affected means this or another instance marked the token first.
                const pqxx::result mark = w.exec_params(
                    "INSERT INTO used_tokens(nonce, keep_until) VALUES($1, $2) ON CONFLICT DO NOTHING", s.nonce,
                    s.keepUntil);
                if (mark.affected_rows() == 0) {
                    outcomes.push_back(AddOutcome::TokenUsed);
                    continue;
                }
                w.exec_params("INSERT INTO scores(name, score, country, created, nonce) VALUES($1, $2, $3, $4, $5)",
                              s.row.name, s.row.score, s.row.country, s.row.created, s.nonce);
                outcomes.push_back(AddOutcome::Stored);
            }
            w.commit();
        } catch (const pqxx::broken_connection&) {
            writer_.reset();
            throw;
        }
        return outcomes;
    }

    // Ties on score go to the earlier created row, then to the lower id, so the order is fixed.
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
        // Reached only when the query did not throw.
        GiveBack(std::move(conn));
        return rows;
    }

    std::vector<ScoreRow> Table(const TableFilter& filter) override {
        return Read([&](pqxx::read_transaction& r) {
            std::vector<ScoreRow> rows;
            for (const auto& row : Query(r, [&](SqlParams& p) { return TablePageSql(filter, p); })) {
                rows.push_back(RowFrom(row));
                // Ranks count on from the page's offset: offset 20 gives ranks 21, 22 and so on.
                rows.back().rank = filter.offset + static_cast<int64_t>(rows.size());
            }
            return rows;
        });
    }

    int64_t Count(const TableFilter& filter) override {
        return Read([&](pqxx::read_transaction& r) {
            // A count query yields one row with one column.
            return Query(r, [&](SqlParams& p) { return TableCountSql(filter, p); })[0][0].as<int64_t>();
        });
    }

    std::optional<ScoreRow> BestOf(const std::string& name, const TableFilter& filter) override {
        return Read([&](pqxx::read_transaction& r) -> std::optional<ScoreRow> {
            const pqxx::result found = Query(r, [&](SqlParams& p) { return BestOfSql(name, filter, p); });
            if (found.empty()) return std::nullopt;
            ScoreRow row = RowFrom(found[0]);
            // The rank is one plus the number of rows ahead of this one under the same filter,
            // counted in the same read transaction.
            row.rank = Query(r, [&](SqlParams& p) { return AheadCountSql(row, filter, p); })[0][0].as<int64_t>() + 1;
            return row;
        });
    }

    // The checks run in order, and the first one that fails decides the outcome. They are: a score
    // for the token, a replay already waiting, running or verified, the per-token upload cap, a
    // spent challenge, the client's share of the queue, and the whole queue. With no score, result
    // is returned as default-constructed. Only when every check passes is the replay inserted and
    // its score reset to queued.
    UploadResult AddReplay(const std::string& nonce, const std::string& body, const std::string& client, int64_t now,
                           const QueueLimits& limits, const std::string& challenge) override {
        return Write([&](pqxx::work& w) {
            UploadResult result;
            // Locks the score's row, so two uploads for one token queue one.
            const pqxx::result score =
                w.exec_params("SELECT id, uploads FROM scores WHERE nonce = $1 FOR UPDATE", nonce);
            if (score.empty()) return result;
            const int64_t scoreId = score[0][0].as<int64_t>();
            // State 0 is waiting and 1 is running (ClaimJob moves 0 to 1), and 2 is the verified
            // state that Replay serves. A replay in any other state, such as 3 once dropped,
            // allows a new upload.
            if (!w.exec_params("SELECT 1 FROM replays WHERE score_id = $1 AND state IN (0, 1, 2)", scoreId).empty()) {
                result.outcome = UploadOutcome::AlreadySent;
                return result;
            }
            if (score[0][1].as<int64_t>() >= kMaxUploadsPerToken) {
                result.outcome = UploadOutcome::TooManyUploads;
                return result;
            }
            if (!challenge.empty()) {
                // The lock is taken before the check, so this check and FinishJob's binding of the
                // same challenge run one after the other. hashtext gives the lock's second key, so
                // two challenges that hash alike merely wait for each other.
                w.exec_params("SELECT pg_advisory_xact_lock($1, hashtext($2))", kChallengeLockSpace, challenge);
                // A challenge is spent if a score is already bound to it, or if another score's
                // replay that names it is waiting or running.
                if (!w.exec_params("SELECT 1 FROM scores WHERE bound = 1 AND challenge = $1 UNION ALL "
                                   "SELECT 1 FROM replays WHERE challenge = $1 AND state IN (0, 1) AND score_id <> $2",
                                   challenge, scoreId)
                         .empty()) {
                    result.outcome = UploadOutcome::ChallengeSpent;
                    return result;
                }
            }
            if (limits.perClient > 0) {
                // One client's uploads to several instances at once are
                // counted one after the other, so none slips past its share.
                w.exec_params("SELECT pg_advisory_xact_lock($1, hashtext($2))", kClientLockSpace, client);
                // Counts the client's waiting and running replays: with perClient at 4, a fifth is
                // refused.
                if (w.exec_params("SELECT count(*) FROM replays WHERE state IN (0, 1) AND client = $1", client)[0][0]
                        .as<int64_t>() >= limits.perClient) {
                    result.outcome = UploadOutcome::ClientQueueFull;
                    return result;
                }
            }
            // Counts waiting and running replays across all instances: with total at 1000, the
            // 1001st is refused.
            if (w.exec("SELECT count(*) FROM replays WHERE state IN (0, 1)")[0][0].as<int64_t>() >= limits.total) {
                result.outcome = UploadOutcome::QueueFull;
                return result;
            }
            // A null pointer is SQL's NULL: no challenge named.
            const char* named = challenge.empty() ? nullptr : challenge.c_str();
            result.replayId = w.exec_params(
                                   "INSERT INTO replays(score_id, body, state, created, client, challenge) "
                                   "VALUES($1, $2, 0, $3, $4, $5) RETURNING id",
                                   scoreId, pqxx::binarystring(body.data(), body.size()), now, client, named)[0][0]
                                  .as<int64_t>();
            result.outcome = UploadOutcome::Queued;
            // verification 0 marks the score as waiting on its new replay, and the upload counts
            // toward kMaxUploadsPerToken.
            w.exec_params(
                "UPDATE scores SET uploads = uploads + 1, verification = 0, reason = 'queued for verification' "
                "WHERE id = $1",
                scoreId);
            return result;
        });
    }

    // Records the refusal against the score only while it has uploads left and no replay waiting,
    // running or verified. Otherwise nothing changes.
    void RefuseUpload(const std::string& nonce, const std::string& reason) override {
        Write([&](pqxx::work& w) {
            w.exec_params(
                "UPDATE scores SET verification = 2, reason = $1, uploads = uploads + 1 "
                "WHERE nonce = $2 AND uploads < $3 AND NOT EXISTS "
                "(SELECT 1 FROM replays WHERE score_id = scores.id AND state IN (0, 1, 2))",
                reason, nonce, kMaxUploadsPerToken);
            // Write needs a value to return.
            return 0;
        });
    }

    // Two steps in one transaction: expired leases that have used every try are closed, and then
    // one job is leased. Turn order works like this. Client A has jobs 5, 6 and 7 and client B has
    // job 8, giving turns of 1, 2, 3 and 1, so the order is 5, 8, 6, 7. A running job keeps its
    // turn, so while 5 runs, 8 comes before 6.
    std::optional<VerifyJob> ClaimJob(const std::string& worker, int64_t now, int64_t leaseSeconds) override {
        return Write([&](pqxx::work& w) -> std::optional<VerifyJob> {
            const std::string reason =
                "verification never finished (" + std::to_string(kMaxVerifyAttempts) + " tries)";
            // Jobs closed this way go to state 3 with their body and client cleared, and their
            // scores are refused with the same reason, so they leave the queue rather than being
            // tried again.
            w.exec_params(
                "WITH gone AS (UPDATE replays SET state = 3, reason = $1, finished = $2, body = '', client = '' "
                " WHERE state = 1 AND lease_until < $2 AND attempts >= $3 RETURNING score_id) "
                "UPDATE scores SET verification = 2, reason = $1 WHERE id IN (SELECT score_id FROM gone)",
                reason, now, kMaxVerifyAttempts);
            // Verifiers on any host take different jobs: a row another one
            // is taking is skipped, not waited for. Clients in turn: a job's
            // turn is its place among its client's jobs that wait or run.
            const pqxx::result taken = w.exec_params(
                "WITH next AS (SELECT r.id FROM replays r JOIN "
                " (SELECT id, row_number() OVER (PARTITION BY client ORDER BY id) AS turn "
                "  FROM replays WHERE state IN (0, 1)) t ON t.id = r.id "
                " WHERE r.state = 0 OR (r.state = 1 AND r.lease_until < $1) "
                " ORDER BY t.turn, r.id LIMIT 1 FOR UPDATE OF r SKIP LOCKED) "
                "UPDATE replays r SET state = 1, lease_until = $2, worker = $3, attempts = r.attempts + 1 "
                "FROM next WHERE r.id = next.id "
                "RETURNING r.id, r.score_id, (SELECT score FROM scores WHERE id = r.score_id), r.attempts, r.body, "
                "coalesce(r.challenge, '')",
                now, now + leaseSeconds, worker);
            // Nothing is waiting and no lease has run out.
            if (taken.empty()) return std::nullopt;
            const auto& row = taken[0];
            // The body comes back as bytea, and binarystring gives its raw bytes.
            const pqxx::binarystring body(row[4]);
            // attempts already includes this claim, since RETURNING gives the updated row.
            return VerifyJob{row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<int64_t>(), row[3].as<int>(),
                             body.str(), row[5].as<std::string>()};
        });
    }

    // result is passed by reference. It may be replaced by a spent-challenge refusal, and the
    // caller then sees the refusal.
    bool FinishJob(int64_t replayId, const std::string& worker, VerifyResult& result, int64_t now) override {
        return Write([&](pqxx::work& w) {
            if (result.verified && !result.challenge.empty()) {
                // Under the challenge's lock: another instance binding it
                // waits for this transaction, and then finds it spent.
                w.exec_params("SELECT pg_advisory_xact_lock($1, hashtext($2))", kChallengeLockSpace, result.challenge);
                // The replay's own score is excluded, so only a binding held by another score
                // makes the challenge spent.
                if (!w.exec_params("SELECT 1 FROM scores WHERE bound = 1 AND challenge = $1 AND "
                                   "id <> (SELECT score_id FROM replays WHERE id = $2)",
                                   result.challenge, replayId)
                         .empty())
                    result = SpentChallenge(result);
            }
            // Only the worker that holds the lease on a running job can finish it. Otherwise no
            // row is updated, false is returned and the score is left alone. The body is kept only
            // for state 2, so only verified replays stay servable.
            const pqxx::result done = w.exec_params(
                "UPDATE replays SET state = $1, reason = $2, finished = $3, client = '', "
                "body = CASE WHEN $1 = 2 THEN body ELSE ''::bytea END "
                "WHERE id = $4 AND state = 1 AND worker = $5 RETURNING score_id",
                static_cast<int>(result.verified ? JobState::Verified : JobState::Refused), result.reason, now,
                replayId, worker);
            if (done.empty()) return false;
            // A refused score stores NULL, so it never holds the challenge.
            const char* challenge =
                result.verified && !result.challenge.empty() ? result.challenge.c_str() : nullptr;
            // bound is 1 only for a verified result marked bound. The unique index on challenge
            // where bound = 1 then lets one score hold each challenge.
            w.exec_params(
                "UPDATE scores SET verification = $1, reason = $2, level = $3, ticks = $4, replay_id = $5, bound = $6, "
                "challenge = $7 WHERE id = $8",
                static_cast<int>(result.verified ? Verification::Verified : Verification::Refused), result.reason,
                result.level, result.ticks, replayId, result.verified && result.bound ? 1 : 0, challenge,
                done[0][0].as<int64_t>());
            return true;
        });
    }

    // Gives a claimed job back unrun. The attempt is not counted, and the lease is cleared so any
    // verifier can take the job at once. Only the lease's holder can do this.
    void ReleaseJob(int64_t replayId, const std::string& worker) override {
        Write([&](pqxx::work& w) {
            w.exec_params(
                "UPDATE replays SET state = 0, lease_until = 0, attempts = attempts - 1 "
                "WHERE id = $1 AND state = 1 AND worker = $2",
                replayId, worker);
            return 0;
        });
    }

    // A replay is served only when it is verified and is the one its score points to now.
    std::optional<ServedReplay> Replay(int64_t replayId) override {
        return Read([&](pqxx::read_transaction& r) -> std::optional<ServedReplay> {
            const pqxx::result found = r.exec_params(
                "SELECT r.body, s.name, s.score, s.created FROM replays r JOIN scores s ON s.id = r.score_id "
                "WHERE r.id = $1 AND r.state = 2 AND s.verification = 1 AND s.replay_id = r.id",
                replayId);
            if (found.empty()) return std::nullopt;
            const pqxx::binarystring body(found[0][0]);
            return ServedReplay{body.str(), found[0][1].as<std::string>(), found[0][2].as<int64_t>(),
                                found[0][3].as<int64_t>()};
        });
    }

    std::optional<ScoreRow> ReplayRow(int64_t replayId) override {
        return Read([&](pqxx::read_transaction& r) -> std::optional<ScoreRow> {
            const pqxx::result found = Query(r, [&](SqlParams& p) { return ReplayRowSql(replayId, p); });
            if (found.empty()) return std::nullopt;
            ScoreRow row = RowFrom(found[0]);
            // The rank is counted among the rows that the table would show for this row, within
            // the same transaction.
            row.rank =
                Query(r, [&](SqlParams& p) { return AheadCountSql(row, TableShowing(row), p); })[0][0].as<int64_t>() + 1;
            return row;
        });
    }

    // A state with no rows is absent from GROUP BY, so its count keeps QueueDepth's initial value.
    QueueDepth Queue() override {
        return Read([&](pqxx::read_transaction& r) {
            QueueDepth depth;
            for (const auto& row : r.exec("SELECT state, count(*) FROM replays WHERE state IN (0, 1) GROUP BY state"))
                (row[0].as<int>() == 0 ? depth.queued : depth.running) = row[1].as<int64_t>();
            return depth;
        });
    }

    // Returns false when the (challenge, hash) pair was already reported, so the first report
    // keeps its times.
    bool AddEndReport(const EndReport& report) override {
        return Write([&](pqxx::work& w) {
            return w.exec_params(
                        "INSERT INTO end_reports(challenge, hash, issued_ms, received_ms) VALUES($1, $2, $3, $4) "
                        "ON CONFLICT DO NOTHING",
                        report.challenge, report.hash, report.issuedMs, report.receivedMs)
                       .affected_rows() > 0;
        });
    }

    // spent ignores any binding held by scoreId itself. Of the challenge's end reports, one whose
    // hash matches comes first, and otherwise the earliest received.
    ChallengeRecord Challenge(const std::string& challenge, int64_t scoreId, const std::string& hash) override {
        return Read([&](pqxx::read_transaction& r) {
            ChallengeRecord record;
            record.spent =
                !r.exec_params("SELECT 1 FROM scores WHERE bound = 1 AND challenge = $1 AND id <> $2", challenge, scoreId)
                     .empty();
            const pqxx::result end = r.exec_params(
                "SELECT hash, issued_ms, received_ms FROM end_reports WHERE challenge = $1 "
                "ORDER BY hash = $2 DESC, received_ms LIMIT 1",
                challenge, hash);
            if (!end.empty())
                record.end = EndReport{challenge, end[0][0].as<std::string>(), end[0][1].as<int64_t>(),
                                       end[0][2].as<int64_t>()};
            return record;
        });
    }

    int64_t ForgetEndReportsBefore(int64_t beforeMs) override {
        return Write([&](pqxx::work& w) {
            // Returns how many reports were deleted.
            return static_cast<int64_t>(
                w.exec_params("DELETE FROM end_reports WHERE received_ms < $1", beforeMs).affected_rows());
        });
    }

    // Runs on the writer under writeMutex_, in its own transaction. Marks whose keep_until is
    // strictly before `before` are deleted.
    void ForgetUsedBefore(int64_t before) override {
        std::lock_guard lock(writeMutex_);
        if (!writer_ || !writer_->is_open()) writer_ = Connect();
        pqxx::work w(*writer_);
        w.exec_params("DELETE FROM used_tokens WHERE keep_until < $1", before);
        w.commit();
    }

    // Two steps in one transaction. First, replays still waiting or running that were uploaded
    // before `before` end in state 3, and their scores take the reason. Then bodies older than
    // `before` are emptied, except for a verified replay that its score points to. Returns how
    // many bodies were emptied.
    int64_t DropReplaysBefore(int64_t before, int64_t now, const std::string& reason) override {
        return Write([&](pqxx::work& w) {
            w.exec_params(
                "WITH gone AS (UPDATE replays SET state = 3, reason = $1, finished = $2, client = '' "
                " WHERE state IN (0, 1) AND created < $3 RETURNING score_id) "
                "UPDATE scores SET reason = $1 WHERE id IN (SELECT score_id FROM gone)",
                reason, now, before);
            return static_cast<int64_t>(
                w.exec_params("UPDATE replays r SET body = '' WHERE created < $1 AND length(body) > 0 AND NOT "
                              "(state = 2 AND EXISTS (SELECT 1 FROM scores s WHERE s.id = r.score_id AND "
                              "s.verification = 1 AND s.replay_id = r.id))",
                              before)
                    .affected_rows());
        });
    }

    std::string Describe() const override { return describe_; }

private:
    // Reads columns by position: id, name, score, country, created, verification, level, ticks,
    // replay_id, bound.
    static ScoreRow RowFrom(const pqxx::row& r) {
        ScoreRow row;
        row.id = r[0].as<int64_t>();
        row.name = r[1].as<std::string>();
        row.score = r[2].as<int64_t>();
        row.country = r[3].as<std::string>();
        row.created = r[4].as<int64_t>();
        row.verification = static_cast<Verification>(r[5].as<int>());
        row.level = r[6].as<int>();
        row.ticks = r[7].as<int64_t>();
        row.replayId = r[8].as<int64_t>();
        row.bound = r[9].as<int>() != 0;
        return row;
    }

    // Sent as text: the server gives each the type its place in the query
    // asks for.
    static std::vector<std::string> Texts(const SqlParams& params) {
        // int64 values become decimal text, and strings pass unchanged.
        std::vector<std::string> out;
        for (const SqlValue& v : params.values)
            out.push_back(std::holds_alternative<int64_t>(v) ? std::to_string(std::get<int64_t>(v))
                                                             : std::get<std::string>(v));
        return out;
    }

    // A query made by `sql` with its parameters.
    template <class MakeSql>
    static pqxx::result Query(pqxx::read_transaction& r, MakeSql sql) {
        // sql fills params while it builds its text, so the placeholders and values come from one
        // place.
        SqlParams params;
        const std::string text = sql(params);
        return r.exec_params(text, pqxx::prepare::make_dynamic_params(Texts(params)));
    }

    // The transaction ends with the lambda, before GiveBack, so a connection is pooled only once
    // its transaction is closed.
    template <class F>
    std::invoke_result_t<F&, pqxx::read_transaction&> Read(F f) {
        auto conn = TakeReader();
        // On an error the connection is dropped, not pooled.
        auto result = [&] {
            pqxx::read_transaction r(*conn);
            return f(r);
        }();
        GiveBack(std::move(conn));
        return result;
    }

    // writeMutex_ is held through the commit. If f throws, w is never committed and its changes
    // roll back.
    template <class F>
    std::invoke_result_t<F&, pqxx::work&> Write(F f) {
        std::lock_guard lock(writeMutex_);
        if (!writer_ || !writer_->is_open()) writer_ = Connect();
        try {
            pqxx::work w(*writer_);
            auto result = f(w);
            w.commit();
            return result;
        } catch (const pqxx::broken_connection&) {
            writer_.reset();
            throw;
        }
    }

    // Turns any connection error into a runtime_error that names PostgreSQL.
    std::unique_ptr<pqxx::connection> Connect() {
        try {
            return std::make_unique<pqxx::connection>(url_);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("cannot connect to PostgreSQL: ") + e.what());
        }
    }

    // Migrations run in one transaction under an advisory lock. Of instances starting together,
    // one migrates and the others wait, then see the new version. Each step runs when the recorded
    // version is below its own: a fresh database runs steps 1 to 4, and one at version 2 runs 3
    // and 4. A database with a newer version is refused.
    static void CreateSchema(pqxx::connection& conn) {
        pqxx::work w(conn);
        // Hides the notice that CREATE TABLE IF NOT EXISTS gives when the table is already there.
        w.exec("SET LOCAL client_min_messages TO WARNING");
        w.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLockId);
        w.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        const pqxx::result current = w.exec("SELECT max(version) FROM schema_version");
        // max over an empty table is NULL, meaning no version has been recorded yet.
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
        if (version < 2) {
            // Scores sent before replays were verified stay unverified.
            w.exec(
                "ALTER TABLE scores ADD COLUMN nonce TEXT,"
                " ADD COLUMN verification INTEGER NOT NULL DEFAULT 0,"
                " ADD COLUMN reason TEXT NOT NULL DEFAULT 'no replay',"
                " ADD COLUMN level INTEGER NOT NULL DEFAULT 0,"
                " ADD COLUMN ticks BIGINT NOT NULL DEFAULT 0,"
                " ADD COLUMN replay_id BIGINT NOT NULL DEFAULT 0;"
                "CREATE UNIQUE INDEX scores_nonce ON scores(nonce) WHERE nonce IS NOT NULL;"
                "CREATE INDEX scores_verified_rank ON scores(verification, score DESC, created, id);"
                "CREATE TABLE replays("
                " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                " score_id BIGINT NOT NULL UNIQUE REFERENCES scores(id),"
                " body BYTEA NOT NULL,"
                " state INTEGER NOT NULL,"
                " lease_until BIGINT NOT NULL DEFAULT 0,"
                " worker TEXT NOT NULL DEFAULT '',"
                " attempts INTEGER NOT NULL DEFAULT 0,"
                " reason TEXT NOT NULL DEFAULT '',"
                " created BIGINT NOT NULL,"
                " finished BIGINT NOT NULL DEFAULT 0);"
                "CREATE INDEX replays_queue ON replays(state, id);"
                "CREATE TABLE refused_uploads("
                " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                " created BIGINT NOT NULL,"
                " nonce TEXT NOT NULL,"
                " size BIGINT NOT NULL,"
                " reason TEXT NOT NULL);"
                "INSERT INTO schema_version(version) VALUES(2);");
        }
        if (version < 3) {
            // Several replays to a score (a spoiled upload may be followed
            // by the player's own), each counted against its client's share
            // of the queue; bodies of refused replays go.
            w.exec(
                "ALTER TABLE replays DROP CONSTRAINT IF EXISTS replays_score_id_key,"
                " ADD COLUMN client TEXT NOT NULL DEFAULT '';"
                "CREATE INDEX replays_score ON replays(score_id);"
                "UPDATE replays SET body = '' WHERE state = 3;"
                "ALTER TABLE scores ADD COLUMN uploads INTEGER NOT NULL DEFAULT 0;"
                "UPDATE scores s SET uploads = r.n FROM"
                " (SELECT score_id, count(*) AS n FROM replays GROUP BY score_id) r WHERE r.score_id = s.id;"
                "DROP TABLE IF EXISTS refused_uploads;"
                "INSERT INTO schema_version(version) VALUES(3);");
        }
        if (version < 4) {
            // Challenges: a verified score is bound to the challenge its
            // game took, each challenge to one score; the job keeps the
            // challenge its upload named; the games' end reports. Scores
            // verified before stay verified, not bound.
            w.exec(
                "ALTER TABLE scores ADD COLUMN bound INTEGER NOT NULL DEFAULT 0,"
                " ADD COLUMN challenge TEXT;"
                "CREATE UNIQUE INDEX scores_challenge ON scores(challenge) WHERE bound = 1;"
                "CREATE INDEX scores_bound_rank ON scores(score DESC, created, id) WHERE verification = 1 AND bound = 1;"
                "ALTER TABLE replays ADD COLUMN challenge TEXT;"
                "CREATE INDEX replays_challenge ON replays(challenge);"
                "CREATE TABLE end_reports("
                " challenge TEXT NOT NULL,"
                " hash TEXT NOT NULL,"
                " issued_ms BIGINT NOT NULL,"
                " received_ms BIGINT NOT NULL,"
                " PRIMARY KEY(challenge, hash));"
                "CREATE INDEX end_reports_age ON end_reports(received_ms);"
                "INSERT INTO schema_version(version) VALUES(4);");
        }
        // Nothing above takes effect until this commit. A failure in any step leaves the schema as
        // it was, and the lock is released with the transaction.
        w.commit();
    }

    // Pooled connections that have closed are discarded. When none is left, a new one is opened
    // outside the lock.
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
        // At most four idle readers are kept, and any other given back is destroyed.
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

// The constructor connects and migrates, so opening throws on a bad URL or on a newer schema.
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace kp::scores
