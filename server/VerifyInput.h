#pragma once
// What kelpmoor-verify does with the bytes it is given, apart from its
// process: kept separate so the fuzzer runs the same path in-process.
#include <cstdint>
#include <string>
#include <string_view>

namespace kp::scores {

// Re-runs the replay in `bytes` against the game data in `dataDir` and
// returns its verdict as one line of JSON (no line end). Never throws.
std::string VerifyInput(std::string_view bytes, const std::string& dataDir, uint32_t maxTicks);

}  // namespace kp::scores
