/*
 * Reads two request headers against a file's forms. AcceptedQuality walks Accept-Encoding item by
 * item, splitting on commas and then on the first semicolon, and keeps the weight of the first
 * item that names the coding and of the first "*"; Weight and QValue turn an item's q parameter
 * into thousandths. EtagMatches walks If-None-Match as a list of quoted tags and drops any W/ on
 * both sides before comparing. Trim and SameWord are shared helpers: Trim strips spaces and tabs,
 * and SameWord compares without regard to case.
 */
#include "server/Negotiation.h"

#include <algorithm>
#include <cctype>

namespace kp::scores {

namespace {

// Strips only spaces and tabs from both ends, and an all-blank view becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Views of different lengths never match. Bytes go through tolower as unsigned char, which keeps
// bytes above 127 out of tolower's undefined negative range.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A qvalue in thousandths: "0", "0.5", "1", "1.000"; -1 for anything else.
int QValue(std::string_view text) {
    // Only a leading 0 or 1 is accepted, so "2" or ".5" gives -1.
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return -1;
    int value = (text[0] - '0') * 1000;
    if (text.size() == 1) return value;
    // At most three digits may follow the point: "0.125" has size 5 and gives 125, while "0.1250"
    // has size 6 and is refused.
    if (text[1] != '.' || text.size() > 5) return -1;
    int scale = 100;
    for (char c : text.substr(2)) {
        if (c < '0' || c > '9') return -1;
        value += (c - '0') * scale;
        scale /= 10;
    }
    // "1.5" adds up to 1000 + 500 = 1500, which is over 1000 and gives -1. "1.000" stays at 1000.
    return value <= 1000 ? value : -1;
}

// The weight among an item's parameters (after its coding): 1000 when none
// is given, 0 when it is malformed.
int Weight(std::string_view params) {
    while (!params.empty()) {
        const size_t semi = params.find(';');
        const std::string_view param = Trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
        // The first q= parameter decides. A malformed one, which QValue returns as -1, is clamped
        // to 0 and so reads as refused. For example, "q=0.8" gives 800 and "Q=abc" gives 0.
        if (param.size() >= 2 && SameWord(param.substr(0, 2), "q=")) return std::max(QValue(param.substr(2)), 0);
    }
    // An item with no q parameter has full weight.
    return 1000;
}

}  // namespace

int AcceptedQuality(std::string_view acceptEncoding, std::string_view coding) {
    // -1 means not seen yet. Only the first item naming the coding, and the first "*", are kept.
    int named = -1;
    int any = -1;
    while (!acceptEncoding.empty()) {
        const size_t comma = acceptEncoding.find(',');
        const std::string_view item = Trim(acceptEncoding.substr(0, comma));
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const size_t semi = item.find(';');
        const std::string_view name = Trim(item.substr(0, semi));
        const std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
        if (name.empty()) continue;
        // For "gzip, x-gzip;q=0", the first item wins and gzip gets 1000.
        if (SameWord(name, coding) || (coding == "gzip" && SameWord(name, "x-gzip"))) {
            if (named < 0) named = Weight(params);
        } else if (name == "*" && any < 0) {
            any = Weight(params);
        }
    }
    // A named item overrides "*" whatever their order: for br, "*;q=1, br;q=0" gives 0.
    if (named >= 0) return named;
    return any >= 0 ? any : 0;
}

bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    const std::string_view value = Trim(ifNoneMatch);
    // A bare * matches any tag, and it is checked before the list is parsed.
    if (value == "*") return true;
    // The server's tag loses its W/ here, and each list entry loses its own in the loop, so weak
    // and strong forms of one tag compare equal.
    if (etag.size() >= 2 && etag.substr(0, 2) == "W/") etag.remove_prefix(2);
    for (size_t at = 0; at < value.size();) {
        if (value[at] == ' ' || value[at] == '\t' || value[at] == ',') {
            ++at;
            continue;
        }
        if (value.compare(at, 2, "W/") == 0) at += 2;
        // Anything other than a quoted tag after an optional W/ ends the scan with no match.
        if (at >= value.size() || value[at] != '"') return false;  // not a list of tags
        const size_t close = value.find('"', at + 1);
        if (close == std::string_view::npos) return false;
        // The comparison includes the quotes: for the list "a", W/"b" and the etag "b", the second
        // entry matches.
        if (value.substr(at, close + 1 - at) == etag) return true;
        at = close + 1;
    }
    return false;
}

}  // namespace kp::scores
