// The replay reader on hostile bytes: any file either decodes or is refused
// with ReplayError; a decoded stream is walked call by call and read by read
// the way a player would, with every fault a ReplayError too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "replay/ReplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kp::replay;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The raw bytes both as a whole file and as a bare input stream.
    for (int pass = 0; pass < 2; ++pass) {
        std::string stream;
        if (pass == 0) {
            try {
                stream = Decode(bytes).stream;
            } catch (const ReplayError&) {
                continue;
            }
        } else {
            stream = std::string(bytes);
        }
        StreamReader r(stream);
        try {
            for (int step = 0; step < 100000 && !r.AtEnd(); ++step) {
                const Call c = r.NextCall();
                // The reads a tick makes, in a plausible mix.
                const int reads = c.kind == Call::Tick ? 3 : c.value % 3;
                for (int i = 0; i < reads; ++i) r.Read(static_cast<ReadKind>((step + i) % kReadKinds));
            }
        } catch (const ReplayError&) {
        }
    }
    return 0;
}
