/*
 * Decodes a score submission from the game's base-32 text and checks it field by field, stopping
 * at the first fault. ParseSubmission checks the encoded text's length, group size and alphabet,
 * decodes it, splits it into seven key=value fields in a fixed order, then tests each value
 * against its own rule with the small helpers above it. A failure clears the submission and
 * returns only the error, so a caller never sees a half-filled one. SubmissionErrorName turns each
 * error into a short lower-case word.
 */
#include "server/Submission.h"

#include <array>

#include "scores/Base32Text.h"

namespace kp::scores {

namespace {

// The game's data is at most about 170 bytes; this leaves room and no more.
constexpr size_t kMaxSymbols = 512;

bool AllOf(std::string_view text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

bool IsTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '_';
}

// "0" or digits without a leading zero, at most 2^31 - 1.
bool ParseScore(std::string_view text, int64_t& score) {
    // Ten digits at most keep the loop's value below 10^10, so int64_t cannot overflow before the
    // INT32_MAX test; "2147483648" passes these checks and is refused only by that bound.
    if (text.empty() || text.size() > 10 || !AllOf(text, "0123456789")) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    int64_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
    score = value;
    return true;
}

}  // namespace

ParsedSubmission ParseSubmission(std::string_view inf, char expectedKey) {
    ParsedSubmission result;
    // Clearing the submission matters because ParseScore writes the score into it before the later
    // checks run.
    auto fail = [&](SubmissionError error) {
        result.error = error;
        result.submission = {};
        return result;
    };

    // The game pads its data to whole groups of five bytes, which are whole
    // groups of eight symbols; anything else was cut or made by hand.
    if (inf.empty() || inf.size() > kMaxSymbols || inf.size() % 8 != 0 || !AllOf(inf, kBase32Alphabet))
        return fail(SubmissionError::Encoding);
    const std::string data = Base32TextDecode(inf);

    static constexpr std::array<std::string_view, 7> kKeys = {"type", "name", "score", "key", "p", "add", "z"};
    std::array<std::string_view, 7> values;
    std::string_view rest = data;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        // Only the first six fields end at a '|'; "z", the last, takes everything left, so any
        // stray '|' after it lands in its value and is refused by the zeros check below.
        const size_t bar = i + 1 < kKeys.size() ? rest.find('|') : rest.size();
        if (bar == std::string_view::npos) return fail(SubmissionError::Layout);
        const std::string_view field = rest.substr(0, bar);
        // The field must start with its own key and an '=', so "nam=x" or "namex=1" in the name's
        // place is a Layout error, while "add=" gives an empty value.
        if (field.size() <= kKeys[i].size() || field.substr(0, kKeys[i].size()) != kKeys[i] ||
            field[kKeys[i].size()] != '=')
            return fail(SubmissionError::Layout);
        values[i] = field.substr(kKeys[i].size() + 1);
        // After the last field, or a field that ends the data, the remainder becomes empty rather
        // than running past the end.
        rest = bar < rest.size() ? rest.substr(bar + 1) : std::string_view();
    }
    // "z=" ends the data; only the padding zeros may follow it.
    if (values[6].size() > 4 || !AllOf(values[6], "0")) return fail(SubmissionError::Layout);

    if (values[0] != "0") return fail(SubmissionError::Type);
    const std::string_view name = values[1];
    if (name.empty() || name.size() > kMaxNameLength || !AllOf(name, kTypingAlphabet))
        return fail(SubmissionError::Name);
    if (!ParseScore(values[2], result.submission.score)) return fail(SubmissionError::Score);
    // The key field must be exactly one character, the one the service expects.
    if (values[3].size() != 1 || values[3][0] != expectedKey) return fail(SubmissionError::Key);
    const std::string_view token = values[4];
    if (token.empty() || token.size() > kMaxTokenLength) return fail(SubmissionError::Token);
    for (char c : token)
        if (!IsTokenChar(c)) return fail(SubmissionError::Token);
    // Unlike the name, the country may be empty.
    const std::string_view country = values[5];
    if (country.size() > kMaxCountryLength || !AllOf(country, kTypingAlphabet))
        return fail(SubmissionError::Country);

    result.submission.name = std::string(name);
    result.submission.key = expectedKey;
    result.submission.token = std::string(token);
    result.submission.country = std::string(country);
    return result;
}

const char* SubmissionErrorName(SubmissionError error) {
    switch (error) {
        case SubmissionError::None: return "none";
        case SubmissionError::Encoding: return "encoding";
        case SubmissionError::Layout: return "layout";
        case SubmissionError::Type: return "type";
        case SubmissionError::Name: return "name";
        case SubmissionError::Score: return "score";
        case SubmissionError::Key: return "key";
        case SubmissionError::Token: return "token";
        case SubmissionError::Country: return "country";
    }
    // Reached only for a value outside the enum's named cases.
    return "unknown";
}

}  // namespace kp::scores
