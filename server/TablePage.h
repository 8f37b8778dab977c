#pragma once
// The table of scores as a web page (for the game's View link and any
// browser) and as JSON (for tests and other clients).
#include <string>
#include <string_view>
#include <vector>

#include "server/ScoreStore.h"

namespace kp::scores {

inline constexpr int kTableRows = 100;

std::string HtmlEscape(std::string_view text);
// "2026-12-13", in UTC.
std::string UtcDate(int64_t unixSeconds);

std::string TablePageHtml(const std::vector<ScoreRow>& rows);
std::string TableJson(const std::vector<ScoreRow>& rows);

}  // namespace kp::scores
