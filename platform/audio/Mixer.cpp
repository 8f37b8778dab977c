/*
 * Mixes up to kMaxVoices sound-effect voices and one playing tracker song into interleaved stereo.
 * Play and Stop only set voice state: start delays, scheduled stops, fades. MixVoice then applies
 * that state frame by frame while Render pulls chunks of at most kChunk frames. Waves are
 * resampled with 32.32 fixed-point positions and linear interpolation, so step_ must match the
 * library's rate before mixing. The sum is soft-clipped per channel. A helper validates XM files
 * before handing them to libopenmpt.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <streambuf>

namespace kp::audio {

namespace {

// 1.0 in 32.32 fixed point: one wave sample per output frame.
constexpr std::uint64_t kOne = std::uint64_t{1} << 32;

// Linear up to the knee, then bends smoothly towards full scale: several
// loud effects at once get rounder instead of wrapping or clipping hard.
inline float SoftClip(float x) {
    constexpr float kKnee = 0.8f;
    constexpr float kRoom = 1.0f - kKnee;
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    // tanh keeps the result below full scale: x = 0.9 gives 0.8 + 0.2·tanh(0.5) ≈ 0.892, and large
    // inputs approach 1.0.
    const float y = kKnee + kRoom * std::tanh((a - kKnee) / kRoom);
    return x < 0 ? -y : y;
}

// Little-endian unsigned read of 1 to 4 bytes; bytes {0x34, 0x12} give 0x1234.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// libopenmpt plays what it can of a cut-off module, but a song whose end
// is missing is a damaged install, not something to play half of. Walks
// the XM structure and says what is missing; empty when it is whole.
std::string MissingXmPart(const std::vector<std::uint8_t>& b) {
    const std::size_t size = b.size();
    if (size < 64) return "header is cut off";
    // Offsets are held in 64 bits, so adding 32-bit lengths from the file cannot wrap around.
    std::uint64_t pos = 60 + std::uint64_t{Le(b, 60, 4)};
    const std::uint32_t patterns = Le(b, 70, 2);
    const std::uint32_t instruments = Le(b, 72, 2);
    if (pos > size) return "header is cut off";
    for (std::uint32_t p = 0; p < patterns; ++p) {
        if (pos + 9 > size) return "pattern " + std::to_string(p) + " is cut off";
        const std::uint64_t headerLength = Le(b, static_cast<std::size_t>(pos), 4);
        if (headerLength < 9) return "pattern " + std::to_string(p) + " has a bad header";
        const std::uint64_t packed = Le(b, static_cast<std::size_t>(pos + 7), 2);
        // Each pattern is skipped by its header length plus its packed data size.
        pos += headerLength + packed;
        if (pos > size) return "pattern " + std::to_string(p) + " is cut off";
    }
    for (std::uint32_t i = 0; i < instruments; ++i) {
        const std::string which = "instrument " + std::to_string(i + 1);
        if (pos + 29 > size) return which + " is cut off";
        const std::uint64_t instrumentSize = Le(b, static_cast<std::size_t>(pos), 4);
        const std::uint32_t samples = Le(b, static_cast<std::size_t>(pos + 27), 2);
        if (samples == 0) {
            // An instrument without samples still advances by at least 29 bytes, so a zero size
            // cannot stall the walk.
            pos += std::max<std::uint64_t>(instrumentSize, 29);
            continue;
        }
        if (pos + 33 > size) return which + " is cut off";
        const std::uint64_t sampleHeader = Le(b, static_cast<std::size_t>(pos + 29), 4);
        if (sampleHeader < 4) return which + " has a bad sample header";
        pos += instrumentSize;
        std::uint64_t data = 0;
        for (std::uint32_t s = 0; s < samples; ++s) {
            if (pos + 4 > size) return which + " is cut off";
            // Every sample header begins with its data length; the lengths are summed and skipped
            // after all headers.
            data += Le(b, static_cast<std::size_t>(pos), 4);
            pos += sampleHeader;
        }
        pos += data;
        if (pos > size) return which + " sample data is cut off";
    }
    return {};
}

class NullBuffer : public std::streambuf {
protected:
    // Returning c rather than EOF reports each write as successful while dropping it.
    int overflow(int c) override { return c; }
};

}  // namespace

// The rate is clamped to 8000–192000. The fade lasts at least one frame, so fadeStep never divides
// by zero; at 44100 Hz it is lround(110.25) = 110 frames.
Mixer::Mixer(int outputRate, bool lightweightMusic)
    : rate_(std::clamp(outputRate, 8000, 192000)),
      lightweightMusic_(lightweightMusic),
      fadeFrames_(std::max(1, static_cast<int>(std::lround(kStopFadeSeconds * rate_)))) {}

Mixer::~Mixer() = default;

void Mixer::SetLibrary(std::shared_ptr<const WaveLibrary> library) {
    // Voices hold indices into the old library, so they are all cleared.
    for (Voice& v : voices_) v = Voice{};
    library_ = std::move(library);
    // With a 22050 Hz library at 8000 Hz output, each frame advances about 2.756 wave samples.
    step_ = library_ ? (std::uint64_t{library_->sampleRate} << 32) / static_cast<std::uint64_t>(rate_) : kOne;
}

bool Mixer::HasWave(std::string_view name) const { return library_ && library_->IndexOf(name) >= 0; }

bool Mixer::StopVoice(Voice& v, std::size_t delay) {
    // Already fading, or inactive: nothing changes, and false tells callers no crossfade is
    // needed.
    if (!v.active || v.fadeLeft >= 0) return false;
    if (!v.heard && v.startIn >= delay) {
        v.active = false;  // would not have sounded before the stop: nothing to fade
        return false;
    }
    if (delay == 0) {
        v.fadeLeft = fadeFrames_;
        v.stopIn = -1;
    } else if (v.stopIn < 0 || static_cast<std::size_t>(v.stopIn) > delay) {
        v.stopIn = static_cast<std::ptrdiff_t>(delay);
    }
    return true;
}

void Mixer::StartVoice(int wave, bool looping, std::size_t delay, bool crossfade) {
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Every voice busy: take the one closest to silence (a fading copy
        // near its end), else the oldest.
        auto rank = [](const Voice& v) { return v.fadeLeft >= 0 ? v.fadeLeft : 1 << 30; };
        slot = &*std::min_element(voices_.begin(), voices_.end(), [&](const Voice& a, const Voice& b) {
            if (rank(a) != rank(b)) return rank(a) < rank(b);
            return a.serial < b.serial;
        });
    }
    *slot = Voice{};
    slot->active = true;
    slot->looping = looping;
    slot->wave = wave;
    slot->serial = nextSerial_++;
    slot->startIn = delay;
    // Replacing a copy that is still sounding, the new one fades in while
    // the old fades out: a restart in phase (the engine) stays level.
    slot->fadeInLeft = crossfade ? fadeFrames_ : 0;
}

Mixer::PlayResult Mixer::Play(std::string_view name, std::size_t delay) {
    const int wave = library_ ? library_->IndexOf(name) : -1;
    if (wave < 0) return PlayResult::Unknown;
    const Wave& w = library_->waves[static_cast<std::size_t>(wave)];

    std::vector<Voice*> live;
    for (Voice& v : voices_)
        if (v.wave == wave && v.Live()) live.push_back(&v);
    std::sort(live.begin(), live.end(), [](const Voice* a, const Voice* b) { return a->serial < b->serial; });

    if (w.looping) {
        // A loop is never doubled: stop it, rewind, play it again.
        bool fading = false;
        for (Voice* v : live) fading = StopVoice(*v, delay) || fading;
        StartVoice(wave, true, delay, fading);
        // Any live copy that will fade makes the new copy fade in over the same frames.
        return live.empty() ? PlayResult::Started : PlayResult::Restarted;
    }
    // A copyLimit of 0 means unlimited. With a limit of 2 and two live copies, a third request
    // replaces the older one.
    if (w.copyLimit == 0 || live.size() < w.copyLimit) {
        StartVoice(wave, false, delay, false);
        return PlayResult::Started;
    }
    Voice* oldest = live.front();
    if (!oldest->heard && oldest->startIn >= delay) {
        // Asked again before it made a sound (several requests between two
        // device callbacks): it simply starts from the top at the new time.
        oldest->startIn = delay;
        // A fresh serial makes it the newest copy, so the next overflow picks a different one.
        oldest->serial = nextSerial_++;
        return PlayResult::Restarted;
    }
    StartVoice(wave, false, delay, StopVoice(*oldest, delay));
    return PlayResult::Restarted;
}

void Mixer::Stop(std::string_view name) {
    const int wave = library_ ? library_->IndexOf(name) : -1;
    if (wave < 0) return;
    for (Voice& v : voices_)
        if (v.active && v.wave == wave) StopVoice(v);
}

void Mixer::StopAll() {
    for (Voice& v : voices_) StopVoice(v);
}

std::vector<CopyState> Mixer::Copies(std::string_view name) const {
    std::vector<std::pair<std::uint64_t, CopyState>> found;
    const int wave = library_ ? library_->IndexOf(name) : -1;
    for (const Voice& v : voices_)
        if (v.active && v.wave == wave)
            found.push_back({v.serial, CopyState{static_cast<std::size_t>(v.position >> 32), !v.Live(), v.looping}});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CopyState> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

int Mixer::SoundingVoices() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

int Mixer::AddSong(std::unique_ptr<openmpt::module> song) {
    if (!song) return 0;
    const int handle = nextSong_++;
    // An interpolation filter length of 1 selects libopenmpt's cheapest resampling.
    if (lightweightMusic_) song->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    songs_[handle] = std::move(song);
    return handle;
}

bool Mixer::PlaySong(int handle) {
    auto it = songs_.find(handle);
    if (it == songs_.end()) return false;
    openmpt::module& m = *it->second;
    // -1 repeats forever; playback always begins at order 0, row 0.
    m.set_repeat_count(-1);  // the module loops by itself, from its restart position
    m.set_position_order_row(0, 0);
    playing_ = handle;
    return true;
}

int Mixer::SongOrder(int handle) const {
    auto it = songs_.find(handle);
    if (it == songs_.end()) return 0;
    // Unknown handles and negative orders both read as 0.
    return std::max(0, static_cast<int>(it->second->get_current_order()));
}

void Mixer::FreeSong(int handle) {
    if (playing_ == handle) playing_ = 0;
    songs_.erase(handle);
}

void Mixer::MixVoice(Voice& v, float* mono, std::size_t frames) {
    const Wave& w = library_->waves[static_cast<std::size_t>(v.wave)];
    const std::int16_t* s = w.samples.data();
    const std::uint64_t n = w.samples.size();
    const std::uint64_t end = n << 32;
    // Maps 16-bit samples to about ±1, scaled by the wave gain.
    const float scale = waveGain_ / 32768.0f;
    const float fadeStep = 1.0f / static_cast<float>(fadeFrames_);
    for (std::size_t i = 0; i < frames; ++i) {
        // Post-decrement fires the stop after exactly stopIn frames: stopIn 3 starts the fade on
        // the chunk's fourth frame.
        if (v.stopIn >= 0 && v.stopIn-- == 0) {
            if (!v.heard) {
                v.active = false;
                return;
            }
            v.fadeLeft = fadeFrames_;
        }
        // Delay frames neither advance the position nor mark the voice heard.
        if (v.startIn > 0) {
            --v.startIn;
            continue;
        }
        if (v.position >= end) {
            if (!v.looping) {
                v.active = false;
                return;
            }
            // A looping voice wraps with its fractional offset intact.
            v.position %= end;
        }
        const std::uint64_t at = v.position >> 32;
        const float frac = static_cast<float>(v.position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        const float a = s[at];
        // At the last sample, a loop interpolates towards the first, and a one-shot towards
        // silence.
        const float b = at + 1 < n ? s[at + 1] : (v.looping ? s[0] : 0.0f);
        float gain = scale;
        if (v.fadeInLeft > 0) {
            // With 20 fade frames, the fade-in gain runs 0, 0.05, 0.1 … up to 1.
            gain *= 1.0f - static_cast<float>(v.fadeInLeft) * fadeStep;
            --v.fadeInLeft;
        }
        if (v.fadeLeft >= 0) {
            // The fade-out gain runs from 20/20 down to 1/20; the frame at 0 ends the voice
            // without being mixed.
            gain *= static_cast<float>(v.fadeLeft) * fadeStep;
            if (--v.fadeLeft < 0) {
                v.active = false;
                return;
            }
        }
        mono[i] += (a + (b - a) * frac) * gain;
        v.position += step_;
        v.heard = true;
    }
}

void Mixer::RenderChunk(float* out, std::size_t frames) {
    // frames must not exceed kChunk, the size of mono_ and music_; both Render overloads split
    // longer requests to keep this.
    std::fill(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(frames), 0.0f);
    if (library_)
        for (Voice& v : voices_)
            if (v.active) MixVoice(v, mono_.data(), frames);

    bool music = false;
    if (playing_ != 0) {
        auto it = songs_.find(playing_);
        if (it != songs_.end()) {
            const std::size_t got = it->second->read_interleaved_stereo(rate_, frames, music_.data());
            // A short read is padded with silence, so stale samples from the last chunk are never
            // mixed.
            std::fill(music_.begin() + static_cast<std::ptrdiff_t>(got * 2),
                      music_.begin() + static_cast<std::ptrdiff_t>(frames * 2), 0.0f);
            music = true;
            if (got == 0) playing_ = 0;  // a song that can no longer render stays silent
        }
    }
    for (std::size_t i = 0; i < frames; ++i) {
        float l = mono_[i];
        // Effects are mono and go equally to both channels.
        float r = mono_[i];
        if (music) {
            l += music_[2 * i] * musicGain_;
            r += music_[2 * i + 1] * musicGain_;
        }
        out[2 * i] = SoftClip(l);
        out[2 * i + 1] = SoftClip(r);
    }
}

void Mixer::Render(float* out, std::size_t frames) {
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunk);
        RenderChunk(out, n);
        out += 2 * n;
        frames -= n;
    }
}

void Mixer::Render(std::int16_t* out, std::size_t frames) {
    std::array<float, kChunk * 2> buf;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunk);
        RenderChunk(buf.data(), n);
        for (std::size_t i = 0; i < 2 * n; ++i)
            out[i] = static_cast<std::int16_t>(std::lround(std::clamp(buf[i], -1.0f, 1.0f) * 32767.0f));
        out += 2 * n;
        frames -= n;
    }
}

std::unique_ptr<openmpt::module> LoadSongFile(const std::string& path, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": missing or unreadable";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        error = path + ": file is empty";
        return nullptr;
    }
    static constexpr char kXmMagic[] = "Extended Module: ";
    // Only the 17 magic characters are compared, not the terminator; other formats skip the
    // structural check.
    if (bytes.size() >= 17 && std::equal(kXmMagic, kXmMagic + 17, bytes.begin())) {
        const std::string missing = MissingXmPart(bytes);
        if (!missing.empty()) {
            error = path + ": damaged module (" + missing + ")";
            return nullptr;
        }
    }
    // libopenmpt's own chatter is not for players; failures are reported
    // through `error` instead.
    static NullBuffer nullBuffer;
    static std::ostream quiet(&nullBuffer);
    try {
        // libopenmpt throws on data it cannot load; the exception is caught and turned into error
        // text.
        auto song = std::make_unique<openmpt::module>(bytes, quiet);
        if (song->get_num_orders() <= 0) {
            error = path + ": module has no orders";
            return nullptr;
        }
        return song;
    } catch (const std::exception& e) {
        error = path + ": not a playable module (" + e.what() + ")";
        return nullptr;
    }
}

void UnknownWaveReporter::Report(const std::string& name) {
    // insert reports true only for a name not seen before, so each name is logged once.
    if (reported_.insert(name).second) std::cerr << "sound: no wave named '" << name << "' in the library\n";
}

}  // namespace kp::audio
