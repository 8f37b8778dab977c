#pragma once
// Where scores and the used-marks of tokens live: SQLite for one machine,
// PostgreSQL for several instances sharing one database. Both keep the same
// schema (kSchemaVersion below) and give the same answers.
#include <cstdint>
#include <memory>
#include <optional>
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
    // Verified, and its game proven to be the one played for a challenge of
    // this service, when it claims: only such rows are on the default table.
    bool bound = false;
    int64_t rank = 0;  // in the table it was read from, from 1
};

// Which rows a table shows: those verified and bound, or with
// includeUnverified those not (yet) verified or verified but not bound too.
// Refused rows are never shown.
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

// A replay sent for the submission of a token.
enum class UploadOutcome {
    Queued,
    NoSubmission,     // no score was stored with that token
    AlreadySent,      // one of its replays waits, runs or was verified
    TooManyUploads,   // kMaxUploadsPerToken were taken for it already
    QueueFull,        // the whole queue is at its limit
    ClientQueueFull,  // the client's share of the queue is
    ChallengeSpent,   // its challenge proves another score, or another token's replay waits or runs with it
};

// How many jobs may wait or run: in all, and of one client (0: no cap).
struct QueueLimits {
    int64_t total = 1000;
    int64_t perClient = 0;
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::NoSubmission;
    int64_t replayId = 0;  // when queued
};

// A replay taken from the queue by one verifier, under a lease.
struct VerifyJob {
    int64_t replayId = 0;
    int64_t scoreId = 0;
    int64_t submittedScore = 0;
    int attempts = 0;  // this one included
    std::string body;
    std::string challenge;  // the upload's c; empty when it named none
};

struct VerifyResult {
    bool verified = false;
    // Verified, and bound to `challenge`: the table shows it by default.
    bool bound = false;
    // The challenge a verified game took and its upload named, its signature
    // good: held by the score, bound or not; empty otherwise.
    std::string challenge;
    std::string reason;  // why not (or why not bound), for people and operators
    int level = 0;
    int64_t ticks = 0;
    // The verifier could not run at all (missing, misconfigured): the
    // replay is not to blame and goes back to the queue.
    bool ourFault = false;
};

// A verified replay as served: the file and what names it.
struct ServedReplay {
    std::string body;
    std::string name;
    int64_t score = 0;
    int64_t created = 0;
};

// A game's end as its game reported it (POST /api/game-end): the first
// report of each hash for a challenge is kept. Not only the first of all: a
// stranger who overheard a challenge could otherwise report a wrong hash
// ahead of the player and spoil an honest game.
struct EndReport {
    std::string challenge;
    std::string hash;         // the game's end hash, 16 lower-case hex digits
    int64_t issuedMs = 0;     // when the challenge was given (from the challenge)
    int64_t receivedMs = 0;   // when the report came, by the service's clock
};

// What the store knows of a challenge when a verified game is bound to it.
struct ChallengeRecord {
    bool spent = false;  // bound to a verified score other than the one asked about
    std::optional<EndReport> end;
};

// What waits for a verifier, and what is under way.
struct QueueDepth {
    int64_t queued = 0;
    int64_t running = 0;
};

// A job whose lease ran out this often is refused, not offered again: a
// replay that brings down whatever runs it must not do so for ever.
inline constexpr int kMaxVerifyAttempts = 3;
// Replays taken for one token at most (those turned away for their size
// among them). Anyone who saw the token may upload for it: a bad replay sent
// first and refused does not spoil the player's own, yet nobody can have
// the verifiers run for one token without end.
inline constexpr int kMaxUploadsPerToken = 3;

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
    virtual std::vector<ScoreRow> Table(const TableFilter& filter) = 0;
    // How many rows the filtered table has (offset and limit aside).
    virtual int64_t Count(const TableFilter& filter) = 0;
    // The best row of the player of this name (matched exactly) in the
    // filtered table, with its rank there; nullopt when there is none.
    virtual std::optional<ScoreRow> BestOf(const std::string& name, const TableFilter& filter) = 0;
    // Queues a replay for the score stored with this token's nonce, the job
    // counted against `client`'s share of the queue (any name for the
    // client), unless an UploadOutcome other than Queued says why not. A
    // score refused for an earlier replay waits, unverified, again. Durable
    // when it returns Queued.
    // `challenge` (empty: none) goes with the job; it is ChallengeSpent
    // while a verified score is bound to it or another token's replay naming
    // it waits or runs.
    virtual UploadResult AddReplay(const std::string& nonce, const std::string& body, const std::string& client,
                                   int64_t now, const QueueLimits& limits, const std::string& challenge) = 0;
    // An upload for this nonce was turned away for its size: it counts as
    // one of the token's uploads, and the score is refused with `reason`,
    // unless a replay of it waits, runs or was verified, or its uploads were
    // all taken.
    virtual void RefuseUpload(const std::string& nonce, const std::string& reason) = 0;
    // Takes a job that waits, or whose lease ran out before `now`, for
    // `worker` until now + leaseSeconds: clients in turn (each client's
    // oldest job before anyone's second), the oldest first within a turn, so
    // a few busy clients never hold up the others' replays. Jobs whose lease
    // ran out kMaxVerifyAttempts times are refused on the way.
    virtual std::optional<VerifyJob> ClaimJob(const std::string& worker, int64_t now, int64_t leaseSeconds) = 0;
    // Stores a job's outcome and its score's, if `worker` still holds the
    // job; false when the lease was lost (another verifier took it). A
    // refused replay's body goes at once: only its reason is kept. A
    // verified result whose challenge another score was bound to meanwhile
    // is refused here ("challenge: spent"), and `result` says so: of two
    // scores racing for one challenge, one is bound.
    virtual bool FinishJob(int64_t replayId, const std::string& worker, VerifyResult& result, int64_t now) = 0;
    // Puts a job back in the queue, its attempt not counted.
    virtual void ReleaseJob(int64_t replayId, const std::string& worker) = 0;
    // A verified replay of a row the table shows, or nullopt (unknown,
    // waiting, refused, or its row hidden since).
    virtual std::optional<ServedReplay> Replay(int64_t replayId) = 0;
    // The row that replay proves, ranked in the table that shows it (the
    // default one when bound, else the one of all rows); nullopt whenever
    // Replay is.
    virtual std::optional<ScoreRow> ReplayRow(int64_t replayId) = 0;
    virtual QueueDepth Queue() = 0;

    // Keeps the first end report of its challenge; false (nothing stored)
    // when one was kept already.
    virtual bool AddEndReport(const EndReport& report) = 0;
    // Whether `challenge` is bound to a verified score other than scoreId,
    // and its end report: the first that names `hash`, else the first of all.
    virtual ChallengeRecord Challenge(const std::string& challenge, int64_t scoreId, const std::string& hash) = 0;

    // Forgets used-marks whose tokens expired before `before`.
    virtual void ForgetUsedBefore(int64_t before) = 0;
    // Drops the bodies of replays uploaded before `before`, except the
    // verified replays of rows the table shows; jobs among them still
    // waiting are ended with `reason` (their scores stay unverified).
    // Returns how many bodies went.
    virtual int64_t DropReplaysBefore(int64_t before, int64_t now, const std::string& reason) = 0;
    // Forgets end reports received before beforeMs; returns how many went.
    virtual int64_t ForgetEndReportsBefore(int64_t beforeMs) = 0;
    // A short description for the log, without any password.
    virtual std::string Describe() const = 0;
};

// The refusal of a verified result whose challenge proves another score
// already: what FinishJob stores when it finds that at the last moment.
VerifyResult SpentChallenge(const VerifyResult& result);
inline constexpr const char* kSpentChallengeReason = "challenge: spent";

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates the
// schema on first use; throws std::runtime_error with a clear message.
std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& url);

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path);
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& url);

// The schema this server writes; a database with a newer one is refused.
inline constexpr int kSchemaVersion = 4;

}  // namespace kp::scores
