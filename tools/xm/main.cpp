// kelpmoor-xm: composes one of the game's songs from its text score in
// assets/music/ and writes it as an XM module.
//
//   kelpmoor-xm SCORE OUT.xm [--quiet]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/xm/SongScript.h"
#include "tools/xm/XmWriter.h"

int main(int argc, char** argv) {
    std::string score, outPath;
    bool quiet = false;
    // Two positional arguments in any order with --quiet; a third positional clears score, which
    // forces the usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quiet") quiet = true;
        else if (score.empty()) score = a;
        else if (outPath.empty()) outPath = a;
        else score.clear();
    }
    if (score.empty() || outPath.empty()) {
        std::cerr << "usage: kelpmoor-xm SCORE OUT.xm [--quiet]\n";
        // Exit code 2 is for usage; read, parse, write and rename failures return 1.
        return 2;
    }
    std::ifstream in(score);
    if (!in) {
        std::cerr << score << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        const kp::xm::Module module = kp::xm::ParseSong(text.str(), score);
        const std::vector<std::uint8_t> bytes = kp::xm::WriteXm(module);
        // Writing to a side file and renaming it means a failed write returns before OUT is
        // touched.
        const std::string temp = outPath + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::cerr << outPath << ": cannot be written\n";
                return 1;
            }
        }
        if (std::rename(temp.c_str(), outPath.c_str()) != 0) {
            std::cerr << outPath << ": cannot be replaced\n";
            return 1;
        }
        if (!quiet) {
            double seconds = 0;
            // Each row lasts speed ticks of 2.5 / bpm seconds: 64 rows at speed 6 and 125 BPM is
            // 7.68 s.
            for (std::uint8_t o : module.orders) seconds += module.patterns[o].rows * module.speed * 2.5 / module.bpm;
            std::printf("%s: \"%s\", %zu orders, %zu patterns, %zu instruments, %d channels, %u BPM, %.1f s, %zu bytes\n",
                        outPath.c_str(), module.name.c_str(), module.orders.size(), module.patterns.size(),
                        module.instruments.size(), module.channels, module.bpm, seconds, bytes.size());
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
