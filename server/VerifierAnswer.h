#pragma once
// What one run of the verifier on a replay comes to. The verifier runs on
// hostile input, so its output is read as strictly as the input itself.
// Stands alone (no HTTP, database or process code) so the fuzzer builds it.
#include <cstdint>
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
    std::string refusal;  // when not a match
    std::string reason;
};

// False (with why) unless `output` is one such line.
bool ReadVerifierAnswer(std::string_view output, VerifierAnswer& answer, std::string& why);

// The outcome of one run for a score of `submittedScore`.
VerifyResult Judge(const SandboxResult& run, int64_t submittedScore, const SandboxLimits& limits);

}  // namespace kp::scores
