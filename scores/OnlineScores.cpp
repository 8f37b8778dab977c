/*
 * Keeps which score service this run talks to and builds its request URLs and submission text. A
 * host is parsed and checked once, when set or on first use of the built-in KP_SCORE_HOST, and its
 * authority and origin are cached together; every URL then comes from the cached origin. The
 * form's SendScore starts a ScoreExchange that ScoreExchangeUpkeep polls until it finishes, then
 * reports an unreachable service and runs the stored callback.
 */
#include "scores/OnlineScores.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "app/MainForm.h"
#include "scores/ScoreExchange.h"

namespace kp {

namespace {
constexpr const char* kScript = "/cgi/version.pl";
// A string literal's size counts its terminating NUL, so 2 means one character.
static_assert(sizeof(KP_SCORE_KEY) == 2, "KP_SCORE_KEY must be exactly one character");

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ValidPort(std::string_view text) {
    int port = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a leading minus, but the range check refuses it; p == end refuses trailing
    // text such as "80x".
    auto [p, ec] = std::from_chars(text.data(), end, port);
    return !text.empty() && ec == std::errc() && p == end && port >= 1 && port <= 65535;
}

// HOST[:PORT] with nothing around it.
bool ValidAuthority(std::string_view host, std::string& why) {
    if (host.empty()) {
        why = "has no host name";
        return false;
    }
    // Whatever is given ends up inside a URL: nothing that could change its path or query.
    for (char c : host) {
        if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20 || c == '/' ||
            c == '?' || c == '#' || c == '@' || c == '\\') {
            why = "may hold only a host name and a port";
            return false;
        }
    }
    std::string_view name = host;
    std::string_view port;
    if (name.front() == '[') {
        const size_t close = name.find(']');
        // close == 1 is the empty "[]".
        if (close == std::string_view::npos || close == 1) {
            why = "has an unclosed or empty [address]";
            return false;
        }
        std::string_view rest = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                why = "has something after the [address] that is not :PORT";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                why = "ends with ':' but no port";
                return false;
            }
        }
    } else {
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos) {
            // A second ':' outside brackets makes an unbracketed IPv6 address, which is refused.
            if (name.find(':', colon + 1) != std::string_view::npos) {
                why = "has more than one ':' (put an IPv6 address in brackets)";
                return false;
            }
            port = name.substr(colon + 1);
            name = name.substr(0, colon);
            if (port.empty()) {
                why = "ends with ':' but no port";
                return false;
            }
        }
        if (name.empty()) {
            why = "has no host name before the port";
            return false;
        }
        if (name.find_first_of("[]") != std::string_view::npos) {
            why = "has a stray bracket";
            return false;
        }
    }
    if (!port.empty() && !ValidPort(port)) {
        why = "has a port that is not a number from 1 to 65535";
        return false;
    }
    return true;
}

// The host and its origin, worked out together whenever the host is set, so
// no request builds its own.
struct Chosen {
    std::string authority;
    std::string origin;
};

Chosen Choose(const std::string& text) {
    std::string why;
    // A parsed host keeps its authority as written; the fallback takes the whole text as the
    // authority behind plain http.
    if (const std::optional<ScoreHost> host = ParseScoreHost(text, why)) return {host->authority, host->Origin()};
    // Only a broken built-in host gets here, and the game refuses to start
    // with one (BuiltInScoreHostValid); the test driver goes on as before.
    return {text, "http://" + text};
}

const Chosen& BuiltIn() {
    // Parsed once, on first use, then reused for the rest of the run.
    static const Chosen chosen = Choose(KP_SCORE_HOST);
    return chosen;
}

std::optional<Chosen>& ChosenForThisRun() {
    static std::optional<Chosen> chosen;
    return chosen;
}

// A host set for this run wins; with none set, the built-in one is used.
const Chosen& Current() { return ChosenForThisRun() ? *ChosenForThisRun() : BuiltIn(); }
}  // namespace

std::optional<ScoreHost> ParseScoreHost(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "is empty";
        return std::nullopt;
    }
    ScoreHost host{"http", ""};
    std::string_view rest = text;
    if (const size_t mark = text.find("://"); mark != std::string_view::npos) {
        std::string scheme;
        for (char c : text.substr(0, mark)) scheme += Lower(c);
        if (scheme != "http" && scheme != "https") {
            why = scheme.empty() ? "has no scheme before \"://\" (http:// or https://)"
                                 : "has the scheme \"" + std::string(text.substr(0, mark)) +
                                       "\"; the score service is reached by http:// or https:// only";
            return std::nullopt;
        }
        host.scheme = scheme;
        rest = text.substr(mark + 3);
        // A URL copied from the browser's address bar ends so.
        if (rest.ends_with('/')) rest.remove_suffix(1);
    }
    if (!ValidAuthority(rest, why)) return std::nullopt;
    host.authority = std::string(rest);
    return host;
}

std::string ScoreServiceHost() { return Current().authority; }

const std::string& ScoreServiceOrigin() { return Current().origin; }

void SetScoreServiceHost(const std::string& host) {
    if (host.empty()) {
        ChosenForThisRun().reset();
        return;
    }
    std::string why;
    const std::optional<ScoreHost> parsed = ParseScoreHost(host, why);
    // A refused host throws before the choice is touched, so the previous host stays in force.
    if (!parsed) throw std::invalid_argument("score host \"" + host + "\" " + why);
    ChosenForThisRun() = Chosen{parsed->authority, parsed->Origin()};
}

bool BuiltInScoreHostValid(std::string& why) {
    if (ParseScoreHost(KP_SCORE_HOST, why)) return true;
    // Adjacent literals join, which needs KP_SCORE_HOST to be a string literal.
    why = "\"" KP_SCORE_HOST "\" " + why;
    return false;
}

std::string ScoreServiceUrl(std::string_view target) { return ScoreServiceOrigin() + std::string(target); }

char ScoreServiceKey() { return KP_SCORE_KEY[0]; }

std::string ScoreAvailabilityUrl() { return ScoreServiceUrl(std::string(kScript) + "?version&prg=KelpmoorRaid"); }

std::string ScoreSubmissionUrl(std::string_view inf) {
    return ScoreServiceUrl(std::string(kScript) + "?hs&prg=KelpmoorRaid&inf=" + std::string(inf));
}

std::string ScoreTableUrl() { return ScoreServiceUrl(std::string(kScript) + "?prg=KelpmoorRaid&show&type=0"); }

std::string HomePageUrl() { return KP_HOME_PAGE; }

std::string ReplyFifthField(std::string reply) {
    std::string field;
    // Each pass takes the text before the next '|': "a|b|c|d|e|" gives "e", while "a|b|c|d|e"
    // gives empty on the fifth pass.
    for (int i = 0; i < 5; ++i) {
        const size_t bar = reply.find('|');
        if (bar == std::string::npos) {
            // No separator left: the field is empty and the reply stays.
            field.clear();
            continue;
        }
        field = reply.substr(0, bar);
        reply.erase(0, bar + 1);
    }
    return field;
}

std::string SubmissionData(std::string_view name, int32_t score, std::string_view p, std::string_view country) {
    std::string data = "type=0";
    data += "|name=";
    data += name;
    data += "|score=" + std::to_string(score);
    data += "|key=";
    data += ScoreServiceKey();
    data += "|p=";
    data += p;
    data += "|add=";
    data += country;
    data += "|z=";
    while (data.size() % 5 != 0) data.push_back('0');
    return data;
}

void TMainForm::SendScore(std::function<void()> then) {
    // Replaces any exchange already running and its callback, then advances it once at once.
    scoreExchange_ = std::make_unique<ScoreExchange>(Host(), Edit2.Text, Score, Edit1.Text);
    afterScoreSent_ = std::move(then);
    ScoreExchangeUpkeep();
}

void TMainForm::ScoreExchangeUpkeep() {
    // Nothing happens until Advance reports the exchange finished; only then is it dropped.
    if (!scoreExchange_ || !scoreExchange_->Advance()) return;
    const bool unreachable = scoreExchange_->Unreachable();
    scoreExchange_.reset();
    if (unreachable) Host().ShowMessage("Can't connect to server!");
    // The callback is taken out before it runs, so a callback that sends again sets its own
    // without being cleared.
    if (const std::function<void()> then = std::exchange(afterScoreSent_, nullptr)) then();
}

void TMainForm::GoWeb(const std::string& address) { Host().OpenUrl(address); }

}  // namespace kp
