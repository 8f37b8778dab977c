#pragma once
// Watching a replay: the recorded game played into the ordinary game at its
// own pace, in whatever window the platform gives. Space pauses, Right held
// plays eight times as fast, Escape (or closing the window) leaves; at the
// end the final score stays on the screen for a few seconds. Nothing is
// written (no settings, no table) and nothing is sent online.
#include <iosfwd>
#include <string>

#include "platform/Platform.h"

namespace kp::replay {

inline constexpr int kFastForward = 8;
inline constexpr int kEndCardMs = 5000;

// Returns the exit status: 0 when watched (to the end or left early), 1 when
// the file cannot be read or played here, with the reason on `errors` and in
// a message on the platform.
int WatchReplay(Platform& platform, const std::string& dataDir, const std::string& path, std::ostream& errors);

}  // namespace kp::replay
