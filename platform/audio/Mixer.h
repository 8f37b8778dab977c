#pragma once
// The heart of the game's sound: sound-effect copies and one tracker song
// mixed into a single stereo stream. It knows nothing about devices or
// threads; whoever owns it feeds it requests and pulls samples (the SDL
// callback under a lock, or the headless backend as virtual time passes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/WaveLibrary.h"

namespace kp::audio {

// One sounding copy of a wave, as the tests and tools see it.
struct CopyState {
    std::size_t position = 0;  // frames of the wave already played
    bool fading = false;       // stopped (or about to be), fading out to avoid a click
    bool looping = false;
};

class Mixer {
public:
    static constexpr int kMaxVoices = 48;
    // A stopped copy fades out over this long instead of being cut.
    static constexpr double kStopFadeSeconds = 0.0025;

    enum class PlayResult { Started, Restarted, Unknown };

    // `lightweightMusic` trades music quality for speed (headless timing).
    explicit Mixer(int outputRate, bool lightweightMusic = false);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int OutputRate() const { return rate_; }

    // Replaces the wave library; copies of the old one stop at once.
    void SetLibrary(std::shared_ptr<const WaveLibrary> library);
    bool HasWave(std::string_view name) const;

    // `delayFrames` schedules the start that many frames into the next
    // Render call, so requests made between two device callbacks keep
    // their spacing (the engine restarted every 10 ms stays a steady tone).
    PlayResult Play(std::string_view name, std::size_t delayFrames = 0);
    void Stop(std::string_view name);
    void StopAll();
    // Copies of the wave in the order they started, fading ones included.
    std::vector<CopyState> Copies(std::string_view name) const;
    int SoundingVoices() const;

    // Music. Handles are positive; 0 is never a song.
    int AddSong(std::unique_ptr<openmpt::module> song);
    bool PlaySong(int handle);
    int SongOrder(int handle) const;
    void FreeSong(int handle);
    int PlayingSong() const { return playing_; }

    void SetWaveGain(float gain) { waveGain_ = gain; }
    void SetMusicGain(float gain) { musicGain_ = gain; }

    // Interleaved stereo output.
    void Render(float* out, std::size_t frames);
    void Render(std::int16_t* out, std::size_t frames);

private:
    struct Voice {
        bool active = false;
        bool looping = false;
        bool heard = false;  // has produced at least one frame
        int wave = -1;
        std::uint64_t position = 0;  // 32.32 fixed point, in wave samples
        std::uint64_t serial = 0;    // start order
        int fadeLeft = -1;           // frames of fade remaining; -1 when not stopping
        int fadeInLeft = 0;          // frames of fade-in remaining (a restart's crossfade)
        std::size_t startIn = 0;     // frames of silence before it starts
        std::ptrdiff_t stopIn = -1;  // frames until its fade begins; -1 when not scheduled

        bool Live() const { return active && fadeLeft < 0 && stopIn < 0; }
    };

    static constexpr std::size_t kChunk = 512;

    void StartVoice(int wave, bool looping, std::size_t delay, bool crossfade);
    // Returns true when the voice will fade (it has sounded, or will have).
    bool StopVoice(Voice& v, std::size_t delay = 0);
    void RenderChunk(float* out, std::size_t frames);
    void MixVoice(Voice& v, float* mono, std::size_t frames);

    int rate_;
    bool lightweightMusic_;
    std::shared_ptr<const WaveLibrary> library_;
    std::uint64_t step_ = 0;  // wave samples per output frame, 32.32
    int fadeFrames_;
    std::array<Voice, kMaxVoices> voices_{};
    std::uint64_t nextSerial_ = 1;
    float waveGain_ = 0.6f;
    float musicGain_ = 0.9f;

    std::map<int, std::unique_ptr<openmpt::module>> songs_;
    int nextSong_ = 1;
    int playing_ = 0;

    std::array<float, kChunk> mono_{};
    std::array<float, kChunk * 2> music_{};
};

// Reads a tracker module from disk. Returns null and explains in `error`
// when the file is missing or not a module libopenmpt can play.
std::unique_ptr<openmpt::module> LoadSongFile(const std::string& path, std::string& error);

// Remembers which unknown wave names were already reported, so a wave
// requested a hundred times a second is complained about only once.
class UnknownWaveReporter {
public:
    void Report(const std::string& name);

private:
    std::set<std::string> reported_;
};

}  // namespace kp::audio
