#pragma once
// What the game and the score service agree on beyond the two classic
// requests: the replay upload, the per-game challenge and the end report
// (docs/replay-upload.md). Both sides include this one header, so a limit
// or a name cannot drift apart between them.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kp::protocol {

// The availability reply's header by which a service says it verifies
// replays, and the one version of the upload exchange the game speaks.
inline constexpr const char* kReplaysHeader = "Kelpmoor-Replays";
inline constexpr const char* kReplaysProtocol = "1";

// The upload: POST kReplayUploadPath?p=TOKEN[&c=CHALLENGE], body the file.
inline constexpr const char* kReplayMediaType = "application/x-kelpmoor-replay";
inline constexpr const char* kReplayUploadPath = "/api/replays";
// The largest replay either side takes (the reader's own cap).
inline constexpr size_t kMaxReplayBytes = 256 * 1024;

// The challenge: GET kChallengePath answers "OK|CHALLENGE\n"; any other
// answer leaves the game unchallenged.
inline constexpr const char* kChallengePath = "/api/challenge";
// The end report: POST kGameEndPath?c=CHALLENGE&hash=HEX, sent as the game
// ends, so the time spent typing a name never counts as game time.
inline constexpr const char* kGameEndPath = "/api/game-end";

// A challenge is this many characters of the URL-safe base64 alphabet
// (A-Z a-z 0-9 - _): 40 bytes, the issue time, a nonce and a signature.
inline constexpr size_t kChallengeBytes = 40;
inline constexpr size_t kChallengeChars = 54;
// A challenge counts only when it reaches the game within this many ticks of
// its start: the draws before it are the few the player's machine chose.
inline constexpr uint32_t kChallengeTicksMax = 1000;

inline bool IsChallengeText(std::string_view text) {
    if (text.size() != kChallengeChars) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace kp::protocol
