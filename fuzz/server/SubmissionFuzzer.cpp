// Whatever arrives as a query or as inf, the parsers answer without a crash,
// and what they accept holds only what the table may show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scores/Base32Text.h"
#include "server/Query.h"
#include "server/Submission.h"
#include "server/TablePage.h"

namespace {

bool Typed(const std::string& text) {
    return text.find_first_not_of(kp::scores::kTypingAlphabet) == std::string::npos;
}

bool LettersAndDigits(const std::string& text) {
    return text.size() <= 10 && text.find_first_not_of(kp::scores::kTypingAlphabet) == std::string::npos;
}

// Whatever the table's query takes lies in range, and so does its filter.
void CheckTableQuery(const std::string& raw, bool api) {
    const kp::scores::TableQuery q = kp::scores::ParseTableQuery(raw, api);
    if (q.error != kp::scores::TableQueryError::None) {
        if (q.error == kp::scores::TableQueryError::BadValue && q.why.empty()) abort();
        return;
    }
    if (q.page < 1 || q.page > 100000 || q.limit < 1 || q.limit > kp::scores::kTableRows) abort();
    if (!api && q.limit != kp::scores::kTableRows) abort();
    if (!LettersAndDigits(q.country) || !LettersAndDigits(q.name)) abort();
    const kp::scores::TableFilter filter = kp::scores::FilterFor(q, 1'800'000'000);
    if (filter.offset < 0 || filter.offset % q.limit != 0 || filter.since > 1'800'000'000) abort();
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
    // As the query of the table page and of the filtered /api/scores.
    CheckTableQuery(input, false);
    CheckTableQuery(input, true);

    // As inf itself, and as the plain data the game would have encoded.
    Check(input);
    std::string plain = input;
    while (plain.size() % 5 != 0) plain.push_back('0');
    Check(kp::Base32TextEncode(plain));
    return 0;
}
