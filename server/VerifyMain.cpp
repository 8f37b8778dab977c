// kelpmoor-verify: re-runs one replay, read from standard input, with the
// game's own core and data, and prints its verdict as one line of JSON. The
// score service starts one per replay in a sandbox; it is no use alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "replay/ReplayFile.h"
#include "server/VerifyInput.h"

namespace {

int Usage() {
    std::cerr << "usage: kelpmoor-verify --data DIR [--max-ticks N] < REPLAY\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir;
    uint32_t maxTicks = kp::replay::kMaxTicks;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (a == "--max-ticks" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || v == 0 || v > kp::replay::kMaxTicks) return Usage();
            maxTicks = static_cast<uint32_t>(v);
        } else {
            return Usage();
        }
    }
    if (dataDir.empty()) return Usage();
    // One byte past the cap is enough to know a file is too long.
    std::string bytes;
    char buffer[16384];
    ssize_t n;
    while (bytes.size() <= kp::replay::kMaxFileBytes && (n = read(0, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    const std::string verdict = kp::scores::VerifyInput(bytes, dataDir, maxTicks) + "\n";
    return std::fwrite(verdict.data(), 1, verdict.size(), stdout) == verdict.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
