#include "app/CommandLine.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace kp {

namespace {

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool ValidPort(std::string_view text) {
    int port = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, port);
    return !text.empty() && ec == std::errc() && p == end && port >= 1 && port <= 65535;
}

}  // namespace

bool ValidScoreHost(const std::string& host, std::string& why) {
    if (host.empty()) {
        why = "is empty";
        return false;
    }
    // Whatever is given ends up inside a URL: nothing that could change its path or query.
    for (char c : host) {
        if (Blank(c) || static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '?' || c == '#' || c == '@' ||
            c == '\\') {
            why = "may hold only a host name and a port";
            return false;
        }
    }
    std::string_view name = host;
    std::string_view port;
    if (name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string_view::npos || close == 1) {
            why = "has an unclosed or empty [address]";
            return false;
        }
        std::string_view rest = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                why = "has something after the [address] that is not :PORT";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                why = "ends with ':' but no port";
                return false;
            }
        }
    } else {
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos) {
            if (name.find(':', colon + 1) != std::string_view::npos) {
                why = "has more than one ':' (put an IPv6 address in brackets)";
                return false;
            }
            port = name.substr(colon + 1);
            name = name.substr(0, colon);
            if (port.empty()) {
                why = "ends with ':' but no port";
                return false;
            }
        }
        if (name.empty()) {
            why = "has no host name before the port";
            return false;
        }
        if (name.find_first_of("[]") != std::string_view::npos) {
            why = "has a stray bracket";
            return false;
        }
    }
    if (!port.empty() && !ValidPort(port)) {
        why = "has a port that is not a number from 1 to 65535";
        return false;
    }
    return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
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
        if (name.rfind("--", 0) == 0) {
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.erase(eq);
            }
        }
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
            if (result.fullScreen && *result.fullScreen != want)
                return fail("--windowed and --fullscreen cannot both be given");
            result.fullScreen = want;
        } else if (name == "--user-dir") {
            if (!noValue()) return fail("option " + name + " takes no value");
            result.perUserDir = true;
        } else if (name == "--data") {
            if (!value(result.dataDir)) return fail("option --data needs a folder");
            if (result.dataDir.empty()) return fail("option --data needs a folder, not an empty name");
        } else if (name == "--score-host") {
            if (!value(result.scoreHost)) return fail("option --score-host needs HOST or HOST:PORT");
            std::string why;
            if (!ValidScoreHost(result.scoreHost, why))
                return fail("option --score-host: \"" + result.scoreHost + "\" " + why);
        } else if (name == "--replay") {
            std::string file;
            if (!value(file) || file.empty()) return fail("option --replay needs a replay file");
            if (!result.replayFile.empty()) return fail("only one replay can be watched at a time");
            result.replayFile = file;
        } else if (name.rfind("-", 0) == 0 && name.size() > 1) {
            return fail("unknown option " + name);
        } else if (name.size() > 9 && name.ends_with(".kpreplay")) {
            // How a file manager hands over a replay it opens with the game.
            if (!result.replayFile.empty()) return fail("only one replay can be watched at a time");
            result.replayFile = name;
        } else {
            return fail("unexpected argument \"" + args[i] + "\" (the game takes options and a .kpreplay file)");
        }
    }
    // Asking for help or the version never starts the game, whatever else is given.
    if (help) result.action = CommandLine::Action::Help;
    else if (version) result.action = CommandLine::Action::Version;
    return result;
}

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
           "                         use this online high-score service for this start\n"
           "  --replay FILE          watch a recorded game (FILE.kpreplay given alone\n"
           "                         does the same): Space pauses, Right held fast-\n"
           "                         forwards, Escape leaves\n"
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "Exit status: 0 when the game ends normally, 1 on a fatal error,\n"
           "2 for a bad command line.\n";
}

std::string VersionText() { return std::string("kelpmoor-raid ") + KP_VERSION + "\n"; }

}  // namespace kp
