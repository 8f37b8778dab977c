#pragma once
// Sound effects and music as the game sees them. The game asks for waves by
// name and for songs by file; how they are mixed is the backend's business.
#include <string>
#include <vector>

namespace kp {

class Audio {
public:
    virtual ~Audio() = default;

    // Loads the wave library (Data/Sound.dxw). On failure returns false and
    // says why in `error`; the previous library stays usable.
    virtual bool LoadWaves(const std::string& path, std::string& error) = 0;
    virtual bool HasWave(const std::string& name) const = 0;

    // Starts a wave from its beginning without waiting. Overlapping copies,
    // the wave's copy limit and its looping mark decide what happens to
    // copies already playing.
    virtual void PlayWave(const std::string& name) = 0;
    virtual void StopWave(const std::string& name) = 0;
    virtual void StopAllWaves() = 0;

    // Tracker music, one song at a time. Load returns 0 when the file is
    // missing or damaged; otherwise a handle that can be played.
    virtual int SongLoadFromFile(const std::string& path) = 0;
    virtual void SongPlay(int handle) = 0;
    // Current order position; falls back to 0 when the song restarts.
    virtual int SongGetOrder(int handle) = 0;
    virtual void SongFree(int handle) = 0;

    // Lets time pass for backends that have no clock of their own (headless).
    virtual void AdvanceMs(int /*ms*/) {}

    // What was started and stopped since the last call (headless records it;
    // the real backend may return nothing).
    virtual std::vector<std::string> TakeStartedWaves() { return {}; }
    // Path of the loaded song, or empty.
    virtual std::string LoadedSongPath() const { return {}; }
};

}  // namespace kp
