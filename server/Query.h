#pragma once
// What a request to /cgi/version.pl asks for, read from its raw query string.
// The game sends bare keys ("version&prg=KelpmoorRaid"), so the query is
// split here rather than by the HTTP library's parameter map.
//
// Stands alone (no HTTP or database headers) so the fuzzer can build it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kp::scores {

inline constexpr std::string_view kProgram = "KelpmoorRaid";
// The game's longest query is about 300 characters; anything far beyond is
// not ours and is answered 414 without being looked at.
inline constexpr size_t kMaxQueryLength = 1024;

enum class QueryKind {
    Availability,  // version&prg=KelpmoorRaid
    Submission,    // hs&prg=KelpmoorRaid&inf=...
    Table,         // prg=KelpmoorRaid&show&type=0
    Unknown,       // well formed, but none of the above (404)
    Malformed,     // broken escapes, control bytes, repeated keys (400)
    TooLong,       // over kMaxQueryLength (414)
};

struct Query {
    QueryKind kind = QueryKind::Unknown;
    std::string inf;  // the submission's data, still encoded
};

Query ParseQuery(std::string_view raw);

// One key of a query, unescaped; "key" alone has no value, unlike "key=".
struct QueryItem {
    std::string key;
    std::string value;
    bool hasValue = false;
};

// The keys of a non-empty query in their order, under the rules every query
// of ours keeps (escapes, printable ASCII, no empty parts, no key twice);
// nullopt when it breaks one. The size cap is the caller's.
std::optional<std::vector<QueryItem>> SplitQueryItems(std::string_view raw);

// Short name of a kind, for the request log.
const char* QueryKindName(QueryKind kind);

// The query of a replay's upload: "p=TOKEN", the token of the submission it
// proves, and "c=CHALLENGE" when the game took a challenge, in either order.
struct UploadQuery {
    std::string token;
    // As sent, unchecked (its signature is the service's to check); empty
    // when no c was sent.
    std::string challenge;
};
// nullopt for any other query: another key, a key twice, no token, a c
// without its value.
std::optional<UploadQuery> ParseUploadQuery(std::string_view raw);

// The query of a game's end report: exactly "c=CHALLENGE&hash=HEX" in either
// order, HEX the game's end hash as 16 lower-case hex digits. The challenge
// is returned as sent (its form and signature are the caller's to check).
struct GameEndQuery {
    std::string challenge;
    std::string hash;
};
std::optional<GameEndQuery> ParseGameEndQuery(std::string_view raw);

// Exactly 16 lower-case hex digits, as the game and its verifier spell an
// end hash.
bool IsHashText(std::string_view text);

}  // namespace kp::scores
