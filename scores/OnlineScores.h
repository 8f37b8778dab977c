#pragma once
// The online high-score service: its addresses, and the two pure steps of a
// submission that tests check on their own.
#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

// Host of the service, HOST or HOST:PORT: the one set for this run, else the
// one chosen at build time (KP_SCORE_HOST).
std::string ScoreServiceHost();
// Sets the host for this run (the --score-host option); empty goes back to
// the built-in one.
void SetScoreServiceHost(std::string host);
// The one character the service expects in the key field (KP_SCORE_KEY).
char ScoreServiceKey();
// http://HOST/cgi/version.pl?version&prg=KelpmoorRaid
std::string ScoreAvailabilityUrl();
// http://HOST/cgi/version.pl?hs&prg=KelpmoorRaid&inf=<inf>; inf is symbols only.
std::string ScoreSubmissionUrl(std::string_view inf);
// The table of scores, for the high-score screen's View item.
std::string ScoreTableUrl();
// The maker's home page (KP_HOME_PAGE), for the logo and Visit Web Site.
std::string HomePageUrl();

// The fifth "|"-separated field of an availability reply; empty when the
// reply has fewer than five separators.
std::string ReplyFifthField(std::string reply);

// The plain submission data, padded with "0" to a multiple of 5 bytes so the
// service decodes it without a NUL in front.
std::string SubmissionData(std::string_view name, int32_t score, std::string_view p, std::string_view country);

}  // namespace kp
