#pragma once
// HTTP from the page, through its fetch: requests go only to the page's own
// origin, with the page's cookies (the browser's, which outlive a session),
// and a POST follows no redirect. A page's only thread may never wait, so a
// request is only ever started (Start) and its answer picked up later; Get
// and Post, which would wait, fail at once.
#include <memory>

#include "platform/Platform.h"

namespace kp {

// The whole request, answer included, gives up after this long, as the
// desktop's does.
inline constexpr int kBrowserHttpTimeoutMs = 5000;

std::unique_ptr<HttpSession> OpenBrowserHttpSession();

}  // namespace kp
