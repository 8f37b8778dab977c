#include "scores/OnlineScores.h"

#include "app/MainForm.h"
#include "scores/Base32Text.h"

namespace kp {

namespace {
constexpr const char* kScript = "/cgi/version.pl";
static_assert(sizeof(KP_SCORE_KEY) == 2, "KP_SCORE_KEY must be exactly one character");

std::string& HostForThisRun() {
    static std::string host;
    return host;
}
}  // namespace

std::string ScoreServiceHost() { return HostForThisRun().empty() ? std::string(KP_SCORE_HOST) : HostForThisRun(); }

void SetScoreServiceHost(std::string host) { HostForThisRun() = std::move(host); }

char ScoreServiceKey() { return KP_SCORE_KEY[0]; }

std::string ScoreAvailabilityUrl() {
    return "http://" + ScoreServiceHost() + kScript + "?version&prg=KelpmoorRaid";
}

std::string ScoreSubmissionUrl(std::string_view inf) {
    return "http://" + ScoreServiceHost() + kScript + "?hs&prg=KelpmoorRaid&inf=" + std::string(inf);
}

std::string ScoreTableUrl() { return "http://" + ScoreServiceHost() + kScript + "?prg=KelpmoorRaid&show&type=0"; }

std::string HomePageUrl() { return KP_HOME_PAGE; }

std::string ReplyFifthField(std::string reply) {
    std::string field;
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

void TMainForm::SendScore() {
    // Any failure (no connection, a time-out, an HTTP error) leaves the reply
    // empty and ends in the one message below.
    const HttpResult check = Host().HttpGet(ScoreAvailabilityUrl());
    const std::string reply = check.ok ? check.body : std::string();
    if (reply.compare(0, 2, "OK") != 0) {
        Host().ShowMessage("Can't connect to server!");
        return;
    }
    // Everything the player or the server supplied goes into the URL only as
    // symbols of the encoding, so nothing in it can break the query.
    const std::string inf = Base32TextEncode(SubmissionData(Edit2.Text, Score, ReplyFifthField(reply), Edit1.Text));
    Host().HttpGet(ScoreSubmissionUrl(inf));  // the reply and any failure are ignored
}

void TMainForm::GoWeb(const std::string& address) { Host().OpenUrl(address); }

}  // namespace kp
