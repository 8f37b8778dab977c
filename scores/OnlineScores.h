#pragma once
// The online high-score service: its addresses, and the two pure steps of a
// submission that tests check on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kp {

// Where the score service is, as --score-host or KP_SCORE_HOST give it:
// HOST[:PORT] or http://HOST[:PORT] for plain HTTP (the first is what every
// older game and setting holds), https://HOST[:PORT] for HTTPS. An IPv6
// address goes in brackets; a URL copied with a closing "/" is taken too.
struct ScoreHost {
    std::string scheme;     // "http" or "https"
    std::string authority;  // HOST[:PORT] exactly as written
    // "scheme://HOST[:PORT]": every request to the service is this and a
    // path. A host given without a scheme makes the very URLs it always did.
    std::string Origin() const { return scheme + "://" + authority; }
};
// The host `text` names, or none with the reason in `why` (a phrase that
// follows the quoted value in a message).
std::optional<ScoreHost> ParseScoreHost(std::string_view text, std::string& why);

// Host of the service, HOST or HOST:PORT without its scheme: the one set for
// this run, else the one chosen at build time (KP_SCORE_HOST).
std::string ScoreServiceHost();
// "http://HOST[:PORT]" or "https://HOST[:PORT]" of that host, worked out
// once when the host is set.
const std::string& ScoreServiceOrigin();
// Sets the host for this run (the --score-host option, checked by then:
// one ParseScoreHost refuses throws std::invalid_argument); empty goes back
// to the built-in one.
void SetScoreServiceHost(const std::string& host);
// Whether the built-in host is one ParseScoreHost takes (else `why` is the
// quoted host and its reason); a build with a broken KP_SCORE_HOST is
// refused at start unless --score-host replaces it.
bool BuiltInScoreHostValid(std::string& why);
// The service's origin and `target`, a path with its query.
std::string ScoreServiceUrl(std::string_view target);
// The one character the service expects in the key field (KP_SCORE_KEY).
char ScoreServiceKey();
// ORIGIN/cgi/version.pl?version&prg=KelpmoorRaid
std::string ScoreAvailabilityUrl();
// ORIGIN/cgi/version.pl?hs&prg=KelpmoorRaid&inf=<inf>; inf is symbols only.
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
