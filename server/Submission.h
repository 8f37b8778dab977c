#pragma once
// The data of a score submission: decoded from the game's base-32 text and
// checked field by field before anything may be stored. The token in it is
// only checked for its shape here; its signature and age are Token's job.
//
// Stands alone (no HTTP, crypto or database headers) so the fuzzer can build it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kp::scores {

// Names and countries are typed on the game's keyboard, which knows only
// these characters; the name field holds ten of them, the country ten.
inline constexpr std::string_view kTypingAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr size_t kMaxNameLength = 10;
inline constexpr size_t kMaxCountryLength = 10;
inline constexpr size_t kMaxTokenLength = 128;

struct Submission {
    std::string name;
    int64_t score = 0;
    char key = 0;
    std::string token;
    std::string country;
};

enum class SubmissionError {
    None,
    Encoding,  // not whole symbols of the alphabet, or too long
    Layout,    // the fields are not type, name, score, key, p, add, z in order
    Type,
    Name,
    Score,
    Key,
    Token,  // empty or not of a token's shape
    Country,
};

struct ParsedSubmission {
    SubmissionError error = SubmissionError::None;
    Submission submission;
};

// inf: the encoded data as the query carries it. expectedKey: the service's
// one-character key.
ParsedSubmission ParseSubmission(std::string_view inf, char expectedKey);

const char* SubmissionErrorName(SubmissionError error);

}  // namespace kp::scores
