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
    std::string scoreHost;           // --score-host [http[s]://]HOST[:PORT]; empty keeps the built-in one
    std::string scoreCaFile;         // --score-ca FILE: the only CAs trusted for an https:// score host
    std::string replayFile;          // --replay FILE, or a FILE.kpreplay given alone: watch it
    std::string error;               // what was wrong, when action is Error
};

// Parses the arguments after the program name. `--opt VALUE` and
// `--opt=VALUE` are both accepted; the first mistake wins.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether `path` can be read and holds a PEM certificate, checked at start
// so a mistyped --score-ca is told then, not as a refused certificate when
// a score is sent. False with a reason otherwise.
bool ReadableCaFile(const std::string& path, std::string& why);

// The --help text and the --version line.
std::string UsageText();
std::string VersionText();

// The exit status for a bad command line.
inline constexpr int kUsageExitStatus = 2;

}  // namespace kp
