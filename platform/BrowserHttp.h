#pragma once
// HTTP from the page. The game's exchanges wait for their answers, which a
// page's only thread may never do; until they are carried by the page's
// fetch, every request fails at once and the game treats the service as
// unreachable, as it does offline.
#include <memory>

#include "platform/Platform.h"

namespace kp {

std::unique_ptr<HttpSession> OpenBrowserHttpSession();

}  // namespace kp
