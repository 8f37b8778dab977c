#pragma once
// The score services the player has sent a score to, kept beside Config.cfg
// (one origin a line), so that a service is asked for a challenge only when
// the player chose it: named at start, or used before.
#include <string>

namespace kp::replay {

class ScoreHosts {
public:
    explicit ScoreHosts(std::string path = "ScoreHosts.txt") : path_(std::move(path)) {}
    bool Has(const std::string& origin) const;
    // Adds it if it is new; a file that cannot be written costs only the note.
    void Add(const std::string& origin) const;

private:
    std::string path_;
};

}  // namespace kp::replay
