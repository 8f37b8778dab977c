#pragma once
// The headless driver: runs the real game on the headless platform from a
// script of commands, for tests and for anyone checking a behaviour.
#include <nlohmann/json.hpp>

#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>

#include "app/MainForm.h"
#include "app/Runner.h"
#include "platform/HeadlessPlatform.h"
#include "tools/sim/Pilot.h"

namespace kp {

namespace replay {
class OnlineLayer;
class Recorder;
class ReplayPlatform;
}  // namespace replay

class SimError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Sim {
public:
    Sim(std::string dataDir, std::ostream& out);
    ~Sim();

    // Runs one script line; throws SimError for an unknown command or a bad
    // argument. Returns false after `quit`.
    bool Execute(const std::string& line);
    // Runs a whole script; returns the process exit status (2 on a bad line).
    int RunScript(std::istream& script, std::ostream& errors);

    nlohmann::ordered_json Dump();
    TMainForm& Form();
    HeadlessPlatform& Host() { return *platform_; }
    void EnsureStarted();
    // Plays a replay file into the game (the `replay` command).
    void PlayReplay(const std::string& path, std::optional<uint32_t> ticks);
    // Where the last game's replay was kept, or empty.
    const std::string& LastReplay() const { return lastReplay_; }

private:
    void RunTicks(int count, int elapsed);

    std::string dataDir_;
    std::ostream& out_;
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<replay::OnlineLayer> online_;
    std::unique_ptr<replay::ReplayPlatform> layer_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<Runner> runner_;
    bool started_ = false;
    bool pilot_ = false;
    uint64_t seed_ = 1;
    int waitCarryMs_ = 0;
    Pilot pilotBrain_;
    std::unique_ptr<replay::Recorder> recorder_;
    std::string lastReplay_;
};

}  // namespace kp
