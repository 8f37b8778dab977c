// An upload as the service takes it: the first line is its query, the rest
// its body. The body runs through the verifier's whole path in-process (the
// game core re-runs whatever it holds), and what the verifier answers is
// read back as the service reads it; the body is also taken as a hostile
// verifier's answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/Query.h"
#include "server/VerifierAnswer.h"
#include "server/VerifyInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kp::scores;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view query = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const std::string token = ParseUploadQuery(query);
    for (char c : token)
        if (static_cast<unsigned char>(c) < 0x20) std::abort();

    // Short games only, so the fuzzer keeps its pace.
    const std::string line = VerifyInput(body, KP_FUZZ_DATA_DIR, 3000);
    VerifierAnswer answer;
    std::string why;
    if (!ReadVerifierAnswer(line + "\n", answer, why)) std::abort();  // our own verifier's answer always reads
    SandboxResult run;
    run.started = run.exited = true;
    run.output = line + "\n";
    SandboxLimits limits;
    const VerifyResult result = Judge(run, answer.score, limits);
    if (result.verified != answer.match || result.ourFault) std::abort();

    ReadVerifierAnswer(body, answer, why);
    return 0;
}
