#pragma once
// Re-runs a replay without drawing and says whether it reaches what it
// claims: the test driver's --verify and the score service's verifier both
// call this.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "replay/ReplayFile.h"

namespace kp::replay {

struct Verdict {
    // Why a replay was not accepted, in a word the service stores.
    enum class Refusal { None, Damaged, Version, Data, Altered, Desync, Score, Limits };

    bool readable = false;  // the file could be read and its game begun
    bool match = false;     // the re-run ended exactly as recorded
    Refusal refusal = Refusal::Damaged;
    std::string reason;     // for people

    // What the re-run reached (what the file claims when it could not run).
    int32_t score = 0;
    int32_t level = 0;
    uint32_t ticks = 0;
    uint64_t hash = 0;
    std::optional<uint32_t> firstDiff;  // first checkpoint that differed
    ReplayFile file;                    // as read, when it could be read
};

struct VerifyOptions {
    std::string dataDir;              // holds Data/ (and Music/) as the game finds them
    uint32_t maxTicks = kMaxTicks;    // longer replays are refused as over the limits
    bool draw = false;                // compose the pictures too (drawing must change nothing)
    int refreshRate = 0;              // with draw: only those a display of this rate shows (0: all)
};

// The data the game loads and the replay depends on: pictures (collisions
// are by their pixels) and sounds.
uint64_t DataFingerprint(const std::string& dataDir);

// Why a replay that reads well cannot be played here (another version or
// rules, other data, changed by test commands), or Refusal::None.
Verdict::Refusal Unplayable(const ReplayFile& file, const std::string& dataDir, std::string& why);

Verdict Verify(std::string_view bytes, const VerifyOptions& options);
Verdict VerifyFile(const std::string& path, const VerifyOptions& options);

const char* RefusalName(Verdict::Refusal refusal);
// One line of JSON: score, level, ticks, hash, match (and firstDiff, reason).
std::string VerdictJson(const Verdict& verdict);

}  // namespace kp::replay
