#pragma once
// Runs sim scripts in-process against the built game data, so behaviour
// tests read as tables of scripts and expected dump values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/Sim.h"

namespace kp::test {

inline std::string DataDir() { return KP_TEST_DATA_DIR; }

// A fresh empty current directory for as long as it lives. The game reads
// and writes Config.cfg in the current directory, so without this one test's
// saved settings would be the next test's start-up state.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelpmoor-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path previous_, path_;
};

class SimRun {
public:
    SimRun() : sim_(DataDir(), out_) {}
    // The directory the run reads and writes Config.cfg in.
    const std::filesystem::path& Directory() const { return scratch_.Path(); }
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
    ScratchDirectory scratch_;  // first: the game must never see another run's files
    std::ostringstream out_;
    Sim sim_;
};

}  // namespace kp::test
