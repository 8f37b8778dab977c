#pragma once
// Sound without a device, for tests and the simulator. It mixes exactly as
// the real backend does, but only when told that time has passed
// (AdvanceMs), at a low rate, so runs are cheap and repeatable. It records
// which waves were started and which song is loaded.
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/audio/Mixer.h"

namespace kp {

class HeadlessAudio : public Audio {
public:
    // Mixing rate used for virtual time: low, since nobody listens.
    static constexpr int kRate = 8000;

    HeadlessAudio();
    ~HeadlessAudio() override;

    bool LoadWaves(const std::string& path, std::string& error) override;
    bool HasWave(const std::string& name) const override;
    void PlayWave(const std::string& name) override;
    void StopWave(const std::string& name) override;
    void StopAllWaves() override;

    int SongLoadFromFile(const std::string& path) override;
    void SongPlay(int handle) override;
    int SongGetOrder(int handle) override;
    void SongFree(int handle) override;

    void AdvanceMs(int ms) override;
    std::vector<std::string> TakeStartedWaves() override;
    std::string LoadedSongPath() const override;

    // The mixer itself, for tests that look at copies and levels.
    const audio::Mixer& Mix() const { return mixer_; }

private:
    audio::Mixer mixer_;
    audio::UnknownWaveReporter unknown_;
    std::vector<std::string> started_;
    std::string songPath_;
    int songHandle_ = 0;
    std::vector<float> scratch_;
};

}  // namespace kp
