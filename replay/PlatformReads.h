#pragma once
// What the game reads from the platform that a replay must hold: the one
// list the replay layer, the recorder, the player and the stream's codec all
// walk. Each of these is the player's or their machine's own choice (keys
// held, the window's state, a new game's clock start); everything else the
// game reads (its clock, timers, random draws) it works out itself.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/Platform.h"

namespace kp::replay {

enum class ReadKind : uint8_t { Directions, CanDraw, Maximized, FullScreen, Placement, ClockSeed };
inline constexpr int kReadKinds = 6;

using ReadValue = std::variant<bool, Directions, WindowPlacement, uint64_t>;

struct ReadEntry {
    ReadKind kind;
    uint8_t op;        // its record kind in the stream (Op)
    const char* what;  // for messages: "the game read ..."
    size_t type;       // which ReadValue alternative it holds
};

// Indexed by ReadKind.
inline constexpr ReadEntry kPlatformReads[kReadKinds] = {
    {ReadKind::Directions, 23, "the directions", 1},
    {ReadKind::CanDraw, 24, "the window's drawing state", 0},
    {ReadKind::Maximized, 25, "the window's maximized state", 0},
    {ReadKind::FullScreen, 26, "the full-screen state", 0},
    {ReadKind::Placement, 27, "the window placement", 2},
    {ReadKind::ClockSeed, 28, "a new game's clock start", 3},
};

inline const ReadEntry& EntryOf(ReadKind kind) { return kPlatformReads[static_cast<int>(kind)]; }

bool SameRead(const ReadValue& a, const ReadValue& b);

}  // namespace kp::replay
