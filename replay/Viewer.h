#pragma once
// Watching a replay on the desktop: the step-by-step watch (ReplayWatch.h)
// looped until it is over. Space pauses, Right held plays eight times as
// fast, Escape (or closing the window) leaves; at the end the final score
// stays on the screen for a few seconds.
#include <iosfwd>
#include <string>

#include "platform/Platform.h"

namespace kp::replay {

// Returns the exit status: 0 when watched (to the end or left early), 1 when
// the file cannot be read or played here, with the reason on `errors` and in
// a message on the platform.
int WatchReplay(Platform& platform, const std::string& dataDir, const std::string& path, std::ostream& errors);

}  // namespace kp::replay
