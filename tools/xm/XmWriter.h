#pragma once
// Writes FastTracker 2 extended modules (.xm), the format the game's music
// player (libopenmpt) reads. Only what our songs need: 16-bit samples, one
// sample per instrument, volume envelopes and auto-vibrato.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kp::xm {

inline constexpr std::uint8_t kNoteOff = 97;

struct Cell {
    std::uint8_t note = 0;        // 0 = none, 1 = C-0 ... 96 = B-7, 97 = key off
    std::uint8_t instrument = 0;  // 0 = none, else 1-based
    std::uint8_t volume = 0;      // volume column byte: 0 = none, 0x10..0x50 = set volume 0..64
    std::uint8_t effect = 0;
    std::uint8_t param = 0;

    bool Empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
};

struct Pattern {
    int rows = 64;
    int channels = 8;
    std::vector<Cell> cells;  // row-major

    Pattern() = default;
    Pattern(int rowCount, int channelCount)
        : rows(rowCount), channels(channelCount), cells(static_cast<std::size_t>(rowCount * channelCount)) {}
    Cell& At(int row, int channel) { return cells.at(static_cast<std::size_t>(row * channels + channel)); }
    const Cell& At(int row, int channel) const { return cells.at(static_cast<std::size_t>(row * channels + channel)); }
};

struct EnvelopePoint {
    std::uint16_t tick;
    std::uint16_t level;  // 0..64
};

struct Instrument {
    std::string name;
    std::vector<std::int16_t> sample;
    std::uint32_t loopStart = 0;   // in frames
    std::uint32_t loopLength = 0;  // in frames; 0 = one-shot
    std::uint8_t volume = 64;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    std::int8_t finetune = 0;
    std::vector<EnvelopePoint> envelope;  // empty = no volume envelope
    int sustainPoint = -1;
    std::uint16_t fadeout = 0;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;

    // Sets relativeNote/finetune so that note C-4 sounds at middle C when
    // the sample, recorded at `sampleRate`, holds a tone of `pitchHz`.
    void Tune(double sampleRate, double pitchHz);
};

struct Module {
    std::string name;
    int channels = 8;
    std::uint16_t restart = 0;
    std::uint16_t speed = 6;  // ticks per row
    std::uint16_t bpm = 125;
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

struct XmError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws XmError when the module cannot be written as a valid XM.
std::vector<std::uint8_t> WriteXm(const Module& module);

// Note number (1..96) for a name like "C-4", "C4", "F#3" or "Bb2"; 0 when
// the text is not a note.
int ParseNote(const std::string& text);

}  // namespace kp::xm
