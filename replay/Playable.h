#pragma once
// Whether a replay that reads well can be played by this build at all: the
// same version and rules, the same game data, no test commands. The viewer,
// the test driver and the verifier ask it before playing a frame.
#include <cstdint>
#include <string>

#include "replay/ReplayFile.h"

namespace kp::replay {

// Why a replay was not accepted, in a word the service stores.
enum class Refusal { None, Damaged, Version, Data, Altered, Desync, Score, Limits, Start, Time, Header, Unfinished, Challenge };

// The data the game loads and the replay depends on: pictures (collisions
// are by their pixels) and sounds.
uint64_t DataFingerprint(const std::string& dataDir);

// Why a replay that reads well cannot be played here (another version or
// rules, other data, changed by test commands), or Refusal::None.
Refusal Unplayable(const ReplayFile& file, const std::string& dataDir, std::string& why);

}  // namespace kp::replay
