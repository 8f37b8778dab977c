#pragma once
// A walk through every screen the game draws, for the tests that compare
// whole pictures and whole states: splash, main menu (plain and lit), the
// three help pages, options, high scores and their question, the exit
// question, a game early and later, paused, its exit question, the boss,
// game over and name entry.
#include <string>
#include <vector>

namespace kp::test {

struct TourStop {
    const char* name;
    const char* script;
    int screen;  // where the stop must have led, so that a changed menu cannot quietly shorten the walk
};

inline const std::vector<TourStop>& ScreenTour() {
    static const std::vector<TourStop> tour = {
        {"splash", "seed 7\nstart\ntick 30\n", 1},
        {"main menu", "key escape\ntick 40\n", 2},
        {"main menu, Help lit", "move 600 350\ntick 5\n", 2},
        {"help, overview", "press left\ntick 10\n", 4},
        {"help, controls", "move 400 540\npress left\ntick 10\n", 4},
        {"help, about", "press left\ntick 10\n", 4},
        {"options", "key escape\ntick 5\nmove 600 200\npress left\ntick 10\n", 5},
        {"high scores", "key escape\ntick 5\nmove 600 280\npress left\ntick 10\n", 6},
        {"clear the high scores?", "move 100 540\npress left\ntick 10\n", 6},
        {"exit the game?", "move 480 365\npress left\ntick 5\nkey escape\ntick 5\nkey escape\ntick 10\n", 2},
        {"game", "key escape\ntick 5\nkey enter\npilot on\ntick 600\n", 3},
        {"game, later", "tick 1200\n", 3},
        {"game, paused", "pilot off\nkey p\ntick 10\n", 3},
        {"game, exit the game?", "key p\ntick 5\nkey escape\ntick 10\n", 3},
        {"boss", "move 480 365\npress left\ntick 5\nset Level 3\nspawn TBoss\nset BossHealth 100\npilot on\ntick 300\n", 3},
        {"game over", "pilot off\nset GameOver true\ntick 50\n", 8},
        {"name entry", "set Score 5000\nwait 5100\ntick 30\n", 8},
    };
    return tour;
}

}  // namespace kp::test
