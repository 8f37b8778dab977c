// The query of the table page and of /api/scores, and the store filter it
// asks for. Stands apart from the page's HTML (no JSON or HTTP headers) so
// the query fuzzer can build it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/Query.h"
#include "server/TablePage.h"

namespace kp::scores {

namespace {

constexpr size_t kMaxFilterText = 10;

bool LettersAndDigits(std::string_view text) {
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// A whole number written in plain digits, at most `maxDigits` of them, from
// 1 to maxValue; 0 when it is anything else.
int Count(const QueryItem& item, size_t maxDigits, int maxValue) {
    const std::string& text = item.value;
    if (!item.hasValue || text.empty() || text.size() > maxDigits) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value <= maxValue ? value : 0;
}

TableQuery Refuse(TableQuery query, TableQueryError error, std::string why = {}) {
    query.error = error;
    query.why = std::move(why);
    return query;
}

}  // namespace

TableQuery ParseTableQuery(std::string_view raw, bool api) {
    TableQuery query;
    if (raw.size() > kMaxQueryLength) return Refuse(query, TableQueryError::TooLong);
    if (raw.empty()) return query;
    const auto items = SplitQueryItems(raw);
    if (!items) return Refuse(query, TableQueryError::Malformed);
    for (const QueryItem& item : *items) {
        const std::string& key = item.key;
        const std::string& value = item.value;
        if (key == "all") {
            if (!item.hasValue || (value != "1" && value != "0"))
                return Refuse(query, TableQueryError::BadValue, "all must be 1 or 0");
            query.all = value == "1";
        } else if (key == "period") {
            if (item.hasValue && value == "all") {
                query.period = Period::AllTime;
            } else if (item.hasValue && value == "month") {
                query.period = Period::Month;
            } else if (item.hasValue && value == "today") {
                query.period = Period::Today;
            } else {
                return Refuse(query, TableQueryError::BadValue, "period must be all, month or today");
            }
        } else if (key == "country" || key == "name") {
            // The page's form sends its fields even when left empty: an empty
            // one asks for nothing.
            if (!item.hasValue || value.size() > kMaxFilterText || !LettersAndDigits(value))
                return Refuse(query, TableQueryError::BadValue, key + " must be up to 10 letters or digits");
            (key == "country" ? query.country : query.name) = value;
        } else if (key == "page") {
            query.page = Count(item, 6, kMaxTablePage);
            if (query.page == 0)
                return Refuse(query, TableQueryError::BadValue, "page must be a whole number from 1 to 100000");
        } else if (key == "limit" && api) {
            query.limit = Count(item, 3, kTableRows);
            if (query.limit == 0)
                return Refuse(query, TableQueryError::BadValue,
                              "limit must be a whole number from 1 to " + std::to_string(kTableRows));
        } else {
            return Refuse(query, TableQueryError::Malformed);
        }
    }
    return query;
}

TableFilter FilterFor(const TableQuery& query, int64_t now) {
    using namespace std::chrono;
    TableFilter filter;
    filter.includeUnverified = query.all;
    const sys_days today = floor<days>(sys_seconds{seconds{now}});
    if (query.period == Period::Today) {
        filter.since = duration_cast<seconds>(today.time_since_epoch()).count();
    } else if (query.period == Period::Month) {
        const year_month_day date{today};
        const sys_days first{date.year() / date.month() / day{1}};
        filter.since = duration_cast<seconds>(first.time_since_epoch()).count();
    }
    filter.country = query.country;
    // Only the API may ask for shorter pages; the page's own are kTableRows.
    filter.limit = query.limit;
    filter.offset = static_cast<int64_t>(query.page - 1) * query.limit;
    return filter;
}

}  // namespace kp::scores
