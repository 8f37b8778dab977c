/*
 * Reads a raw query string and sorts it into the requests this server answers. SplitQueryItems
 * cuts the string on "&" and unescapes each key and optional value through Unescape. It refuses
 * the whole query on an empty part, a broken escape, a non-printable byte or a repeated key.
 * ParseQuery, ParseUploadQuery and ParseGameEndQuery each check the length cap, then split, then
 * demand an exact key count and look the keys up with Find, IsFlag and Is, so any extra key makes
 * the query fail to match.
 */
#include "server/Query.h"

#include <algorithm>

namespace kp::scores {

namespace {

using Item = QueryItem;

// Returns -1 for anything that is not a hex digit, in either case, so Unescape can reject the
// escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes and "+" as in any form query; nullopt for a broken escape
// or a byte no query of ours can hold.
std::optional<std::string> Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Two digits must follow, at i+1 and i+2; "%4" at the end of the string has i+2 equal
            // to the size and is refused.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = HexValue(s[i + 1]);
            const int lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For example "%41" gives 4*16+1 = 65, the byte 'A'.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+') {
            c = ' ';
        }
        const auto byte = static_cast<unsigned char>(c);
        // Checked after decoding, so "%0A" is refused like a raw control byte, while "+" and "%20"
        // give a space (0x20) and pass.
        if (byte < 0x20 || byte >= 0x7F) return std::nullopt;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<std::vector<QueryItem>> SplitQueryItems(std::string_view raw) {
    std::vector<Item> items;
    size_t start = 0;
    // "<=" lets the text after the last "&" be read; after that part, start is size+1 and the loop
    // ends.
    while (start <= raw.size()) {
        size_t end = raw.find('&', start);
        if (end == std::string_view::npos) end = raw.size();
        const std::string_view part = raw.substr(start, end - start);
        if (part.empty()) return std::nullopt;  // "a&&b", a leading or trailing "&"
        Item item;
        // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c"; without "=", the
        // whole part is the key.
        const size_t eq = part.find('=');
        const auto key = Unescape(part.substr(0, eq));
        // "=x" has an empty key and is refused.
        if (!key || key->empty()) return std::nullopt;
        item.key = *key;
        if (eq != std::string_view::npos) {
            const auto value = Unescape(part.substr(eq + 1));
            if (!value) return std::nullopt;
            item.value = *value;
            item.hasValue = true;
        }
        // Keys are compared after unescaping, so "a" and "%61" count as the same key.
        for (const Item& seen : items)
            if (seen.key == item.key) return std::nullopt;  // which one would count?
        items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

namespace {

std::optional<std::vector<Item>> SplitQuery(std::string_view raw) { return SplitQueryItems(raw); }

const Item* Find(const std::vector<Item>& items, std::string_view key) {
    for (const Item& item : items)
        if (item.key == key) return &item;
    return nullptr;
}

bool IsFlag(const std::vector<Item>& items, std::string_view key) {
    const Item* item = Find(items, key);
    return item && !item->hasValue;
}

bool Is(const std::vector<Item>& items, std::string_view key, std::string_view value) {
    const Item* item = Find(items, key);
    return item && item->hasValue && item->value == value;
}

}  // namespace

Query ParseQuery(std::string_view raw) {
    Query query;
    if (raw.size() > kMaxQueryLength) {
        query.kind = QueryKind::TooLong;
        return query;
    }
    if (raw.empty()) return query;  // Unknown
    const auto items = SplitQuery(raw);
    if (!items) {
        query.kind = QueryKind::Malformed;
        return query;
    }
    // Every ParseQuery kind needs prg=KelpmoorRaid; without it the kind stays Unknown.
    if (!Is(*items, "prg", kProgram)) return query;
    const size_t n = items->size();
    // The count includes prg, so Availability is exactly "version" and "prg" in either order.
    if (n == 2 && IsFlag(*items, "version")) {
        query.kind = QueryKind::Availability;
    } else if (n == 3 && IsFlag(*items, "hs") && Find(*items, "inf") && Find(*items, "inf")->hasValue) {
        query.kind = QueryKind::Submission;
        query.inf = Find(*items, "inf")->value;
    } else if (n == 3 && IsFlag(*items, "show") && Is(*items, "type", "0")) {
        query.kind = QueryKind::Table;
    }
    return query;
}

std::optional<UploadQuery> ParseUploadQuery(std::string_view raw) {
    if (raw.empty() || raw.size() > kMaxQueryLength) return std::nullopt;
    const auto items = SplitQuery(raw);
    if (!items) return std::nullopt;
    const Item* token = Find(*items, "p");
    const Item* challenge = Find(*items, "c");
    // The count must be 2 with c and 1 without, so "p=T&x=1" fails; "c=" is accepted with an empty
    // challenge.
    if (!token || !token->hasValue || token->value.empty() || (challenge && !challenge->hasValue) ||
        items->size() != (challenge ? 2u : 1u))
        return std::nullopt;
    return UploadQuery{token->value, challenge ? challenge->value : std::string()};
}

std::optional<GameEndQuery> ParseGameEndQuery(std::string_view raw) {
    if (raw.empty() || raw.size() > kMaxQueryLength) return std::nullopt;
    const auto items = SplitQuery(raw);
    // Exactly two keys, and both found below, leaves room for no other key.
    if (!items || items->size() != 2) return std::nullopt;
    const Item* challenge = Find(*items, "c");
    const Item* hash = Find(*items, "hash");
    if (!challenge || !challenge->hasValue || challenge->value.empty() || !hash || !hash->hasValue ||
        !IsHashText(hash->value))
        return std::nullopt;
    return GameEndQuery{challenge->value, hash->value};
}

bool IsHashText(std::string_view text) {
    // Upper-case digits such as "ABCD..." are refused.
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

const char* QueryKindName(QueryKind kind) {
    switch (kind) {
        case QueryKind::Availability: return "availability";
        case QueryKind::Submission: return "submission";
        case QueryKind::Table: return "table";
        case QueryKind::Unknown: return "unknown";
        case QueryKind::Malformed: return "malformed";
        case QueryKind::TooLong: return "too-long";
    }
    // Reached only for a value outside the listed enumerators, such as one made by a cast.
    return "unknown";
}

}  // namespace kp::scores
