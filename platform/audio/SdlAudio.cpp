#include "platform/audio/SdlAudio.h"

#include <cstring>

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <libopenmpt/libopenmpt.hpp>

namespace kp {

namespace {
constexpr int kWantedRate = 44100;
// About 11.6 ms at 44.1 kHz: close to the game's 10 ms tick, so engine
// restarts are heard nearly as often as they are asked for.
constexpr Uint16 kBufferFrames = 512;
}  // namespace

SdlAudio::SdlAudio(Start start) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::cerr << "sound: no audio (" << SDL_GetError() << "), the game stays silent\n";
        } else {
            ownsSubsystem_ = true;
        }
    }
    if (start == Start::OnRequest) {
        // The device comes later, at a rate it may not share: SDL converts
        // from the mixer's.
        mixer_ = std::make_unique<audio::Mixer>(kWantedRate);
        return;
    }
    const int rate = Open(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    mixer_ = std::make_unique<audio::Mixer>(rate);
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

int SdlAudio::Open(int allowedChanges) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return kWantedRate;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kWantedRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &SdlAudio::Callback;
    want.userdata = this;
    // Any rate the device prefers is fine where allowed (the mixer
    // resamples); the sample format and channel count SDL converts for us.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowedChanges);
    if (device == 0) {
        std::cerr << "sound: cannot open an audio device (" << SDL_GetError() << "), the game stays silent\n";
        return kWantedRate;
    }
    bufferFrames_ = have.samples;
    device_ = device;
    return have.freq;
}

void SdlAudio::OpenDevice() {
    if (device_ != 0 || !mixer_) return;
    Open(0);
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Callback(void* self, unsigned char* stream, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    std::lock_guard lock(audio->mutex_);
    audio->lastCallback_ = SDL_GetPerformanceCounter();
    audio->mixer_->Render(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
    // Muted, the mix still runs, so the music goes on where it would be.
    if (audio->muted_) std::memset(stream, 0, static_cast<std::size_t>(bytes));
}

bool SdlAudio::LoadWaves(const std::string& path, std::string& error) {
    // Parse outside the lock: the device thread must never wait on disk.
    auto library = std::make_shared<audio::WaveLibrary>();
    if (!audio::ReadWaveLibrary(path, *library, error)) return false;
    std::lock_guard lock(mutex_);
    mixer_->SetLibrary(std::move(library));
    return true;
}

bool SdlAudio::HasWave(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return mixer_->HasWave(name);
}

void SdlAudio::PlayWave(const std::string& name) {
    audio::Mixer::PlayResult result;
    {
        std::lock_guard lock(mutex_);
        // Start the wave as far into the next buffer as the request came
        // after the last one was pulled: every request then waits exactly
        // one buffer, and sounds asked for 10 ms apart start 10 ms apart.
        std::size_t delay = 0;
        if (lastCallback_ != 0 && bufferFrames_ > 0) {
            const double since = static_cast<double>(SDL_GetPerformanceCounter() - lastCallback_) /
                                 static_cast<double>(SDL_GetPerformanceFrequency());
            delay = std::min(static_cast<std::size_t>(since * mixer_->OutputRate()), bufferFrames_ - 1);
        }
        result = mixer_->Play(name, delay);
    }
    if (result == audio::Mixer::PlayResult::Unknown) unknown_.Report(name);
}

void SdlAudio::StopWave(const std::string& name) {
    std::lock_guard lock(mutex_);
    mixer_->Stop(name);
}

void SdlAudio::StopAllWaves() {
    std::lock_guard lock(mutex_);
    mixer_->StopAll();
}

int SdlAudio::SongLoadFromFile(const std::string& path) {
    std::string error;
    auto song = audio::LoadSongFile(path, error);
    if (!song) {
        std::cerr << "music: " << error << '\n';
        return 0;
    }
    std::lock_guard lock(mutex_);
    songHandle_ = mixer_->AddSong(std::move(song));
    songPath_ = path;
    return songHandle_;
}

void SdlAudio::SongPlay(int handle) {
    std::lock_guard lock(mutex_);
    mixer_->PlaySong(handle);
}

int SdlAudio::SongGetOrder(int handle) {
    std::lock_guard lock(mutex_);
    return mixer_->SongOrder(handle);
}

void SdlAudio::SongFree(int handle) {
    std::lock_guard lock(mutex_);
    mixer_->FreeSong(handle);
    if (handle == songHandle_) {
        songHandle_ = 0;
        songPath_.clear();
    }
}

std::string SdlAudio::LoadedSongPath() const {
    std::lock_guard lock(mutex_);
    return songPath_;
}

}  // namespace kp
