/*
 * Builds the page that replays one verified game in the browser, and the page that stands in when
 * there is no game to watch. WatchPageHtml escapes the player's name and the replay path before
 * placing them in the markup, and passes the replay, the way back, the score and the level to the
 * scripts through data attributes. The scripts find the canvas, the controls, the status line and
 * the end card by id. WatchMissingHtml reuses the score table's page look.
 */
#include "server/WatchPage.h"

#include "server/TablePage.h"

namespace kp::scores {

// Score and level come from std::to_string, so they are digits and a minus sign that need no
// escaping. The back link from TableHrefOf is inserted unescaped.
std::string WatchPageHtml(const ScoreRow& row) {
    const std::string name = HtmlEscape(row.name);
    const std::string score = std::to_string(row.score);
    const std::string level = std::to_string(row.level);
    const std::string replay = HtmlEscape(ReplayPath(row.replayId));
    const std::string back = TableHrefOf(row);
    // watch.js reads the data attributes and drives the ids below; the
    // markup is theirs to rely on, so it changes only together with them.
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Watch " + name + "'s " + score + " points \u2013 Kelpmoor Raid</title>\n"
           "<meta name=\"description\" content=\"A verified game of Kelpmoor Raid, replayed in your browser.\">\n"
           "<link rel=\"icon\" type=\"image/png\" href=\"/static/favicon.png\">\n"
           "<link rel=\"stylesheet\" href=\"/web/watch.css\">\n"
           "<script src=\"/web/stage.js\" defer></script>\n"
           "<script src=\"/web/watch.js\" defer></script>\n"
           "</head><body>\n"
           "<main id=\"watch\" data-replay=\"" + replay + "\" data-back=\"" + back + "\" data-score=\"" + score +
           "\" data-level=\"" + level + "\">\n"
           "<h1>" + name + " \u2013 " + score + " points, level " + level + "</h1>\n"
           "<div id=\"stage\"><canvas id=\"canvas\" width=\"794\" height=\"600\" tabindex=\"0\" "
           "aria-label=\"The recorded game\"></canvas></div>\n"
           "<div id=\"controls\" role=\"toolbar\" aria-label=\"Replay controls\">\n"
           " <button type=\"button\" id=\"pause\" aria-pressed=\"false\">Pause</button>\n"
           " <button type=\"button\" id=\"fast\" aria-pressed=\"false\">8\u00d7 speed</button>\n"
           " <button type=\"button\" id=\"restart\">Restart</button>\n"
           " <button type=\"button\" id=\"mute\" aria-pressed=\"false\">Mute</button>\n"
           " <a id=\"leave\" href=\"" + back + "\">Leave</a>\n"
           "</div>\n"
           "<p id=\"status\" role=\"status\"></p>\n"
           "<p id=\"message\" role=\"alert\" hidden></p>\n"
           "<section id=\"endcard\" hidden aria-labelledby=\"endcard-title\"><h2 id=\"endcard-title\">Replay over</h2>"
           "<p><span id=\"endcard-score\">" + score + "</span> points</p><p><a href=\"" + back +
           "\">Back to this score on the table</a></p></section>\n"
           "<noscript><p>Watching a game needs JavaScript and WebAssembly. <a href=\"" + replay +
           "\">Download the replay</a> to watch it in the installed game.</p></noscript>\n"
           "</main></body></html>\n";
}

// The text covers every missing case with a single message and a link back to the score table.
std::string WatchMissingHtml() {
    return TableLookPage("No game to watch \u2013 Kelpmoor Raid",
                         "<h1>No game to watch here</h1>\n"
                         "<p class=\"empty\">There is no verified game to watch at this address: it may never "
                         "have been verified, or it is no longer on the table. "
                         "<a href=\"/scores\">See the best scores</a></p>\n");
}

}  // namespace kp::scores
