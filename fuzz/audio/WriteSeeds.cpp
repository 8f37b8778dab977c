// Writes a few small, valid wave libraries as the fuzzer's starting points,
// so it begins from files that get past the checksum.
#include <cmath>
#include <iostream>
#include <string>

#include "platform/audio/WaveLibrary.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kp-wave-fuzz-seeds DIR\n";
        return 2;
    }
    using kp::audio::Wave;
    using kp::audio::WaveLibrary;
    auto tone = [](std::size_t n) {
        std::vector<std::int16_t> s(n);
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(8000 * std::sin(0.3 * static_cast<double>(i)));
        return s;
    };
    const WaveLibrary seeds[] = {
        WaveLibrary{44100, {}},
        WaveLibrary{44100, {Wave{"beep", tone(16), 2, false}}},
        WaveLibrary{22050, {Wave{"boom", tone(40), 3, false}, Wave{"hum", tone(8), 0, true}, Wave{"x", tone(1), 64, false}}},
    };
    int n = 0;
    for (const WaveLibrary& lib : seeds) {
        std::string error;
        if (!kp::audio::WriteWaveLibrary(lib, std::string(argv[1]) + "/seed" + std::to_string(n++) + ".dxw", error)) {
            std::cerr << error << '\n';
            return 1;
        }
    }
    return 0;
}
