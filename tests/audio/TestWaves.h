/*
 * Builds sine samples, waves and shared libraries in memory, so tests need no files. MakeWave
 * fixes every wave at 441 Hz and half amplitude for 44100 Hz, which is 100 frames per cycle.
 */
#pragma once
// Small hand-made wave libraries for the audio tests.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/WaveLibrary.h"

namespace kp::audio::test {

inline std::vector<std::int16_t> Sine(std::size_t frames, double freq, double rate, double level) {
    std::vector<std::int16_t> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(level * 32767.0 * std::sin(6.283185307179586 * freq * static_cast<double>(i) / rate)));
    return s;
}

inline Wave MakeWave(const std::string& name, std::size_t frames, std::uint16_t limit, bool looping = false) {
    return Wave{name, Sine(frames, 441.0, 44100.0, 0.5), limit, looping};
}

// The rate defaults to 44100, matching the samples that MakeWave generates.
inline std::shared_ptr<WaveLibrary> Library(std::vector<Wave> waves, std::uint32_t rate = 44100) {
    auto lib = std::make_shared<WaveLibrary>();
    lib->sampleRate = rate;
    lib->waves = std::move(waves);
    return lib;
}

}  // namespace kp::audio::test
