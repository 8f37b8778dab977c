#pragma once
// The options of the kelpmoor-raid executable: one parser, no side effects,
// so a table test can check every option and every mistake.
#include <optional>
#include <string>
#include <vector>

namespace kp {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string dataDir;             // --data: the folder holding Data/ and Music/
    std::optional<bool> fullScreen;  // --fullscreen / --windowed, for this start only
    bool perUserDir = false;         // --user-dir: run in $XDG_DATA_HOME/kelpmoor-raid
    std::string scoreHost;           // --score-host HOST[:PORT]; empty keeps the built-in one
    std::string replayFile;          // --replay FILE, or a FILE.kpreplay given alone: watch it
    std::string error;               // what was wrong, when action is Error
};

// Parses the arguments after the program name. `--opt VALUE` and
// `--opt=VALUE` are both accepted; the first mistake wins.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A score host is a host name or address, optionally with :PORT (1-65535);
// an IPv6 address goes in brackets. False with a reason otherwise.
bool ValidScoreHost(const std::string& host, std::string& why);

// The --help text and the --version line.
std::string UsageText();
std::string VersionText();

// The exit status for a bad command line.
inline constexpr int kUsageExitStatus = 2;

}  // namespace kp
