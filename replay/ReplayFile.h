#pragma once
// A replay file: who made it (game version, rules, data), where the game
// started, the compressed input stream, and how it ended, with a hash of the
// whole game state every so many ticks so a replay that drifts names the
// first checkpoint where it did. Layout in docs/replay-format.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/InputStream.h"
#include "replay/ServiceProtocol.h"

namespace kp::replay {

inline constexpr char kMagic[8] = {'K', 'P', 'R', 'E', 'P', 'L', 'A', 'Y'};
inline constexpr uint16_t kFormatVersion = 2;
// Bumped with every change to the game's rules or to what the start state
// holds: replays of other rules are refused by name, never replayed wrongly.
inline constexpr uint32_t kRulesVersion = 3;
// A state hash every this many ticks.
inline constexpr uint32_t kCheckpointTicks = 500;

// Limits the reader holds every file to.
inline constexpr size_t kMaxFileBytes = protocol::kMaxReplayBytes;
inline constexpr size_t kMaxStreamBytes = 16 * 1024 * 1024;
inline constexpr uint32_t kMaxTicks = 3 * 60 * 60 * 100;  // three hours of play
// The longest a game may last, time without ticks included.
inline constexpr uint64_t kMaxGameMs = 4ull * 60 * 60 * 1000;
inline constexpr size_t kMaxStartFields = 256;

inline constexpr const char* kFileExtension = ".kpreplay";

enum Flags : uint16_t {
    // The game was changed by test commands that reach into it: no proof of anything.
    kAltered = 1,
};

struct StartState {
    bool active = true;
    // The game's named values right after it started, as text (name, value).
    // A verifier takes only the player's surroundings from them and computes
    // the rest; any that differs from what it computes refuses the replay.
    std::vector<std::pair<std::string, std::string>> fields;
};

struct EndState {
    int32_t score = 0;
    int32_t level = 0;
    uint32_t ticks = 0;       // frame ticks run
    uint64_t gameMs = 0;      // the game's time: its ticks' and stretches' periods, in milliseconds
    uint64_t endHash = 0;
    std::vector<uint64_t> checkpoints;  // after tick kCheckpointTicks, 2 * kCheckpointTicks, ...
};

struct ReplayFile {
    uint16_t flags = 0;
    std::string gameVersion;
    uint32_t rulesVersion = kRulesVersion;
    uint64_t dataFingerprint = 0;
    int64_t recordedAt = 0;  // seconds since 1970, for people; never compared
    StartState start;
    std::string stream;  // the input stream, uncompressed
    EndState end;

    bool Altered() const { return (flags & kAltered) != 0; }
};

// The whole file as bytes (the stream compressed with zstd).
std::string Encode(const ReplayFile& replay);
// Throws ReplayError naming what is wrong: too large, not a replay, another
// format, cut short, damaged (the checksum), a stream that does not inflate to
// its stated size, values out of range.
ReplayFile Decode(std::string_view bytes);

// A file's bytes, read no further than the size cap allows; throws
// ReplayError when it cannot be opened or is larger than a replay may be.
std::string ReadCapped(const std::string& path);
// Reads and decodes a file.
ReplayFile Load(const std::string& path);

// 64-bit FNV-1a, the hash of checkpoints and the file's checksum.
uint64_t Fnv1a(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ull);

}  // namespace kp::replay
