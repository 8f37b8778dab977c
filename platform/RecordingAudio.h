#pragma once
// Audio that plays nothing and remembers what it was asked to do: the
// fallback when no sound device or wave library is at hand.
#include <set>
#include <utility>

#include "platform/Audio.h"

namespace kp {

class RecordingAudio : public Audio {
public:
    bool LoadWaves(const std::string&, std::string&) override { return true; }
    bool HasWave(const std::string&) const override { return true; }
    void PlayWave(const std::string& name) override { started_.push_back(name); }
    void StopWave(const std::string&) override {}
    void StopAllWaves() override {}
    int SongLoadFromFile(const std::string& path) override {
        song_ = path;
        return ++lastHandle_;
    }
    void SongPlay(int) override {}
    int SongGetOrder(int) override { return 0; }
    void SongFree(int) override { song_.clear(); }
    std::vector<std::string> TakeStartedWaves() override { return std::exchange(started_, {}); }
    std::string LoadedSongPath() const override { return song_; }

private:
    std::vector<std::string> started_;
    std::string song_;
    int lastHandle_ = 0;
};

}  // namespace kp
