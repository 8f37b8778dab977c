// Feeds arbitrary bytes to the image library reader: it must either return
// pictures or throw ImageLibraryError, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "engine/ImageLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kp::ReadImageLibrary(data, size, "fuzz.dxg");
    } catch (const kp::ImageLibraryError&) {
    }
    return 0;
}
