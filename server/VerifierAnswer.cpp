#include "server/VerifierAnswer.h"

#include <signal.h>

#include <climits>
#include <nlohmann/json.hpp>

namespace kp::scores {

namespace {

// The verifier's answer is one short line; anything else is not its answer.
constexpr size_t kMaxAnswerBytes = 4096;

bool Integer(const nlohmann::json& j, const char* key, int64_t low, int64_t high, int64_t& into) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    if (v < low || v > high) return false;
    into = v;
    return true;
}

}  // namespace

bool ReadVerifierAnswer(std::string_view output, VerifierAnswer& answer, std::string& why) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
    if (output.empty()) {
        why = "no answer";
        return false;
    }
    if (output.size() > kMaxAnswerBytes || output.find('\n') != std::string_view::npos) {
        why = "an answer of more than one short line";
        return false;
    }
    const nlohmann::json j = nlohmann::json::parse(output, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "an answer that is not a JSON object";
        return false;
    }
    int64_t level = 0;
    const auto match = j.find("match");
    if (match == j.end() || !match->is_boolean() || !Integer(j, "score", INT32_MIN, INT32_MAX, answer.score) ||
        !Integer(j, "level", 0, 1000000, level) || !Integer(j, "ticks", 0, INT64_MAX, answer.ticks)) {
        why = "an answer without its score, level, ticks or match";
        return false;
    }
    answer.level = static_cast<int>(level);
    answer.match = match->get<bool>();
    if (!answer.match) {
        const auto refusal = j.find("refusal");
        const auto reason = j.find("reason");
        if (refusal == j.end() || !refusal->is_string() || reason == j.end() || !reason->is_string()) {
            why = "a refusal without its reason";
            return false;
        }
        answer.refusal = refusal->get<std::string>();
        answer.reason = reason->get<std::string>();
    }
    return true;
}

VerifyResult Judge(const SandboxResult& run, int64_t submittedScore, const SandboxLimits& limits) {
    VerifyResult result;
    if (!run.started || (run.exited && run.exitCode == 127)) {
        result.ourFault = true;
        result.reason = "the verifier could not be started" + (run.error.empty() ? "" : ": " + run.error);
        return result;
    }
    if (run.timedOut) {
        result.reason = "limits exceeded: ran longer than " + std::to_string(limits.wallMilliseconds / 1000) + " s";
        return result;
    }
    if (run.outputTooLong) {
        result.reason = "limits exceeded: the verifier wrote too much";
        return result;
    }
    if (run.signal == SIGXCPU || run.signal == SIGKILL) {
        result.reason = "limits exceeded: more than " + std::to_string(limits.cpuSeconds) + " s of CPU time";
        return result;
    }
    if (run.signal != 0) {
        result.reason = "the verifier crashed on this replay (signal " + std::to_string(run.signal) + ")";
        return result;
    }
    VerifierAnswer answer;
    std::string why;
    if (!ReadVerifierAnswer(run.output, answer, why)) {
        result.reason = "the verifier failed (exit status " + std::to_string(run.exitCode) + ", " + why + ")";
        return result;
    }
    if (!answer.match) {
        result.reason = answer.refusal + ": " + answer.reason;
        return result;
    }
    if (answer.score != submittedScore) {
        result.reason = "score differs: the game reaches " + std::to_string(answer.score) + ", " +
                        std::to_string(submittedScore) + " was sent";
        return result;
    }
    result.verified = true;
    result.level = answer.level;
    result.ticks = answer.ticks;
    return result;
}

}  // namespace kp::scores
