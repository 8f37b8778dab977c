#pragma once
// Runs sim scripts in-process against the built game data, so behaviour
// tests read as tables of scripts and expected dump values.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/Sim.h"

namespace kp::test {

inline std::string DataDir() { return KP_TEST_DATA_DIR; }

class SimRun {
public:
    SimRun() : sim_(DataDir(), out_) {}
    // Runs the lines; fails the test on a bad line. Returns the dumps made.
    std::vector<nlohmann::ordered_json> Run(const std::string& script) {
        std::istringstream in(script);
        std::string line;
        std::vector<nlohmann::ordered_json> dumps;
        while (std::getline(in, line)) {
            out_.str("");
            out_.clear();
            try {
                if (!sim_.Execute(line)) break;
            } catch (const SimError& e) {
                ADD_FAILURE() << "sim line \"" << line << "\": " << e.what();
                break;
            }
            const std::string text = out_.str();
            if (!text.empty()) dumps.push_back(nlohmann::ordered_json::parse(text));
        }
        return dumps;
    }
    // Runs the lines and returns a dump taken after them.
    nlohmann::ordered_json After(const std::string& script) {
        Run(script);
        return sim_.Dump();
    }
    Sim& sim() { return sim_; }
    TMainForm& form() { return sim_.Form(); }

private:
    std::ostringstream out_;
    Sim sim_;
};

}  // namespace kp::test
