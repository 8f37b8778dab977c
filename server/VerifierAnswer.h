#pragma once
// What one run of the verifier on a replay comes to. The verifier runs on
// hostile input, so its output is read as strictly as the input itself.
// Stands alone (no HTTP, database or process code) so the fuzzer builds it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/Sandbox.h"
#include "server/ScoreStore.h"

namespace kp::scores {

// What the verifier process printed, as far as it can be trusted: a single
// line of JSON with exactly the fields it prints.
struct VerifierAnswer {
    bool match = false;
    int64_t score = 0;
    int level = 0;
    int64_t ticks = 0;
    std::string hash;     // the re-run's end hash, 16 lower-case hex digits
    bool ended = false;   // the game ended by its own rules
    int64_t gameMs = 0;   // the game's time, stretches without ticks included
    // The service's challenge the game took, and the game's time when it came.
    std::optional<std::string> challenge;
    int64_t challengeMs = 0;
    std::string refusal;  // when not a match
    std::string reason;
};

// False (with why) unless `output` is one such line.
bool ReadVerifierAnswer(std::string_view output, VerifierAnswer& answer, std::string& why);

// The outcome of one run for a score of `submittedScore`; when `read` is
// given, it receives the answer as read.
VerifyResult Judge(const SandboxResult& run, int64_t submittedScore, const SandboxLimits& limits,
                   VerifierAnswer* read = nullptr);

// What the service knows of a challenge when it binds a game to it.
struct ChallengeFacts {
    bool genuine = false;    // signed with the service's secret
    int64_t issuedMs = 0;    // when it was given (when genuine)
    bool spent = false;      // bound to another verified score
    std::optional<EndReport> end;
};

// How far the wall clock from a challenge's giving to the game's end report
// may stray from the game's own time from the challenge's arrival to its end.
struct TimeRules {
    // A report later than that by more than this is refused: slow motion.
    int64_t slackMs = 60 * 1000;
    // For tests only: the game's time is taken to run this many times faster
    // than the wall clock, so that a game a test computes at once reads as
    // one played.
    int64_t gameSpeed = 1;
};
// A report earlier than that by more than this is refused: the game was
// computed faster than it plays. What the clocks and the network may take
// off an honest game's time.
inline constexpr int64_t kFasterThanRealTimeMs = 2000;

// Decides, for a result verified at the score sent, whether its game binds
// to a challenge: the replay's challenge (from the answer) must be the one
// its upload named (`uploaded`, empty for none), signed by this service,
// bound to no other score, its end reported with the re-run's end hash, and
// the time between its giving and that report must fit the game's time.
// `facts` is asked only when the challenges agree. The result stays
// verified and unbound when there is nothing to bind (no challenge, no end
// report); it is refused when the challenge or the clock says the game is
// not what it claims.
void Bind(VerifyResult& result, const VerifierAnswer& answer, std::string_view uploaded,
          const std::function<ChallengeFacts(const std::string&)>& facts, const TimeRules& rules);

}  // namespace kp::scores
