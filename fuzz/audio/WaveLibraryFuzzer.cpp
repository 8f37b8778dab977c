// Feeds arbitrary bytes to the wave library reader. It must never crash or
// read out of bounds, must explain every refusal, and whatever it accepts
// must write back byte for byte: nothing in the file goes unchecked.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/WaveLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kp::audio::WaveLibrary lib;
    std::string error;
    if (!kp::audio::DecodeWaveLibrary(data, size, "fuzz.dxw", lib, error)) {
        if (error.rfind("fuzz.dxw: ", 0) != 0) __builtin_trap();
        return 0;
    }
    std::vector<std::uint8_t> again;
    if (!kp::audio::EncodeWaveLibrary(lib, again, error)) __builtin_trap();
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
    return 0;
}
