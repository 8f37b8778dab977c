// An upload as the service takes it: the first line is its query, the rest
// its body. The query is also read as an end report's, and the challenge it
// names is checked as the service checks one. The body runs through the
// verifier's whole path in-process (the game core re-runs whatever it
// holds), and what the verifier answers is read back as the service reads
// it and bound to the challenge under every state the service may know it
// in; the body is also taken as a hostile verifier's answer, and bound too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "replay/ServiceProtocol.h"
#include "server/Challenge.h"
#include "server/Query.h"
#include "server/VerifierAnswer.h"
#include "server/VerifyInput.h"

namespace {

using namespace kp::scores;

const ChallengeSigner& Signer() {
    static const ChallengeSigner signer("a fuzzing secret of thirty-two b");
    return signer;
}

bool Printable(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// A challenge the service takes is of the protocol's form and spelt the one
// way its bytes are; whatever decodes, encodes back to itself.
void CheckChallenge(const std::string& text) {
    int64_t issued = 0;
    const ChallengeCheck check = Signer().Check(text, issued);
    if (check != ChallengeCheck::Malformed && !kp::protocol::IsChallengeText(text)) std::abort();
    std::string bytes;
    if (Base64UrlDecode(text, bytes) && Base64UrlEncode(bytes) != text) std::abort();
}

// What Bind decides must follow from what it was told: bound only with a
// challenge that agrees, is genuine, unspent and reported with the re-run's
// hash; never verified again once refused.
void BindEveryWay(const VerifyResult& judged, const VerifierAnswer& answer, const std::string& uploaded) {
    for (int known = 0; known < 8; ++known) {
        ChallengeFacts facts;
        facts.genuine = (known & 1) != 0;
        facts.spent = (known & 2) != 0;
        facts.issuedMs = 1'800'000'000'000;
        if (known & 4) facts.end = EndReport{uploaded, answer.hash, facts.issuedMs, facts.issuedMs + answer.gameMs};
        for (int64_t speed : {int64_t{1}, int64_t{10000}}) {
            VerifyResult result = judged;
            TimeRules rules;
            rules.gameSpeed = speed;
            Bind(result, answer, uploaded, [&](const std::string&) { return facts; }, rules);
            if (result.verified && !judged.verified) std::abort();
            if (result.bound && (!result.verified || !answer.challenge || *answer.challenge != uploaded ||
                                 !facts.genuine || facts.spent || !facts.end || result.challenge != uploaded))
                std::abort();
            if (!result.verified && !result.challenge.empty()) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view query = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    std::string uploaded;
    if (const auto upload = ParseUploadQuery(query)) {
        if (upload->token.empty() || !Printable(upload->token) || !Printable(upload->challenge)) std::abort();
        CheckChallenge(upload->challenge);
        uploaded = upload->challenge;
    }
    if (const auto end = ParseGameEndQuery(query)) {
        if (end->challenge.empty() || !Printable(end->challenge) || !IsHashText(end->hash)) std::abort();
        CheckChallenge(end->challenge);
    }

    // Short games only, so the fuzzer keeps its pace.
    const std::string line = VerifyInput(body, KP_FUZZ_DATA_DIR, 3000);
    VerifierAnswer answer;
    std::string why;
    if (!ReadVerifierAnswer(line + "\n", answer, why)) std::abort();  // our own verifier's answer always reads
    SandboxResult run;
    run.started = run.exited = true;
    run.output = line + "\n";
    SandboxLimits limits;
    VerifierAnswer read;
    const VerifyResult result = Judge(run, answer.score, limits, &read);
    // Our verifier verifies for a score: a match is of a game that ended.
    if (result.verified != answer.match || result.ourFault || (answer.match && !answer.ended)) std::abort();
    if (result.verified) BindEveryWay(result, read, uploaded.empty() ? answer.challenge.value_or("") : uploaded);

    // The body as a hostile verifier's answer.
    run.output = std::string(body);
    VerifierAnswer hostile;
    const VerifyResult judged = Judge(run, 0, limits, &hostile);
    if (judged.verified)
        BindEveryWay(judged, hostile, uploaded.empty() ? hostile.challenge.value_or("") : uploaded);
    return 0;
}
