#include "server/TablePage.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace kp::scores {

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string UtcDate(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "";
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

std::string TablePageHtml(const std::vector<ScoreRow>& rows) {
    // Narrow screens get smaller type and tighter cells, so the five columns
    // fit a phone held upright without scrolling sideways.
    std::string html =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Kelpmoor Raid - High Scores</title>\n"
        "<style>\n"
        "body{margin:0;padding:1rem;background:#04283a;color:#e8f6f7;font-family:Arial,Helvetica,sans-serif}\n"
        "main{max-width:44rem;margin:0 auto}\n"
        "h1{font-size:1.6rem;text-align:center;color:#7fe3d4;margin:.5rem 0 1rem}\n"
        "table{width:100%;border-collapse:collapse;font-size:1rem}\n"
        "th,td{padding:.45rem .6rem;text-align:left;white-space:nowrap}\n"
        "th{background:#0b4a5e;color:#bff3ea}\n"
        "tbody tr:nth-child(odd){background:#073646}\n"
        "td.rank,td.score{text-align:right;font-variant-numeric:tabular-nums}\n"
        "th.rank,th.score{text-align:right}\n"
        "td.name{font-weight:bold}\n"
        "p.empty{text-align:center}\n"
        "@media (max-width:30rem){body{padding:.5rem}h1{font-size:1.25rem}"
        "table{font-size:.85rem}th,td{padding:.35rem .3rem}}\n"
        "</style>\n</head>\n<body>\n<main>\n<h1>Kelpmoor Raid - High Scores</h1>\n";
    if (rows.empty()) {
        html += "<p class=\"empty\">No scores yet.</p>\n";
    } else {
        html +=
            "<table>\n<thead><tr><th class=\"rank\">#</th><th>Name</th><th class=\"score\">Score</th>"
            "<th>Country</th><th>Date</th></tr></thead>\n<tbody>\n";
        int rank = 0;
        for (const ScoreRow& row : rows) {
            html += "<tr><td class=\"rank\">" + std::to_string(++rank) + "</td><td class=\"name\">" +
                    HtmlEscape(row.name) + "</td><td class=\"score\">" + std::to_string(row.score) +
                    "</td><td class=\"country\">" + HtmlEscape(row.country) + "</td><td class=\"date\">" +
                    HtmlEscape(UtcDate(row.created)) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "</main>\n</body>\n</html>\n";
    return html;
}

std::string TableJson(const std::vector<ScoreRow>& rows) {
    nlohmann::json scores = nlohmann::json::array();
    int rank = 0;
    for (const ScoreRow& row : rows) {
        scores.push_back({{"rank", ++rank},
                          {"name", row.name},
                          {"score", row.score},
                          {"country", row.country},
                          {"date", UtcDate(row.created)},
                          {"time", row.created}});
    }
    // Stored texts are checked on the way in; should anything else get
    // there, replacement characters beat an exception.
    return nlohmann::json{{"scores", scores}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace kp::scores
