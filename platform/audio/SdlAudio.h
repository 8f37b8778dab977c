#pragma once
// Sound through an SDL2 audio device. A machine without sound (no device,
// SDL_AUDIODRIVER=dummy, or a device that will not open) gives a silent
// game: every call still works, nothing is heard.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Audio.h"
#include "platform/audio/Mixer.h"

namespace kp {

class SdlAudio : public Audio {
public:
    // A page may make sound only after the visitor's first click or key:
    // there the device is opened on request (OpenDevice), and until then
    // the game plays silently, every call still working.
    enum class Start { Now, OnRequest };
    explicit SdlAudio(Start start = Start::Now);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool LoadWaves(const std::string& path, std::string& error) override;
    bool HasWave(const std::string& name) const override;
    void PlayWave(const std::string& name) override;
    void StopWave(const std::string& name) override;
    void StopAllWaves() override;

    int SongLoadFromFile(const std::string& path) override;
    void SongPlay(int handle) override;
    int SongGetOrder(int handle) override;
    void SongFree(int handle) override;
    std::string LoadedSongPath() const override;

    void OpenDevice();
    // True when a device is open and the mixer is being heard.
    bool HasDevice() const { return device_ != 0; }
    // Silences the device without stopping anything (a page's mute button).
    void SetMuted(bool muted) { muted_ = muted; }

private:
    static void Callback(void* self, unsigned char* stream, int bytes);
    // Opens the device; returns the rate it runs at.
    int Open(int allowedChanges);

    mutable std::mutex mutex_;  // guards mixer_ and song paths against the device thread
    std::unique_ptr<audio::Mixer> mixer_;
    audio::UnknownWaveReporter unknown_;
    std::string songPath_;
    int songHandle_ = 0;
    unsigned device_ = 0;
    std::size_t bufferFrames_ = 0;
    std::uint64_t lastCallback_ = 0;  // performance counter when the device last pulled
    bool ownsSubsystem_ = false;
    std::atomic<bool> muted_{false};
};

}  // namespace kp
