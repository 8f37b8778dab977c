/*
 * Reads the single JSON line a verifier run prints, decides what one sandboxed run comes to, and
 * then decides whether a verified game binds to a challenge. ReadVerifierAnswer checks the line's
 * size and shape, and every field's type and range, before it fills a VerifierAnswer. Judge maps
 * the sandbox's outcome and that answer to a VerifyResult, testing failures in a fixed order. Bind
 * takes a verified result with its answer, asks the `facts` callback about the challenge, and
 * compares wall-clock time with game time. Bind changes nothing but its reset fields unless Judge
 * has already verified the result.
 */
#include "server/VerifierAnswer.h"

#include <signal.h>

#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "replay/ReplayFile.h"
#include "replay/ServiceProtocol.h"
#include "server/Query.h"

namespace kp::scores {

namespace {

// The verifier's answer is one short line; anything else is not its answer.
constexpr size_t kMaxAnswerBytes = 4096;

// Writes `into` only when `key` holds a JSON integer within [low, high]; a missing key, a float, a
// string or an out-of-range value returns false and leaves `into` as it was, e.g. "level": 1000001
// fails the 0..1000000 check.
bool Integer(const nlohmann::json& j, const char* key, int64_t low, int64_t high, int64_t& into) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    // An unsigned number past int64_t's range must not wrap into it.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t v = it->get<int64_t>();
    if (v < low || v > high) return false;
    into = v;
    return true;
}

// The game's time as a verifier can reach it: a game longer than the
// longest one is refused before it runs.
constexpr int64_t kMaxAnswerGameMs = static_cast<int64_t>(replay::kMaxGameMs);

// The time figures and challenge every answer carries; false with why.
bool ReadGameFacts(const nlohmann::json& j, VerifierAnswer& answer, std::string& why) {
    const auto hash = j.find("hash");
    const auto ended = j.find("ended");
    // The hash must pass IsHashText, `ended` must be a real boolean, and gameMs must lie in
    // 0..kMaxAnswerGameMs; gameMs is read first because the challenge time below is bounded by it.
    if (hash == j.end() || !hash->is_string() || !IsHashText(hash->get_ref<const std::string&>()) ||
        ended == j.end() || !ended->is_boolean() || !Integer(j, "gameMs", 0, kMaxAnswerGameMs, answer.gameMs)) {
        why = "an answer without its hash, end or game time";
        return false;
    }
    answer.hash = hash->get<std::string>();
    answer.ended = ended->get<bool>();
    const auto challenge = j.find("challenge");
    if (challenge == j.end() || !(challenge->is_null() || challenge->is_string())) {
        why = "an answer without its challenge";
        return false;
    }
    // Reset before reading, so an answer object reused from an earlier read keeps no old challenge
    // when this one has none.
    answer.challenge.reset();
    answer.challengeMs = 0;
    if (challenge->is_null()) {
        // A null challenge paired with a challengeMs is refused, so a time never exists without
        // its challenge.
        if (j.contains("challengeMs")) {
            why = "an answer with the time of a challenge it has not";
            return false;
        }
        return true;
    }
    const std::string& text = challenge->get_ref<const std::string&>();
    // challengeMs is bounded by the gameMs just read, so Bind's gameMs - challengeMs is never
    // negative.
    if (!protocol::IsChallengeText(text) || !Integer(j, "challengeMs", 0, answer.gameMs, answer.challengeMs)) {
        why = "an answer with a malformed challenge or its time";
        return false;
    }
    answer.challenge = text;
    return true;
}

// One decimal place for messages, e.g. 1500 ms gives "1.5".
std::string Seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
    return text;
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
    // Parsing without exceptions yields a discarded value on bad JSON instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(output, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "an answer that is not a JSON object";
        return false;
    }
    // Level is checked as int64_t against 0..1000000 before it is narrowed to int; score must fit
    // the int32 range.
    int64_t level = 0;
    const auto match = j.find("match");
    if (match == j.end() || !match->is_boolean() || !Integer(j, "score", INT32_MIN, INT32_MAX, answer.score) ||
        !Integer(j, "level", 0, 1000000, level) || !Integer(j, "ticks", 0, INT64_MAX, answer.ticks)) {
        why = "an answer without its score, level, ticks or match";
        return false;
    }
    answer.level = static_cast<int>(level);
    answer.match = match->get<bool>();
    // Refusal and reason are required and read only when match is false.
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
    // Matches and refusals alike must carry the game facts, so a refusal without its hash is still
    // an unreadable answer.
    return ReadGameFacts(j, answer, why);
}

VerifyResult Judge(const SandboxResult& run, int64_t submittedScore, const SandboxLimits& limits,
                   VerifierAnswer* read) {
    VerifyResult result;
    // Start failures, including exit status 127, are counted as the service's fault. The checks
    // after this run in order: wall timeout, output overflow, CPU signals, other signals, then the
    // answer. A timed-out run is therefore reported as such whatever signal ended it.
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
    // The exit status is not checked on its own: a run that prints a valid answer is read whatever
    // its status, and the status appears only in this failure text.
    if (!ReadVerifierAnswer(run.output, answer, why)) {
        result.reason = "the verifier failed (exit status " + std::to_string(run.exitCode) + ", " + why + ")";
        return result;
    }
    if (!answer.match) {
        result.reason = answer.refusal + ": " + answer.reason;
        return result;
    }
    // A matching game at any other score is rejected, e.g. the game reaching 1200 when 1500 was
    // sent.
    if (answer.score != submittedScore) {
        result.reason = "score differs: the game reaches " + std::to_string(answer.score) + ", " +
                        std::to_string(submittedScore) + " was sent";
        return result;
    }
    if (!answer.ended) {
        // Our verifier refuses such a game for a score itself.
        result.reason = "unfinished: the verifier took a game that never ended";
        return result;
    }
    // `read` is written only on this verified path.
    result.verified = true;
    result.level = answer.level;
    result.ticks = answer.ticks;
    if (read) *read = answer;
    return result;
}

void Bind(VerifyResult& result, const VerifierAnswer& answer, std::string_view uploaded,
          const std::function<ChallengeFacts(const std::string&)>& facts, const TimeRules& rules) {
    // Cleared first so a reused result carries no earlier binding; a result that is not verified
    // returns with only these two fields changed.
    result.bound = false;
    result.challenge.clear();
    if (!result.verified) return;
    const auto refuse = [&](std::string reason) {
        result.verified = false;
        result.challenge.clear();
        result.reason = std::move(reason);
    };
    // With no challenge on either side, the result stays verified but unbound, with the reason
    // recorded.
    if (!answer.challenge || uploaded.empty()) {
        result.reason = "not bound: no challenge";
        return;
    }
    if (*answer.challenge != uploaded)
        return refuse("challenge: the replay's challenge is not the one its upload named");
    const ChallengeFacts known = facts(*answer.challenge);
    if (!known.genuine) return refuse("challenge: not one this service gave");
    if (known.spent) return refuse(kSpentChallengeReason);
    // Recorded before the end check, so a result left unbound for lack of an end report still
    // names its challenge.
    result.challenge = *answer.challenge;
    if (!known.end) {
        result.reason = "not bound: the game's end was never reported";
        return;
    }
    if (known.end->hash != answer.hash) return refuse("challenge: the end report names another game");
    // W: the wall clock from the challenge's giving to the end report. D:
    // the game's time from the challenge's arrival to its end, stretches
    // without ticks included. An honest game's W is D and the network's
    // round trips; much less is a game computed, much more one slowed down.
    const int64_t wall = known.end->receivedMs - known.issuedMs;
    const int64_t game = answer.gameMs - answer.challengeMs;
    const int64_t speed = rules.gameSpeed > 0 ? rules.gameSpeed : 1;
    // E.g. 120000 ms of game at speed 1 expects 120000 ms of wall clock; with the default 60000 ms
    // slack, wall must lie within 118000..180000. At speed 10 it expects 12000.
    const int64_t expected = game / speed;
    if (wall < expected - kFasterThanRealTimeMs)
        return refuse("time: computed faster than real time: " + Seconds(game) + " s of game in " + Seconds(wall) +
                      " s");
    if (wall > expected + rules.slackMs)
        return refuse("time: the game took " + Seconds(wall) + " s of wall-clock time for " + Seconds(game) +
                      " s of play");
    // Binding clears the reason any earlier step left.
    result.bound = true;
    result.reason.clear();
}

}  // namespace kp::scores
