/*
 * Implements the Audio interface on an audio::Mixer at kRate with lightweight music, with no
 * device attached. Sound advances only when AdvanceMs renders frames, and the rendered frames are
 * thrown away. Tests can still inspect voices through the mixer. Each successful wave request is
 * logged until TakeStartedWaves drains the log. The handle and path of the most recently loaded
 * song are tracked until that song is freed.
 */
#include "platform/audio/HeadlessAudio.h"

#include <libopenmpt/libopenmpt.hpp>
#include <algorithm>
#include <utility>

namespace kp {

HeadlessAudio::HeadlessAudio() : mixer_(kRate, /*lightweightMusic=*/true) {}
HeadlessAudio::~HeadlessAudio() = default;

bool HeadlessAudio::LoadWaves(const std::string& path, std::string& error) {
    // Parsing into a fresh library means a failed read leaves the mixer's current library in
    // place.
    auto library = std::make_shared<audio::WaveLibrary>();
    if (!audio::ReadWaveLibrary(path, *library, error)) return false;
    mixer_.SetLibrary(std::move(library));
    return true;
}

bool HeadlessAudio::HasWave(const std::string& name) const { return mixer_.HasWave(name); }

void HeadlessAudio::PlayWave(const std::string& name) {
    // Unknown names are reported once through the reporter and are not logged; Started and
    // Restarted requests both are.
    if (mixer_.Play(name) == audio::Mixer::PlayResult::Unknown) {
        unknown_.Report(name);
        return;
    }
    started_.push_back(name);
}

void HeadlessAudio::StopWave(const std::string& name) { mixer_.Stop(name); }
void HeadlessAudio::StopAllWaves() { mixer_.StopAll(); }

int HeadlessAudio::SongLoadFromFile(const std::string& path) {
    std::string error;
    auto song = audio::LoadSongFile(path, error);
    // The loader's error text is dropped here; callers see only the 0 handle.
    if (!song) return 0;
    songHandle_ = mixer_.AddSong(std::move(song));
    songPath_ = path;
    return songHandle_;
}

void HeadlessAudio::SongPlay(int handle) { mixer_.PlaySong(handle); }
int HeadlessAudio::SongGetOrder(int handle) { return mixer_.SongOrder(handle); }

void HeadlessAudio::SongFree(int handle) {
    mixer_.FreeSong(handle);
    // Only the most recently loaded song's path is tracked, so freeing an older handle leaves it
    // as is.
    if (handle == songHandle_) {
        songHandle_ = 0;
        songPath_.clear();
    }
}

void HeadlessAudio::AdvanceMs(int ms) {
    if (ms <= 0) return;
    // kRate is a whole number of frames per millisecond, so virtual time
    // never drifts however it is sliced.
    constexpr std::size_t kFramesPerMs = kRate / 1000;
    constexpr std::size_t kSlice = 256;
    // At 8 frames per ms, AdvanceMs(100) renders 800 frames in slices of 256, 256, 256 and 32.
    std::size_t frames = static_cast<std::size_t>(ms) * kFramesPerMs;
    // Two floats per frame, because Render writes interleaved stereo.
    scratch_.resize(kSlice * 2);
    while (frames > 0) {
        const std::size_t n = std::min(frames, kSlice);
        mixer_.Render(scratch_.data(), n);
        frames -= n;
    }
}

// Hands over the log and leaves it empty for the next batch.
std::vector<std::string> HeadlessAudio::TakeStartedWaves() { return std::exchange(started_, {}); }
std::string HeadlessAudio::LoadedSongPath() const { return songPath_; }

}  // namespace kp
