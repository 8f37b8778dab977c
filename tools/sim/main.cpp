// kelpmoor-sim [--data DIR] [SCRIPT]: runs the game headless from a script.
#include <SDL.h>

#include <fstream>
#include <iostream>
#include <string>

#include "tools/sim/Sim.h"

int main(int argc, char** argv) {
    std::string dataDir;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::cout << "usage: kelpmoor-sim [--data DIR] [SCRIPT]\n";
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
    try {
        kp::Sim sim(dataDir, std::cout);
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
