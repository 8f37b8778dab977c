/*
 * Decides whether this build can replay a file: version and rules first, then a fingerprint of
 * three game data files, then the altered flag, stopping at the first difference with a message in
 * why. Fingerprints are computed once per data directory and cached under a mutex.
 */
#include "replay/Playable.h"

#include <fstream>
#include <map>
#include <mutex>

namespace kp::replay {

namespace {

uint64_t HashFile(const std::string& path, uint64_t h) {
    // Only the base name is hashed; with no slash, npos + 1 is 0 and the whole path is used. The
    // same files in another directory fingerprint alike.
    h = Fnv1a(path.substr(path.find_last_of('/') + 1), h);
    std::ifstream in(path, std::ios::binary);
    std::string chunk(1 << 16, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        h = Fnv1a(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())), h);
    }
    return h;
}

}  // namespace

uint64_t DataFingerprint(const std::string& dataDir) {
    static std::mutex lock;
    static std::map<std::string, uint64_t> known;
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = known.find(dataDir); it != known.end()) return it->second;
    const std::string base = dataDir.empty() ? std::string() : dataDir + "/";
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char* file : {"Data/GraphicsMenu.dxg", "Data/GraphicsMain.dxg", "Data/Sound.dxw"})
        h = HashFile(base + file, h);
    known[dataDir] = h;
    return h;
}

Refusal Unplayable(const ReplayFile& f, const std::string& dataDir, std::string& why) {
    // Checked first, so a replay from another version is refused without hashing any data.
    if (f.gameVersion != KP_VERSION || f.rulesVersion != kRulesVersion) {
        why = "the replay was made by version " + f.gameVersion + " (rules " + std::to_string(f.rulesVersion) +
              "); this is version " KP_VERSION " (rules " + std::to_string(kRulesVersion) + ")";
        return Refusal::Version;
    }
    if (f.dataFingerprint != DataFingerprint(dataDir)) {
        why = "the replay was made with other game data (pictures or sounds)";
        return Refusal::Data;
    }
    if (f.Altered()) {
        why = "the replay's game was changed by test commands (set, spawn) and proves nothing";
        return Refusal::Altered;
    }
    return Refusal::None;
}

}  // namespace kp::replay
