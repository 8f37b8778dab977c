/*
 * Synthesises each named voice as 16-bit sample data with its tuning, then adds a volume envelope
 * and auto-vibrato. MakeVoice checks every parameter key against kParams, picks a generator and
 * that voice's Defaults, then calls Shape, which reads each parameter through Get with the default
 * as fallback. Generators build a waveform of doubles, Quantise scales it to 16 bits, and
 * Instrument::Tune sets the note offset from the sample rate and the waveform's pitch. Looped
 * voices hold a whole number of cycles; one-shots fade in and ramp out at the end.
 */
#include "tools/xm/Voices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>

namespace kp::xm {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Sample rate of every generated sample except the crash drum, which is made at 16000 Hz.
constexpr double kRate = 22050;

// Xorshift white-noise source; a fixed seed makes each voice come out with the same samples on
// every run.
class Noise {
public:
    // A zero state would stay zero under the shifts, so seed 0 is replaced by 1.
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 1) {}
    double Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        // Maps the 32-bit state into [-1, 1): 0 gives -1 and the largest state gives just under 1.
        return static_cast<double>(s_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t s_;
};

// One-pole filters: enough to colour drums and noise.
struct OnePole {
    double a = 0, y = 0;
    // Smoothing factor from the cutoff: 3000 Hz at 22050 Hz gives 1 - exp(-0.855) ≈ 0.575; a
    // larger factor follows the input faster.
    OnePole(double cutoff, double rate) : a(1.0 - std::exp(-kTwoPi * cutoff / rate)) {}
    double Low(double x) { return y += a * (x - y); }
    // High-pass as the input minus the low-pass; it steps the same state y as Low, so every call
    // moves the filter on.
    double High(double x) { return x - Low(x); }
};

// Normalises to the loudest absolute value so the peak lands at `peak` of full scale: with a
// maximum of 2.0 the scale is 0.45 and 2.0 becomes 29490. All-zero input gives scale 0 and
// silence, not a division by zero.
std::vector<std::int16_t> Quantise(const std::vector<double>& v, double peak = 0.9) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    const double scale = m > 0 ? peak / m : 0;
    std::vector<std::int16_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v[i] * scale, -1.0, 1.0) * 32767.0));
    return out;
}

// A loop of `periods` cycles of a `period`-sample waveform, with detuned
// copies that make exactly one cycle more or fewer over the loop, so the
// chorus beats yet the loop joins without a seam.
std::vector<double> ChorusLoop(int period, int periods, int voices, const std::function<double(int)>& harmonicLevel,
                               int maxHarmonic) {
    const int n = period * periods;
    std::vector<double> out(static_cast<std::size_t>(n), 0.0);
    for (int v = 0; v < voices; ++v) {
        // Voice 0 keeps `periods` cycles; later voices alternate above and below by a growing step
        // (+1, -1, +2, -2). With 110 periods and 3 voices that is 110, 111 and 109 cycles.
        const int cycles = periods + (v == 0 ? 0 : (v % 2 ? 1 : -1) * ((v + 1) / 2));
        const double phase0 = 0.0;  // every voice starts at zero, so a note never starts with a jump
        // h * cycles / n is the harmonic's frequency as a fraction of the sample rate and grows
        // with h, so after the break no later harmonic passes. For the lead (n 5040, 61 cycles)
        // harmonic 38 gives 0.46 and ends that voice.
        for (int h = 1; h <= maxHarmonic; ++h) {
            const double level = harmonicLevel(h);
            if (level == 0) continue;
            // Harmonics above Nyquist would fold back as noise.
            if (static_cast<double>(h) * cycles / n >= 0.45) break;
            // Each voice fits a whole number of cycles into n samples, so sample n would equal
            // sample 0 and the loop joins smoothly.
            for (int i = 0; i < n; ++i)
                out[static_cast<std::size_t>(i)] += level * std::sin(kTwoPi * (static_cast<double>(h) * cycles * i / n + h * phase0));
        }
    }
    return out;
}

// Per-voice fallbacks for Shape; attack -1 means no volume envelope unless the caller supplies an
// attack.
struct Defaults {
    double volume = 64, pan = 128;
    double attack = -1, decay = 0, sustain = 64, release = 0, vibrato = 0, bright = 1;
};

double Get(const VoiceParams& p, const char* key, double fallback) {
    auto it = p.find(key);
    return it == p.end() ? fallback : it->second;
}

// Applies volume, panning, envelope and vibrato to an already synthesised instrument, clamping
// each to the range its XM field holds.
void Shape(Instrument& ins, const VoiceParams& p, const Defaults& d) {
    ins.volume = static_cast<std::uint8_t>(std::clamp(Get(p, "volume", d.volume), 0.0, 64.0));
    ins.panning = static_cast<std::uint8_t>(std::clamp(Get(p, "pan", d.pan), 0.0, 255.0));
    const double attack = Get(p, "attack", d.attack);
    if (attack >= 0) {
        // Attack to full, decay to the sustain level, hold until key-off,
        // then fade out at `release` per tick.
        const double decay = Get(p, "decay", d.decay);
        const double sustain = std::clamp(Get(p, "sustain", d.sustain), 0.0, 64.0);
        // Envelopes move once per tick; an attack of a tick or two would be
        // a step, and a step clicks. Short attacks start at full level.
        const auto a = static_cast<std::uint16_t>(attack < 3 ? 0.0 : std::min(attack, 300.0));
        // With an attack ramp the points are (0,0),(a,64),(a+decay,sustain); without,
        // (0,64),(decay,sustain). Attacks are capped at 300. Pad defaults (attack 30, decay 20,
        // sustain 52) give (0,0),(30,64),(50,52).
        ins.envelope.push_back({0, static_cast<std::uint16_t>(a > 0 ? 0 : 64)});
        if (a > 0) ins.envelope.push_back({a, 64});
        // Decay is at least 1, so this point's tick always lies after the one before it.
        ins.envelope.push_back({static_cast<std::uint16_t>(a + std::clamp(decay, 1.0, 300.0)), static_cast<std::uint16_t>(sustain)});
        // The last point is the sustain point: index 2 with an attack ramp, 1 without.
        ins.sustainPoint = static_cast<int>(ins.envelope.size()) - 1;
        ins.fadeout = static_cast<std::uint16_t>(std::clamp(Get(p, "release", d.release), 0.0, 4095.0));
    }
    const double vib = Get(p, "vibrato", d.vibrato);
    // Vibrato is written only for a positive depth; sweep, type and rate are fixed and only the
    // depth follows the parameter.
    if (vib > 0) {
        ins.vibratoType = 0;
        ins.vibratoSweep = 48;  // vibrato creeps in, as a player would add it
        ins.vibratoDepth = static_cast<std::uint8_t>(std::clamp(vib, 0.0, 15.0));
        ins.vibratoRate = 10;
    }
}

// Chorused looped tone: 110 periods of 100 samples, 11000 samples in all. `rolloff` scales
// brightness, so each caller sets how fast the harmonics fall.
Instrument Pad(const VoiceParams& p, double rolloff, int voices) {
    Instrument ins;
    const int period = 100;  // 220.5 Hz at 22050 Hz
    const double bright = Get(p, "bright", 1.0) * rolloff;
    // 1/h levels with a low-pass roll-off: at bright 6, harmonic 6 is halved to 1/12.
    auto level = [&](int h) { return (1.0 / h) / (1.0 + std::pow(h / bright, 2.0)); };
    ins.sample = Quantise(ChorusLoop(period, 110, voices, level, 40));
    ins.loopStart = 0;
    ins.loopLength = static_cast<std::uint32_t>(ins.sample.size());
    // The loop's pitch is kRate / period = 220.5 Hz, from which Tune shifts so C-4 sounds middle
    // C.
    ins.Tune(kRate, kRate / period);
    return ins;
}

// One-shot at 523.25 Hz lasting 12127 samples with no loop, so the note ends when the sample does.
Instrument Marimba() {
    Instrument ins;
    const double f = 523.25;
    const std::size_t n = static_cast<std::size_t>(0.55 * kRate);
    std::vector<double> v(n);
    Noise noise(7);
    OnePole click(3000, kRate);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        // A marimba bar rings at 1, 4 and 10 times its fundamental.
        double x = std::sin(kTwoPi * f * t) * std::exp(-t / 0.22) + 0.3 * std::sin(kTwoPi * 4 * f * t) * std::exp(-t / 0.03) +
                   0.08 * std::sin(kTwoPi * 9.9 * f * t) * std::exp(-t / 0.012);
        // A low-passed noise burst, gone within a few milliseconds, adds the strike.
        x += 0.15 * click.Low(noise.Next()) * std::exp(-t / 0.003);
        x *= std::min(1.0, t / 0.0015);
        // The last 64 samples ramp down linearly, from 64/64 to 1/64, so the one-shot ends without
        // a click.
        if (i + 64 > n) x *= static_cast<double>(n - i) / 64.0;
        v[i] = x;
    }
    ins.sample = Quantise(v);
    ins.Tune(kRate, f);
    return ins;
}

// 6615-sample one-shot whose pitch glides up 6% over its first 50 ms and then holds.
Instrument Bubble() {
    Instrument ins;
    const double f = 523.25;
    const std::size_t n = static_cast<std::size_t>(0.3 * kRate);
    std::vector<double> v(n);
    double ph = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Pitch lifts a little as it sounds, like a rising bubble.
        const double fr = f * (1.0 + 0.06 * std::min(1.0, t / 0.05));
        // Phase is accumulated per sample, so the changing frequency bends the pitch without a
        // jump in the wave.
        ph += fr / kRate;
        double x = std::sin(kTwoPi * ph) + 0.15 * std::sin(2 * kTwoPi * ph);
        x *= std::exp(-t / 0.07) * std::min(1.0, t / 0.002);
        if (i + 64 > n) x *= static_cast<double>(n - i) / 64.0;
        v[i] = x;
    }
    ins.sample = Quantise(v);
    ins.Tune(kRate, f);
    return ins;
}

// 19845-sample one-shot with a longer 256-sample end ramp; its third partial sits at 3.01 times
// the pitch rather than 3.
Instrument Glass() {
    Instrument ins;
    const double f = 523.25;
    const std::size_t n = static_cast<std::size_t>(0.9 * kRate);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        double x = std::sin(kTwoPi * f * t) * std::exp(-t / 0.45) + 0.35 * std::sin(kTwoPi * 2 * f * t) * std::exp(-t / 0.18) +
                   0.12 * std::sin(kTwoPi * 3.01 * f * t) * std::exp(-t / 0.08);
        x *= std::min(1.0, t / 0.003);
        if (i + 256 > n) x *= static_cast<double>(n - i) / 256.0;
        v[i] = x;
    }
    ins.sample = Quantise(v);
    ins.Tune(kRate, f);
    return ins;
}

// Looped bass of 4 periods of 168 samples, 672 samples in all; whole periods keep the loop
// seamless.
Instrument Bass(const VoiceParams& p, bool driven) {
    Instrument ins;
    const int period = 168;  // 131.25 Hz
    const double bright = Get(p, "bright", 1.0);
    std::vector<double> v(static_cast<std::size_t>(period * 4));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double ph = static_cast<double>(i) / period;
        double x = 0;
        // Driven: 24 harmonics, even ones at 0.6 the level of odd ones, rolled off above 5 ×
        // bright. Soft: fundamental plus second and third scaled by bright.
        if (driven) {
            for (int h = 1; h <= 24; ++h) x += (h % 2 ? 1.0 : 0.6) / h / (1.0 + std::pow(h / (5.0 * bright), 2.0)) * std::sin(kTwoPi * h * ph);
        } else {
            x = std::sin(kTwoPi * ph) + 0.3 * bright * std::sin(2 * kTwoPi * ph) + 0.1 * bright * std::sin(3 * kTwoPi * ph);
        }
        v[i] = x;
    }
    ins.sample = Quantise(v);
    ins.loopStart = 0;
    ins.loopLength = static_cast<std::uint32_t>(ins.sample.size());
    ins.Tune(kRate, kRate / period);
    return ins;
}

// Two-voice chorus loop of 60 periods of 84 samples (5040 samples), the voices running 60 and 61
// cycles.
Instrument Lead(const VoiceParams& p) {
    Instrument ins;
    const int period = 84;  // 262.5 Hz
    const double bright = Get(p, "bright", 1.0);
    // Half saw, half square: bold enough to lead, round enough to stay out
    // of the sound effects' way.
    auto level = [&](int h) { return (h % 2 ? 1.0 : 0.45) / h / (1.0 + std::pow(h / (7.0 * bright), 2.0)); };
    ins.sample = Quantise(ChorusLoop(period, 60, 2, level, 40));
    ins.loopStart = 0;
    ins.loopLength = static_cast<std::uint32_t>(ins.sample.size());
    ins.Tune(kRate, kRate / period);
    return ins;
}

// Drums play at C-4 as recorded.
Instrument Drum(const std::string& kind) {
    Instrument ins;
    // Snare, hat and ohat get their own seeds; every other kind uses 19.
    Noise noise(kind == "snare" ? 11 : kind == "hat" ? 13 : kind == "ohat" ? 17 : 19);
    const double length = kind == "kick" ? 0.35 : kind == "snare" ? 0.25 : kind == "hat" ? 0.08
                        : kind == "ohat" ? 0.3 : kind == "shaker" ? 0.1 : kind == "tom" ? 0.4 : 0.9;
    // The crash alone is made at 16000 Hz (14400 samples); the filters and Tune get the same rate
    // so cutoffs and pitch stay right.
    const double rate = kind == "crash" ? 16000 : kRate;
    const std::size_t n = static_cast<std::size_t>(length * rate);
    std::vector<double> v(n);
    OnePole hp(kind == "shaker" ? 5000 : 6500, rate), lp(kind == "snare" ? 5000 : 9000, rate), body(2200, rate);
    double ph = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / rate;
        double x = 0;
        if (kind == "kick") {
            // Kick pitch sweeps from 155 Hz at the start toward 45 Hz with a 35 ms time constant.
            ph += (45.0 + 110.0 * std::exp(-t / 0.035)) / rate;
            x = std::sin(kTwoPi * ph) * std::exp(-t / 0.16) + 0.3 * body.Low(noise.Next()) * std::exp(-t / 0.004);
        } else if (kind == "snare") {
            ph += 185.0 / rate;
            x = 0.6 * std::sin(kTwoPi * ph) * std::exp(-t / 0.05) + 0.9 * lp.Low(hp.High(noise.Next()) + 0.4 * noise.Next()) * std::exp(-t / 0.07);
        } else if (kind == "hat" || kind == "ohat") {
            x = hp.High(hp.High(noise.Next())) * std::exp(-t / (kind == "hat" ? 0.018 : 0.09));
        } else if (kind == "shaker") {
            x = hp.High(noise.Next()) * std::min(1.0, t / 0.012) * std::exp(-t / 0.03);
        } else if (kind == "tom") {
            ph += (90.0 + 60.0 * std::exp(-t / 0.08)) / rate;
            x = std::sin(kTwoPi * ph) * std::exp(-t / 0.15);
        } else {  // crash
            x = hp.High(noise.Next()) * std::exp(-t / 0.35);
        }
        // A 0.7 ms fade-in and a 32-sample end ramp keep both edges free of clicks.
        x *= std::min(1.0, t / 0.0007);
        if (i + 32 > n) x *= static_cast<double>(n - i) / 32.0;
        v[i] = x;
    }
    ins.sample = Quantise(v);
    // Tuned as if the sample held middle C, so note C-4 plays it at its own rate.
    ins.Tune(rate, 261.6255653005986);
    return ins;
}

// The parameter keys MakeVoice accepts; any other key throws.
const std::set<std::string> kParams = {"volume", "pan", "attack", "decay", "sustain", "release", "vibrato", "bright"};

}  // namespace

std::vector<std::string> VoiceNames() {
    return {"pad", "choir", "brass", "marimba", "bubble", "glass", "softbass", "drivebass", "lead",
            "kick", "snare", "hat", "ohat", "shaker", "tom", "crash"};
}

Instrument MakeVoice(const std::string& voice, const std::string& name, const VoiceParams& params) {
    // Keys are checked before any synthesis, so a bad key throws without building a sample.
    for (const auto& [key, value] : params)
        if (!kParams.count(key)) throw XmError("instrument '" + name + "': unknown parameter '" + key + "'");
    Instrument ins;
    // Voices whose branch sets no defaults (marimba, bubble, glass, drums) keep attack -1 and get
    // no envelope unless the caller gives an attack.
    Defaults d;
    if (voice == "pad") {
        ins = Pad(params, 6.0, 3);
        d.attack = 30, d.decay = 20, d.sustain = 52, d.release = 500;
    } else if (voice == "choir") {
        ins = Pad(params, 2.5, 3);
        d.attack = 40, d.decay = 30, d.sustain = 50, d.release = 350;
    } else if (voice == "brass") {
        ins = Pad(params, 9.0, 2);
        // Brass defaults give the envelope (0,0),(5,64),(21,44).
        d.attack = 5, d.decay = 16, d.sustain = 44, d.release = 1200, d.vibrato = 3;
    } else if (voice == "marimba") {
        ins = Marimba();
    } else if (voice == "bubble") {
        ins = Bubble();
    } else if (voice == "glass") {
        ins = Glass();
    } else if (voice == "softbass") {
        ins = Bass(params, false);
        // Attack 1 is under 3 ticks, so softbass starts at full level: (0,64),(12,40).
        d.attack = 1, d.decay = 12, d.sustain = 40, d.release = 1500;
    } else if (voice == "drivebass") {
        ins = Bass(params, true);
        d.attack = 0, d.decay = 8, d.sustain = 36, d.release = 2500;
    } else if (voice == "lead") {
        ins = Lead(params);
        d.attack = 2, d.decay = 12, d.sustain = 50, d.release = 1000, d.vibrato = 4;
    } else if (voice == "kick" || voice == "snare" || voice == "hat" || voice == "ohat" || voice == "shaker" ||
               voice == "tom" || voice == "crash") {
        ins = Drum(voice);
    } else {
        throw XmError("instrument '" + name + "': unknown voice '" + voice + "'");
    }
    ins.name = name;
    // Shape runs after synthesis and naming, so its envelope and vibrato sit on the finished
    // sample.
    Shape(ins, params, d);
    return ins;
}

}  // namespace kp::xm
