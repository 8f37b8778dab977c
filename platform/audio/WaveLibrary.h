#pragma once
// The wave library: every sound effect of the game in one file
// (Data/Sound.dxw), looked up by name. The layout is described in
// docs/sound-library.md. This file depends on the standard library only, so
// the asset builder and the fuzzer can use it without SDL or libopenmpt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kp::audio {

struct Wave {
    std::string name;
    std::vector<std::int16_t> samples;  // mono PCM at the library's rate
    std::uint16_t copyLimit = 0;        // most copies playing at once; 0 = no limit
    bool looping = false;
};

struct WaveLibrary {
    std::uint32_t sampleRate = 44100;
    std::vector<Wave> waves;

    // Index of the named wave, or -1.
    int IndexOf(std::string_view name) const;
};

namespace wavefile {
inline constexpr char kMagic[8] = {'K', 'P', 'W', 'A', 'V', 'L', 'I', 'B'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kEntrySize = 48;
inline constexpr std::size_t kNameSize = 32;  // NUL-padded, so names have at most 31 bytes
inline constexpr std::uint32_t kMaxWaves = 1024;
inline constexpr std::uint32_t kMinRate = 8000;
inline constexpr std::uint32_t kMaxRate = 192000;
inline constexpr std::uint32_t kMaxSecondsPerWave = 60;
inline constexpr std::uint16_t kMaxCopyLimit = 64;
inline constexpr std::uint16_t kFlagLooping = 1;
}  // namespace wavefile

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// Serialises a library. Returns false and explains in `error` when the
// library cannot be represented (bad names, limits, sizes).
bool EncodeWaveLibrary(const WaveLibrary& library, std::vector<std::uint8_t>& out, std::string& error);
bool WriteWaveLibrary(const WaveLibrary& library, const std::string& path, std::string& error);

// Parses and checks a library held in memory. `source` names the file in
// error messages. Never trusts a single byte of the input.
bool DecodeWaveLibrary(const std::uint8_t* data, std::size_t size, const std::string& source,
                       WaveLibrary& out, std::string& error);
bool ReadWaveLibrary(const std::string& path, WaveLibrary& out, std::string& error);

}  // namespace kp::audio
