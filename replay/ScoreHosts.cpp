#include "replay/ScoreHosts.h"

#include <fstream>

namespace kp::replay {

namespace {
// A file of more than this many lines is not ours to read on.
constexpr int kMaxHosts = 64;
}  // namespace

bool ScoreHosts::Has(const std::string& origin) const {
    std::ifstream in(path_);
    std::string line;
    for (int n = 0; n < kMaxHosts && std::getline(in, line); ++n)
        if (line == origin) return true;
    return false;
}

void ScoreHosts::Add(const std::string& origin) const {
    if (origin.empty() || origin.find('\n') != std::string::npos || Has(origin)) return;
    std::ofstream out(path_, std::ios::app);
    out << origin << "\n";
}

}  // namespace kp::replay
