/*
 * Turns the argument list into a CommandLine in one pass and stops at the first mistake with an
 * Error result that carries only the message. Long options take their value after '=' or from the
 * next argument, and a bare argument ending in .kpreplay names the replay to watch. After the
 * loop, a --score-ca with a plain-HTTP score host is refused, and help or version replace Run.
 * ReadableCaFile checks a certificate file on its own, apart from parsing, and UsageText and
 * VersionText return fixed texts.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "scores/OnlineScores.h"

namespace kp {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    // Resets every option parsed so far, so an Error result carries nothing but the message. It
    // returns the reset value, so each branch can end the parse with return fail(...).
    auto fail = [&result](std::string message) {
        result = CommandLine{};
        result.action = CommandLine::Action::Error;
        result.error = std::move(message);
        return result;
    };
    bool help = false, version = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split at the first '=': "--data=/x" becomes name
        // "--data" with value "/x". "-h=1" stays whole and ends in the unknown-option branch.
        if (name.rfind("--", 0) == 0) {
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.erase(eq);
            }
        }
        // Uses the inline value if there is one, else consumes the next argument by advancing i,
        // so "--data --help" makes "--help" the folder. It returns false only when the option
        // comes last and has no '='.
        auto value = [&](std::string& into) {
            if (inlineValue) {
                into = *inlineValue;
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                return false;
            }
            return true;
        };
        // True only when no '=' was given; "--help=" still counts as having a value, because its
        // empty inlineValue is set.
        auto noValue = [&] { return !inlineValue; };

        if (name == "--help" || name == "-h") {
            if (!noValue()) return fail("option " + name + " takes no value");
            help = true;
        } else if (name == "--version" || name == "-V") {
            if (!noValue()) return fail("option " + name + " takes no value");
            version = true;
        } else if (name == "--windowed" || name == "--fullscreen") {
            if (!noValue()) return fail("option " + name + " takes no value");
            const bool want = name == "--fullscreen";
            // Giving the same mode twice is accepted; only a contradicting pair fails.
            if (result.fullScreen && *result.fullScreen != want)
                return fail("--windowed and --fullscreen cannot both be given");
            result.fullScreen = want;
        } else if (name == "--user-dir") {
            if (!noValue()) return fail("option " + name + " takes no value");
            result.perUserDir = true;
        } else if (name == "--data") {
            if (!value(result.dataDir)) return fail("option --data needs a folder");
            // "--data=" gets through value() with an empty string and is refused here.
            if (result.dataDir.empty()) return fail("option --data needs a folder, not an empty name");
        } else if (name == "--score-host") {
            if (!value(result.scoreHost)) return fail("option --score-host needs HOST or HOST:PORT");
            std::string why;
            // Only checks that the text parses; the raw text stays in scoreHost, and why receives
            // the reason when it does not parse.
            if (!ParseScoreHost(result.scoreHost, why))
                return fail("option --score-host: \"" + result.scoreHost + "\" " + why);
        } else if (name == "--score-ca") {
            if (!value(result.scoreCaFile) || result.scoreCaFile.empty())
                return fail("option --score-ca needs a file of PEM certificates");
        } else if (name == "--replay") {
            std::string file;
            if (!value(file) || file.empty()) return fail("option --replay needs a replay file");
            // The value is read before this check, so a second --replay with no file reports the
            // missing file rather than the duplicate.
            if (!result.replayFile.empty()) return fail("only one replay can be watched at a time");
            result.replayFile = file;
        } else if (name.rfind("-", 0) == 0 && name.size() > 1) {
            return fail("unknown option " + name);
        } else if (name.size() > 9 && name.ends_with(".kpreplay")) {
            // How a file manager hands over a replay it opens with the game.
            if (!result.replayFile.empty()) return fail("only one replay can be watched at a time");
            // The length test needs at least one character before the suffix; ".kpreplay" alone is
            // 9 characters and is rejected as unexpected.
            result.replayFile = name;
        } else {
            return fail("unexpected argument \"" + args[i] + "\" (the game takes options and a .kpreplay file)");
        }
    }
    // Skipped when help or version is asked for, since those never run the game. With no
    // --score-host, the built-in KP_SCORE_HOST is judged instead.
    if (!result.scoreCaFile.empty() && !help && !version) {
        // Plain HTTP has no certificate to check: the file would be ignored
        // and the scores sent in the clear, which is not what its giver meant.
        std::string why;
        const std::string host = result.scoreHost.empty() ? std::string(KP_SCORE_HOST) : result.scoreHost;
        const std::optional<ScoreHost> parsed = ParseScoreHost(host, why);
        // When the host cannot be parsed at all, parsed is empty and no error is raised here.
        if (parsed && parsed->scheme != "https")
            return fail("option --score-ca is for an https:// score host, and \"" + host + "\" is plain HTTP");
    }
    // Asking for help or the version never starts the game, whatever else is given.
    if (help) result.action = CommandLine::Action::Help;
    else if (version) result.action = CommandLine::Action::Version;
    return result;
}

// The exit status 2 named at the end is the value of kUsageExitStatus.
std::string UsageText() {
    return "Usage: kelpmoor-raid [OPTION]... [FILE.kpreplay]\n"
           "A side-scrolling underwater shooter.\n"
           "\n"
           "  --data DIR             read Data/ and Music/ from DIR instead of the\n"
           "                         installed or built ones\n"
           "  --windowed             start in a window this time (the settings file\n"
           "                         still decides the next start)\n"
           "  --fullscreen           start in full screen this time\n"
           "  --user-dir             keep Config.cfg in $XDG_DATA_HOME/kelpmoor-raid\n"
           "                         (~/.local/share/kelpmoor-raid), made on first\n"
           "                         start; without it, in the current folder\n"
           "  --score-host HOST[:PORT]\n"
           "                         use this online high-score service for this start;\n"
           "                         https://HOST[:PORT] reaches it over HTTPS, its\n"
           "                         certificate checked (HOST or http://HOST: HTTP)\n"
           "  --score-ca FILE        for an https:// score host, trust the certificates\n"
           "                         in FILE (PEM) instead of the system's\n"
           "  --replay FILE          watch a recorded game (FILE.kpreplay given alone\n"
           "                         does the same): Space pauses, Right held fast-\n"
           "                         forwards, Escape leaves\n"
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "Exit status: 0 when the game ends normally, 1 on a fatal error,\n"
           "2 for a bad command line.\n";
}

bool ReadableCaFile(const std::string& path, std::string& why) {
    std::error_code error;
    // A failing is_directory, such as for a missing path, is absorbed into error and counts as not
    // a folder, which leaves the open below to report it.
    if (std::filesystem::is_directory(path, error)) {
        why = "is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return false;
    }
    // Reads the whole file; the bad() check afterwards catches a read that fails midway, which the
    // open check above cannot see.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    // Only the marker text is looked for here; nothing else in the file is examined.
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        why = "holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
        return false;
    }
    return true;
}

std::string VersionText() { return std::string("kelpmoor-raid ") + KP_VERSION + "\n"; }

}  // namespace kp
