// kelpmoor-sim [--data DIR] [--refresh-rate HZ] [SCRIPT]: runs the game
// headless from a script. With a refresh rate (or KP_REFRESH_RATE in the
// environment) only the ticks a display of that rate would show are drawn,
// as in the real game; by default every tick is.
// kelpmoor-sim [--data DIR] --verify FILE: re-runs a replay and says whether
// it ends as recorded.
#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "replay/Verify.h"
#include "tools/sim/Sim.h"

int main(int argc, char** argv) {
    std::string dataDir;
    std::string scriptPath;
    std::string verifyPath;
    const char* fromEnvironment = std::getenv("KP_REFRESH_RATE");
    std::string refresh = fromEnvironment ? fromEnvironment : "";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (a == "--verify" && i + 1 < argc) {
            verifyPath = argv[++i];
        } else if (a == "--refresh-rate" && i + 1 < argc) {
            refresh = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::cout << "usage: kelpmoor-sim [--data DIR] [--refresh-rate HZ] [SCRIPT]\n"
                         "       kelpmoor-sim [--data DIR] --verify REPLAY\n";
            return 0;
        } else if (scriptPath.empty()) {
            scriptPath = a;
        } else {
            std::cerr << "kelpmoor-sim: unexpected argument " << a << "\n";
            return 2;
        }
    }
    if (dataDir.empty()) {
        char* base = SDL_GetBasePath();
        dataDir = base ? base : ".";
        SDL_free(base);
        if (dataDir.size() > 1 && dataDir.back() == '/') dataDir.pop_back();
    }
    if (!verifyPath.empty()) {
        if (!scriptPath.empty()) {
            std::cerr << "kelpmoor-sim: --verify takes no script\n";
            return 2;
        }
        // Status 0 only for a replay that ends exactly as recorded; 1 when it
        // runs but ends otherwise; 2 when it cannot be read or run here.
        kp::replay::VerifyOptions options;
        options.dataDir = dataDir;
        const kp::replay::Verdict v = kp::replay::VerifyFile(verifyPath, options);
        std::cout << kp::replay::VerdictJson(v) << std::endl;
        using R = kp::replay::Verdict::Refusal;
        if (v.match) return 0;
        if (v.refusal == R::Desync || v.refusal == R::Score) return 1;
        std::cerr << "kelpmoor-sim: " << verifyPath << ": " << v.reason << "\n";
        return 2;
    }
    int hz = 0;
    if (!refresh.empty()) {
        char* end = nullptr;
        const long value = std::strtol(refresh.c_str(), &end, 10);
        if (*end != '\0' || value < 0 || value > 1000) {
            std::cerr << "kelpmoor-sim: bad refresh rate " << refresh << "\n";
            return 2;
        }
        hz = static_cast<int>(value);
    }
    try {
        kp::Sim sim(dataDir, std::cout);
        sim.Host().SetRefreshRate(hz);
        if (scriptPath.empty()) return sim.RunScript(std::cin, std::cerr);
        std::ifstream script(scriptPath);
        if (!script) {
            std::cerr << "kelpmoor-sim: cannot read " << scriptPath << "\n";
            return 2;
        }
        return sim.RunScript(script, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "kelpmoor-sim: " << e.what() << "\n";
        return 1;
    }
}
