/*
 * Serialises a Module to the FastTracker 2 XM byte layout. Out accumulates little-endian fields
 * into one byte vector; WriteXm validates the module up front, then writes the song header and
 * order table, each pattern packed cell by cell, and each instrument followed by its single 16-bit
 * sample stored as deltas. Tune turns a sample's rate and pitch into the relativeNote and finetune
 * those headers carry, and ParseNote turns note names into the 1..96 numbers a Cell's note holds.
 */
#include "tools/xm/XmWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kp::xm {

namespace {

// Little-endian byte sink: U16 writes the low byte first and U32 the low word first, so 0x0104
// becomes 04 01.
class Out {
public:
    void U8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Fixed-width text: longer strings are cut at `width`, shorter ones padded with zero bytes.
    void Text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    // Only grows; a vector already at or past `size` is left as it is.
    void PadTo(std::size_t size) {
        if (bytes.size() < size) bytes.resize(size, 0);
    }
    std::vector<std::uint8_t> bytes;
};

void Check(bool ok, const std::string& what) {
    if (!ok) throw XmError(what);
}

}  // namespace

void Instrument::Tune(double sampleRate, double pitchHz) {
    // In XM, C-4 with no adjustment plays the sample at 8363 Hz.
    constexpr double kMiddleC = 261.6255653005986;
    // Semitones from the XM base rate to the rate that makes C-4 sound middle C. For the pad
    // (22050 Hz, 220.5 Hz) this is about 19.745, so whole is 20 and fine is round(-0.255 × 128) =
    // -33.
    const double semitones = 12.0 * std::log2(sampleRate * kMiddleC / pitchHz / 8363.0);
    double whole = std::round(semitones);
    double fine = std::round((semitones - whole) * 128.0);
    if (fine > 127) {
        whole += 1;
        fine -= 128;
    }
    // The range check also keeps whole within an int8.
    Check(whole >= -96 && whole <= 95, "instrument '" + name + "' cannot be tuned that far");
    relativeNote = static_cast<std::int8_t>(whole);
    finetune = static_cast<std::int8_t>(std::clamp(fine, -128.0, 127.0));
}

int ParseNote(const std::string& text) {
    // Semitones above C for each letter, indexed from 'A'.
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (text.size() < 2) return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G') return 0;
    int semitone = kSteps[letter - 'A'];
    std::size_t i = 1;
    if (text[i] == '#') {
        ++semitone;
        ++i;
    } else if (text[i] == 'b') {
        --semitone;
        ++i;
    } else if (text[i] == '-') {
        ++i;
    }
    // Exactly one octave digit must end the text. "F#3" gives 3 × 12 + 6 + 1 = 43 and "C-4" gives
    // 49.
    if (i + 1 != text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    const int octave = text[i] - '0';
    const int note = octave * 12 + semitone + 1;
    // Notes outside the range, such as "Cb0" (0) or "B#7" (97), give 0.
    return note >= 1 && note <= 96 ? note : 0;
}

std::vector<std::uint8_t> WriteXm(const Module& m) {
    // Every module-level check runs before any byte is written.
    Check(m.channels >= 1 && m.channels <= 32, "channel count must be 1..32");
    Check(!m.orders.empty() && m.orders.size() <= 256, "a module needs 1..256 orders");
    Check(m.restart < m.orders.size(), "restart position is past the last order");
    Check(!m.patterns.empty() && m.patterns.size() <= 256, "a module needs 1..256 patterns");
    Check(m.instruments.size() <= 128, "at most 128 instruments");
    Check(m.speed >= 1 && m.speed <= 31, "speed must be 1..31");
    Check(m.bpm >= 32 && m.bpm <= 255, "tempo must be 32..255 BPM");
    for (std::uint8_t o : m.orders) Check(o < m.patterns.size(), "an order names a pattern that does not exist");

    Out out;
    out.Text("Extended Module: ", 17);
    out.Text(m.name, 20);
    out.U8(0x1A);
    out.Text("kelpmoor-xm", 20);
    out.U16(0x0104);
    // 276 = this 4-byte field, eight 2-byte fields and the 256-byte order table.
    out.U32(276);  // header size, counted from this field
    out.U16(static_cast<unsigned>(m.orders.size()));
    out.U16(m.restart);
    out.U16(static_cast<unsigned>(m.channels));
    out.U16(static_cast<unsigned>(m.patterns.size()));
    out.U16(static_cast<unsigned>(m.instruments.size()));
    out.U16(1);  // linear frequency table
    out.U16(m.speed);
    out.U16(m.bpm);
    // The order table is always 256 bytes; unused slots are zero.
    for (std::size_t i = 0; i < 256; ++i) out.U8(i < m.orders.size() ? m.orders[i] : 0);

    for (const Pattern& p : m.patterns) {
        Check(p.rows >= 1 && p.rows <= 256, "pattern rows must be 1..256");
        Check(p.channels == m.channels, "pattern channel count differs from the module's");
        Out packed;
        for (const Cell& c : p.cells) {
            Check(c.note <= kNoteOff, "bad note number");
            Check(c.instrument <= m.instruments.size(), "a note names an instrument that does not exist");
            // The high bit marks a packed cell and each low bit says one field follows; zero
            // fields are left out, so an empty cell is the single byte 0x80.
            std::uint8_t flags = 0x80;
            if (c.note) flags |= 0x01;
            if (c.instrument) flags |= 0x02;
            if (c.volume) flags |= 0x04;
            if (c.effect) flags |= 0x08;
            if (c.param) flags |= 0x10;
            packed.U8(flags);
            if (c.note) packed.U8(c.note);
            if (c.instrument) packed.U8(c.instrument);
            if (c.volume) packed.U8(c.volume);
            if (c.effect) packed.U8(c.effect);
            if (c.param) packed.U8(c.param);
        }
        Check(packed.bytes.size() <= 0xFFFF, "pattern too large");
        // Pattern header: its 9-byte length, packing type 0, row count, then packed size.
        out.U32(9);
        out.U8(0);
        out.U16(static_cast<unsigned>(p.rows));
        out.U16(static_cast<unsigned>(packed.bytes.size()));
        out.bytes.insert(out.bytes.end(), packed.bytes.begin(), packed.bytes.end());
    }

    for (const Instrument& ins : m.instruments) {
        const bool hasSample = !ins.sample.empty();
        const std::size_t start = out.bytes.size();
        // 263 with a sample, else 29: the 4 + 22 + 1 + 2 bytes written just below.
        out.U32(hasSample ? 263 : 29);
        out.Text(ins.name, 22);
        out.U8(0);
        out.U16(hasSample ? 1 : 0);
        // A sampleless instrument ends after its sample count of 0.
        if (!hasSample) continue;
        Check(ins.envelope.size() <= 12, "an envelope has at most 12 points");
        Check(ins.sustainPoint < static_cast<int>(ins.envelope.size()), "sustain point past the envelope");
        Check(ins.loopStart + ins.loopLength <= ins.sample.size(), "sample loop past the end of '" + ins.name + "'");
        out.U32(40);
        // All 96 notes map to the instrument's only sample.
        for (int i = 0; i < 96; ++i) out.U8(0);
        for (std::size_t i = 0; i < 12; ++i) {
            out.U16(i < ins.envelope.size() ? ins.envelope[i].tick : 0);
            out.U16(i < ins.envelope.size() ? std::min<unsigned>(ins.envelope[i].level, 64) : 0);
        }
        for (int i = 0; i < 24; ++i) out.U16(0);
        out.U8(static_cast<unsigned>(ins.envelope.size()));
        out.U8(0);
        out.U8(ins.sustainPoint >= 0 ? static_cast<unsigned>(ins.sustainPoint) : 0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        unsigned volType = 0;
        if (!ins.envelope.empty()) volType |= 1;
        if (ins.sustainPoint >= 0) volType |= 2;
        out.U8(volType);
        out.U8(0);
        out.U8(ins.vibratoType);
        out.U8(ins.vibratoSweep);
        out.U8(ins.vibratoDepth);
        out.U8(ins.vibratoRate);
        out.U16(ins.fadeout);
        // The fields above reach 241 bytes; zero padding fills out the declared 263.
        out.PadTo(start + 263);

        // Lengths are in bytes, two per 16-bit frame.
        out.U32(static_cast<std::uint32_t>(ins.sample.size() * 2));
        out.U32(ins.loopStart * 2);
        out.U32(ins.loopLength * 2);
        out.U8(std::min<unsigned>(ins.volume, 64));
        out.U8(static_cast<std::uint8_t>(ins.finetune));
        // Bit 0 turns on a forward loop when loopLength is nonzero; 0x10 marks 16-bit data.
        out.U8((ins.loopLength > 0 ? 1 : 0) | 0x10);
        out.U8(ins.panning);
        out.U8(static_cast<std::uint8_t>(ins.relativeNote));
        out.U8(0);
        out.Text(ins.name, 22);
        // Sample data is stored as differences between neighbours.
        std::int16_t previous = 0;
        for (std::int16_t s : ins.sample) {
            // The subtraction wraps modulo 65536, so summing the deltas with the same wrap
            // restores each sample: 100 then -50 stores 100 then 0xFF6A.
            out.U16(static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) - static_cast<std::uint16_t>(previous)));
            previous = s;
        }
    }
    return out.bytes;
}

}  // namespace kp::xm
