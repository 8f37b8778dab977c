#pragma once
// Small readers of sim dumps for the menu tests.
#include <string>
#include <vector>

#include "tests/SimHarness.h"

namespace kp::test {

using Json = nlohmann::ordered_json;

// Live (not killed) sprites of a class.
inline int Live(const Json& dump, const std::string& cls) {
    int n = 0;
    for (const Json& s : dump["sprites"])
        if (s["class"] == cls && !s["killed"].get<bool>()) ++n;
    return n;
}

// Classes of the live hover highlights, in creation order.
inline std::vector<std::string> Highlights(const Json& dump) {
    static const std::vector<std::string> kHighlights = {
        "Start_Game",    "Options",       "High_Score",      "Help",           "Visit_Web_Site",
        "Exit_",         "qztActive",     "HelpGame_Down",   "HelpGame_Back",  "HelpGame_Up",
        "HighScore_Clear", "HighScore_Back", "HighScore_View", "TMainExit_Yes", "TMainExit_No"};
    std::vector<std::string> found;
    for (const Json& s : dump["sprites"]) {
        if (s["killed"].get<bool>()) continue;
        const std::string cls = s["class"];
        for (const std::string& h : kHighlights)
            if (cls == h) found.push_back(cls);
    }
    return found;
}

inline std::vector<std::string> Sounds(const Json& dump) { return dump["sounds"].get<std::vector<std::string>>(); }

inline std::vector<std::string> Texts(const Json& dump) {
    std::vector<std::string> texts;
    for (const Json& t : dump["texts"]) texts.push_back(t["text"]);
    return texts;
}

// Scripts that lead to a screen, with a pointer move already made where the
// screen is reached by a click.
inline const char* kToMainMenu = "start\nkey enter\ntick 1\n";
inline const char* kToHelp = "start\nkey enter\nmove 600 350\npress left\ntick 1\n";
inline const char* kToOptions = "start\nkey enter\nmove 600 200\npress left\ntick 1\n";
inline const char* kToHighScores = "start\nkey enter\nmove 600 280\npress left\ntick 1\n";
// A game under way: the level banner, which holds Escape and P, is over.
inline const char* kToGame = "start\nkey enter\ntick 1\nkey enter\nwait 2100\ntick 1\n";

}  // namespace kp::test
