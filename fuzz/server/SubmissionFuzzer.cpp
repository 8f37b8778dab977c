// Whatever arrives as a query or as inf, the parsers answer without a crash,
// and what they accept holds only what the table may show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scores/Base32Text.h"
#include "server/Query.h"
#include "server/Submission.h"

namespace {

bool Typed(const std::string& text) {
    return text.find_first_not_of(kp::scores::kTypingAlphabet) == std::string::npos;
}

void Check(std::string_view inf) {
    const kp::scores::ParsedSubmission parsed = kp::scores::ParseSubmission(inf, 'K');
    if (parsed.error != kp::scores::SubmissionError::None) return;
    const kp::scores::Submission& s = parsed.submission;
    if (s.name.empty() || s.name.size() > kp::scores::kMaxNameLength || !Typed(s.name)) abort();
    if (s.country.size() > kp::scores::kMaxCountryLength || !Typed(s.country)) abort();
    if (s.score < 0 || s.score > INT32_MAX) abort();
    if (s.key != 'K' || s.token.empty() || s.token.find('|') != std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // As a raw query string of /cgi/version.pl.
    const kp::scores::Query query = kp::scores::ParseQuery(input);
    if (query.kind == kp::scores::QueryKind::Submission) Check(query.inf);
    // As the query of /api/scores: whatever it takes is a limit in range.
    const kp::scores::ApiQuery api = kp::scores::ParseApiQuery(input, 100, 100);
    if (api.limit < 1 || api.limit > 100) abort();

    // As inf itself, and as the plain data the game would have encoded.
    Check(input);
    std::string plain = input;
    while (plain.size() % 5 != 0) plain.push_back('0');
    Check(kp::Base32TextEncode(plain));
    return 0;
}
