#pragma once
// Re-runs a replay without drawing and says whether it reaches what it
// claims: the test driver's --verify and the score service's verifier both
// call this.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "replay/Playable.h"
#include "replay/ReplayFile.h"

namespace kp::replay {

struct Verdict {
    using Refusal = replay::Refusal;

    bool readable = false;  // the file could be read and its game begun
    bool match = false;     // the re-run ended exactly as recorded
    Refusal refusal = Refusal::Damaged;
    std::string reason;     // for people

    // What the re-run reached (what the file claims when it could not run).
    int32_t score = 0;
    int32_t level = 0;
    uint32_t ticks = 0;
    uint64_t hash = 0;
    uint64_t gameMs = 0;                // the game's time, ticks and stretches without
    uint64_t passedMs = 0;              // of it, time without ticks (inactive, ...)
    uint32_t lateTicks = 0;
    uint32_t focusLosses = 0;
    bool ended = false;                 // the game ended by its own rules (the last submarine lost, Yes to leaving)
    std::optional<std::string> challenge;  // the service's challenge the game took
    uint32_t challengeTick = 0;
    uint64_t challengeMs = 0;           // the game's time when it came
    std::optional<uint32_t> firstDiff;  // first checkpoint that differed
    ReplayFile file;                    // as read, when it could be read
};

struct VerifyOptions {
    std::string dataDir;              // holds Data/ (and Music/) as the game finds them
    uint32_t maxTicks = kMaxTicks;    // longer replays are refused as over the limits
    bool draw = false;                // compose the pictures too (drawing must change nothing)
    int refreshRate = 0;              // with draw: only those a display of this rate shows (0: all)
    bool requireEnd = false;          // for a score: the game must end by its own rules
};

Verdict Verify(std::string_view bytes, const VerifyOptions& options);
Verdict VerifyFile(const std::string& path, const VerifyOptions& options);

const char* RefusalName(Verdict::Refusal refusal);
// One line of JSON: score, level, ticks, hash, match, ended, gameMs, the
// time figures and the challenge (and firstDiff, refusal, reason).
std::string VerdictJson(const Verdict& verdict);

}  // namespace kp::replay
