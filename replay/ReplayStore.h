#pragma once
// Where a player's replays live: a Replays folder beside Config.cfg holding
// the last game and the ten best by score, each named by its date and score
// ("kelpmoor-raid_2026-12-13_08-12-05_score-1234.kpreplay"). Saving never
// throws: a full disk or a folder that cannot be written costs the replay and
// says so, nothing else.
#include <string>
#include <vector>

#include "replay/ReplayFile.h"

namespace kp::replay {

inline constexpr const char* kReplayFolder = "Replays";
inline constexpr int kBestKept = 10;

struct StoredReplay {
    std::string path;
    std::string stamp;  // the date part of the name, sortable
    int32_t score = 0;
};

class ReplayStore {
public:
    // `folder`: the Replays folder (made when first needed).
    explicit ReplayStore(std::string folder = kReplayFolder) : folder_(std::move(folder)) {}

    // Writes the replay and drops those neither last nor among the best.
    // Returns the path written, or empty with `error` set. `encoded`, when
    // given, receives the file's bytes, even when they could not be written.
    std::string Save(const ReplayFile& replay, std::string& error, std::string* encoded = nullptr);
    // The replays in the folder with names of ours, newest first.
    std::vector<StoredReplay> List() const;
    const std::string& Folder() const { return folder_; }

    static std::string FileName(const ReplayFile& replay, int sequence);

private:
    void Prune(const std::string& keep);
    std::string folder_;
};

}  // namespace kp::replay
