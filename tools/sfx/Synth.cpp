/*
 * Renders sound effects from JSON recipes into 16-bit samples. RenderRecipe checks the recipe's
 * keys and parses each layer with ParseLayer, which throws RecipeError with a path such as
 * layers[0].filter.q for any bad value. RenderOne renders each layer, or each of its notes
 * transposed, and AddAt sums the results into one mix at their start times. The mix then
 * optionally passes through ApplyEcho, is scaled so its peak sits at peak_db, and is faded out
 * over the tail. Envelope supplies time-varying values, Biquad the filtering, and Rng seeded
 * noise, so the same recipe renders the same samples; CheckSteadyStart separately tests whether a
 * rendered opening can repeat without a buzz.
 */
#include "tools/sfx/Synth.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace kp::sfx {

namespace {

using json = nlohmann::json;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Throws when obj is not an object or holds any key missing from allowed; each key is compared
// against the whole list.
void CheckKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& where) {
    if (!obj.is_object()) throw RecipeError(where + ": expected an object");
    for (const auto& item : obj.items()) {
        bool known = false;
        for (const char* k : allowed) known = known || item.key() == k;
        // A misspelt key would otherwise be silently ignored and the sound
        // would quietly come out different from what the recipe says.
        if (!known) throw RecipeError(where + ": unknown key '" + item.key() + "'");
    }
}

// A missing key returns the fallback without any range check; a present value must be a number
// within lo..hi, both ends included.
double Number(const json& obj, const char* key, double fallback, const std::string& where, double lo, double hi) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_number()) throw RecipeError(where + "." + key + ": expected a number");
    const double d = v.get<double>();
    if (!(d >= lo && d <= hi))
        throw RecipeError(where + "." + key + ": " + std::to_string(d) + " is outside " + std::to_string(lo) + ".." +
                          std::to_string(hi));
    return d;
}

// A value that changes over time, given as breakpoints [[t, v], ...].
// Frequencies glide exponentially (as the ear hears pitch), levels linearly.
class Envelope {
public:
    // A missing key gives one point at the fallback, and a plain number gives a constant. An array
    // gives breakpoints whose times must not decrease; equal times are allowed and make a step.
    // The values themselves are not range checked.
    static Envelope Parse(const json& obj, const char* key, double fallback, bool exponential, const std::string& where) {
        Envelope e;
        e.exponential_ = exponential;
        if (!obj.contains(key)) {
            e.points_.push_back({0.0, fallback});
            return e;
        }
        const json& v = obj.at(key);
        const std::string at = where + "." + key;
        if (v.is_number()) {
            e.points_.push_back({0.0, v.get<double>()});
            return e;
        }
        if (!v.is_array() || v.empty()) throw RecipeError(at + ": expected a number or [[time, value], ...]");
        for (const json& p : v) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                throw RecipeError(at + ": each point must be [time, value]");
            const double t = p[0].get<double>();
            if (!e.points_.empty() && t < e.points_.back().first)
                throw RecipeError(at + ": times must not go backwards");
            e.points_.push_back({t, p[1].get<double>()});
        }
        return e;
    }

    // Times outside the breakpoints hold the first or last value. Otherwise upper_bound finds the
    // first point later than t and lo is the one before it. Example with points 200 at 0 and 800
    // at 1, at t=0.5: the exponential glide gives 200*4^0.5 = 400 and the linear one 500. A zero
    // span (a step) yields u=1, the later value. The exponential form is used only when both
    // values are positive.
    double At(double t) const {
        if (t <= points_.front().first) return points_.front().second;
        if (t >= points_.back().first) return points_.back().second;
        auto hi = std::upper_bound(points_.begin(), points_.end(), t,
                                   [](double x, const std::pair<double, double>& p) { return x < p.first; });
        auto lo = hi - 1;
        const double span = hi->first - lo->first;
        const double u = span > 0 ? (t - lo->first) / span : 1.0;
        if (exponential_ && lo->second > 0 && hi->second > 0)
            return lo->second * std::pow(hi->second / lo->second, u);
        return lo->second + (hi->second - lo->second) * u;
    }

    double Max() const {
        double m = points_.front().second;
        for (const auto& p : points_) m = std::max(m, p.second);
        return m;
    }

private:
    std::vector<std::pair<double, double>> points_;
    bool exponential_ = false;
};

class Rng {
public:
    // The seed is mixed before use; seed 0 still gives a nonzero state, and a zero state would
    // make the shifts return zero forever.
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    double Unit() {  // [0, 1)
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // The shift by 11 keeps the top 53 bits of the product, and the scale maps them into [0,
        // 1).
        return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
    }
    double Bipolar() { return Unit() * 2.0 - 1.0; }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

private:
    std::uint64_t state_;
};

// RBJ cookbook biquad, transposed direct form II.
class Biquad {
public:
    enum class Kind { Lowpass, Highpass, Bandpass };

    // The cutoff is clamped to between 10 Hz and 0.45 of the rate (19845 Hz at 44100), keeping w
    // below pi. Every coefficient is divided by a0, so Process needs no division. The delay state
    // z1_/z2_ is kept, so changing coefficients mid-stream does not reset the filter.
    void Set(Kind kind, double cutoff, double q, int rate) {
        const double f = std::clamp(cutoff, 10.0, 0.45 * rate);
        const double w = kTwoPi * f / rate;
        const double cw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        switch (kind) {
            case Kind::Lowpass:
                b0_ = (1.0 - cw) / 2.0 / a0;
                b1_ = (1.0 - cw) / a0;
                b2_ = b0_;
                break;
            case Kind::Highpass:
                b0_ = (1.0 + cw) / 2.0 / a0;
                b1_ = -(1.0 + cw) / a0;
                b2_ = b0_;
                break;
            case Kind::Bandpass:
                b0_ = alpha / a0;
                b1_ = 0.0;
                b2_ = -alpha / a0;
                break;
        }
        a1_ = -2.0 * cw / a0;
        a2_ = (1.0 - alpha) / a0;
    }

    // z1_ and z2_ carry state from one sample to the next, so each stream needs its own Biquad.
    double Process(double x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    // Until Set is called, these defaults pass input through unchanged.
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, z1_ = 0, z2_ = 0;
};

// Softens the jump of a naive saw or square so high notes do not alias.
double PolyBlep(double t, double dt) {
    // t is the phase in cycles [0, 1) and dt the phase step per sample; a zero or negative step
    // gives no correction. Just after the wrap the correction rises from -1 toward 0, e.g. dt=0.1
    // and t=0.05 give u=0.5 and 0.5+0.5-0.25-1 = -0.25; just before the wrap it rises from 0
    // toward 1.
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Partial {
    // Multiplies the layer's frequency, so 2 sounds an octave above it.
    double ratio;
    double amp;
    double decay;  // seconds for the partial to fall to 1/e; 0 = sustained
};

struct Layer {
    std::string wave;
    std::string where;
    double start = 0;
    double length = -1;  // -1: to the end of the sound
    double gain = 1;
    double decay = 0;
    double attack = 0;
    double release = 0.005;
    double duty = 0.5;
    double phase = 0;
    std::uint64_t seed = 1;
    Envelope freq;
    Envelope amp;
    bool hasFm = false;
    double fmRatio = 1;
    Envelope fmIndex;
    double vibRate = 0, vibDepth = 0, vibDelay = 0;
    std::vector<Partial> partials;
    bool hasFilter = false;
    Biquad::Kind filterKind = Biquad::Kind::Lowpass;
    Envelope cutoff;
    double q = 0.707;
    // bubbles
    int bubbleCount = 0;
    double bubbleFrom = 0, bubbleTo = 0, bubbleLow = 300, bubbleHigh = 1200;
    double lifeMin = 0.02, lifeMax = 0.06, rise = 0.6, bubbleFalloff = 0;
    // crackle
    double density = 200;
    // notes: start, semitones, length, level
    struct Note {
        double start, semitones, length, level;
    };
    std::vector<Note> notes;
};

// soundLength bounds start and is the default end of the bubbles. Parse order matters: the bubble
// "to" range starts at "from" and "high" starts at "low", so those must be read first.
Layer ParseLayer(const json& j, const std::string& where, double soundLength) {
    CheckKeys(j,
              {"about", "wave", "start", "length", "gain", "decay", "attack", "release", "duty", "phase", "seed", "freq", "amp", "fm",
               "vibrato", "partials", "filter", "bubbles", "density", "notes"},
              where);
    Layer L;
    L.where = where;
    if (!j.contains("wave") || !j.at("wave").is_string()) throw RecipeError(where + ".wave: missing");
    L.wave = j.at("wave").get<std::string>();
    static const char* kWaves[] = {"sine", "triangle", "square", "saw", "noise", "crackle", "partials", "bubbles"};
    if (std::none_of(std::begin(kWaves), std::end(kWaves), [&](const char* w) { return L.wave == w; }))
        throw RecipeError(where + ".wave: unknown wave '" + L.wave + "'");
    L.start = Number(j, "start", 0, where, 0, soundLength);
    L.length = Number(j, "length", -1, where, -1, 60);
    L.gain = Number(j, "gain", 1, where, 0, 100);
    L.decay = Number(j, "decay", 0, where, 0, 60);
    L.attack = Number(j, "attack", 0, where, 0, 60);
    L.release = Number(j, "release", 0.005, where, 0, 60);
    L.duty = Number(j, "duty", 0.5, where, 0.01, 0.99);
    L.phase = Number(j, "phase", 0, where, -1, 1);
    // Only the integer part of the seed is kept.
    L.seed = static_cast<std::uint64_t>(Number(j, "seed", 1, where, 0, 1e9));
    L.freq = Envelope::Parse(j, "freq", 440, true, where);
    L.amp = Envelope::Parse(j, "amp", 1, false, where);
    L.density = Number(j, "density", 200, where, 1, 20000);
    if (j.contains("fm")) {
        const json& fm = j.at("fm");
        CheckKeys(fm, {"ratio", "index"}, where + ".fm");
        L.hasFm = true;
        L.fmRatio = Number(fm, "ratio", 1, where + ".fm", 0.01, 64);
        L.fmIndex = Envelope::Parse(fm, "index", 1, false, where + ".fm");
    }
    if (j.contains("vibrato")) {
        const json& v = j.at("vibrato");
        CheckKeys(v, {"rate", "depth", "delay"}, where + ".vibrato");
        L.vibRate = Number(v, "rate", 5, where + ".vibrato", 0, 50);
        L.vibDepth = Number(v, "depth", 0.2, where + ".vibrato", 0, 12);
        L.vibDelay = Number(v, "delay", 0, where + ".vibrato", 0, 60);
    }
    if (j.contains("partials")) {
        const json& p = j.at("partials");
        if (!p.is_array()) throw RecipeError(where + ".partials: expected [[ratio, level, decay], ...]");
        for (const json& e : p) {
            if (!e.is_array() || e.size() < 2 || e.size() > 3)
                throw RecipeError(where + ".partials: each partial is [ratio, level] or [ratio, level, decay]");
            for (const json& x : e)
                if (!x.is_number()) throw RecipeError(where + ".partials: values must be numbers");
            L.partials.push_back({e[0].get<double>(), e[1].get<double>(), e.size() > 2 ? e[2].get<double>() : 0.0});
        }
    }
    if (L.wave == "partials" && L.partials.empty()) throw RecipeError(where + ": wave 'partials' needs a partials list");
    if (j.contains("filter")) {
        const json& f = j.at("filter");
        const std::string fw = where + ".filter";
        CheckKeys(f, {"type", "cutoff", "q"}, fw);
        const std::string type = f.value("type", "lowpass");
        if (type == "lowpass") L.filterKind = Biquad::Kind::Lowpass;
        else if (type == "highpass") L.filterKind = Biquad::Kind::Highpass;
        else if (type == "bandpass") L.filterKind = Biquad::Kind::Bandpass;
        else throw RecipeError(fw + ".type: unknown filter '" + type + "'");
        L.hasFilter = true;
        L.cutoff = Envelope::Parse(f, "cutoff", 1000, true, fw);
        L.q = Number(f, "q", 0.707, fw, 0.1, 30);
    }
    if (j.contains("bubbles")) {
        const json& b = j.at("bubbles");
        const std::string bw = where + ".bubbles";
        CheckKeys(b, {"count", "from", "to", "low", "high", "life", "rise", "falloff"}, bw);
        // Truncated, so 8.9 gives 8 bubbles.
        L.bubbleCount = static_cast<int>(Number(b, "count", 8, bw, 1, 500));
        L.bubbleFrom = Number(b, "from", 0, bw, 0, 60);
        L.bubbleTo = Number(b, "to", soundLength, bw, L.bubbleFrom, 60);
        L.bubbleLow = Number(b, "low", 300, bw, 20, 20000);
        L.bubbleHigh = Number(b, "high", 1200, bw, L.bubbleLow, 20000);
        if (b.contains("life")) {
            const json& life = b.at("life");
            if (!life.is_array() || life.size() != 2 || !life[0].is_number() || !life[1].is_number())
                throw RecipeError(bw + ".life: expected [shortest, longest] in seconds");
            L.lifeMin = life[0].get<double>();
            L.lifeMax = life[1].get<double>();
            if (!(L.lifeMin > 0 && L.lifeMax >= L.lifeMin)) throw RecipeError(bw + ".life: bad range");
        }
        L.rise = Number(b, "rise", 0.6, bw, 0, 10);
        L.bubbleFalloff = Number(b, "falloff", 0, bw, 0, 1);
    }
    if (L.wave == "bubbles" && L.bubbleCount == 0) throw RecipeError(where + ": wave 'bubbles' needs a bubbles block");
    if (j.contains("notes")) {
        const json& n = j.at("notes");
        if (!n.is_array() || n.empty()) throw RecipeError(where + ".notes: expected [[start, semitones, length], ...]");
        for (const json& e : n) {
            if (!e.is_array() || e.size() < 3 || e.size() > 4)
                throw RecipeError(where + ".notes: each note is [start, semitones, length] or [start, semitones, length, level]");
            for (const json& x : e)
                if (!x.is_number()) throw RecipeError(where + ".notes: values must be numbers");
            L.notes.push_back({e[0].get<double>(), e[1].get<double>(), e[2].get<double>(),
                               e.size() > 3 ? e[3].get<double>() : 1.0});
            if (L.notes.back().length <= 0) throw RecipeError(where + ".notes: a note needs a positive length");
        }
    }
    return L;
}

// Renders one sounding of a layer: `ratio` transposes it, `seedSalt` gives
// each note of a layer its own noise.
std::vector<double> RenderOne(const Layer& L, double ratio, double seconds, int rate, std::uint64_t seedSalt) {
    // n = round(seconds*rate); e.g. 0.25 s at 44100 gives 11025 samples, and a negative length
    // gives none.
    const std::size_t n = static_cast<std::size_t>(std::max(0.0, std::round(seconds * rate)));
    std::vector<double> out(n, 0.0);
    // The salt makes each note of a layer draw different noise, while the same recipe still
    // repeats exactly.
    Rng rng(L.seed * 1000003ull + seedSalt);
    const double dtBase = 1.0 / rate;

    // Bubbles are summed into out first; the main loop below then reads out[i] as x for this wave
    // and overwrites it with the levelled sample. Their Rng draws come before any others.
    if (L.wave == "bubbles") {
        // Each bubble rings at its resonance and rises in pitch as it
        // shrinks (the classic sound of a bubble leaving the water).
        for (int b = 0; b < L.bubbleCount; ++b) {
            const double t0 = rng.Range(L.bubbleFrom, L.bubbleTo);
            // Log-uniform between low and high: with 300 and 1200, Unit 0.5 gives 300*4^0.5 = 600
            // Hz.
            const double f0 = L.bubbleLow * std::pow(L.bubbleHigh / L.bubbleLow, rng.Unit()) * ratio;
            const double life = rng.Range(L.lifeMin, L.lifeMax);
            const double span = L.bubbleTo > L.bubbleFrom ? (t0 - L.bubbleFrom) / (L.bubbleTo - L.bubbleFrom) : 0;
            // With falloff 1, a bubble at the very end of the from..to span gets level 0, and
            // earlier ones scale down linearly.
            const double level = rng.Range(0.4, 1.0) * (1.0 - L.bubbleFalloff * span);
            double ph = 0;
            const std::size_t first = static_cast<std::size_t>(t0 * rate);
            // Five lifetimes, by which point exp(-5) leaves under 1% of the level; samples past
            // the end of out are dropped.
            const std::size_t count = static_cast<std::size_t>(life * 5 * rate);
            for (std::size_t k = 0; k < count && first + k < n; ++k) {
                const double t = k * dtBase;
                // The decay is multiplied by a 1.5 ms linear onset so each bubble starts from
                // zero.
                const double env = std::exp(-t / life) * std::min(1.0, t / 0.0015);
                // The pitch rises linearly: with rise 0.6 it reaches 1.6 times f0 after one
                // lifetime.
                const double f = f0 * (1.0 + L.rise * t / life);
                out[first + k] += level * env * std::sin(kTwoPi * ph);
                ph += f * dtBase;
                ph -= std::floor(ph);
            }
        }
    }

    // Phases are counted in cycles and kept in [0, 1) by subtracting floor, which also wraps a
    // negative starting phase.
    double ph = L.phase;
    double modPh = 0;
    std::vector<double> partialPh(L.partials.size(), 0.0);
    // Crackle burst state: samples left, the burst's length and its level.
    int gateLeft = 0, gateLen = 1;
    double gateLevel = 0;
    Biquad filter;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i * dtBase;
        double f = L.freq.At(t) * ratio;
        // depth is in semitones: 0.2 swings the frequency by a factor of 2^(±0.2/12).
        if (L.vibDepth > 0 && t >= L.vibDelay)
            f *= std::pow(2.0, L.vibDepth * std::sin(kTwoPi * L.vibRate * (t - L.vibDelay)) / 12.0);
        // The phase step per sample, also used as the PolyBlep width.
        const double dt = f * dtBase;
        double pm = 0;
        if (L.hasFm) {
            // Phase modulation: the index in radians is divided by 2π to convert it to cycles. The
            // modulator runs at f times fmRatio.
            pm = L.fmIndex.At(t) * std::sin(kTwoPi * modPh) / kTwoPi;
            modPh += f * L.fmRatio * dtBase;
            modPh -= std::floor(modPh);
        }
        double p = ph + pm;
        p -= std::floor(p);
        double x = 0;
        if (L.wave == "sine") {
            x = std::sin(kTwoPi * p);
        } else if (L.wave == "triangle") {
            // Rises from 0 at p=0 to 1 at 0.25, falls to -1 at 0.75, then returns to 0.
            x = p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4);
        } else if (L.wave == "saw") {
            x = 2 * p - 1 - PolyBlep(p, dt);
        } else if (L.wave == "square") {
            // q2 is the phase measured from the falling edge at duty (duty 0.25 and p=0.25 give
            // q2=0), so the second PolyBlep smooths that edge.
            double q2 = p + (1.0 - L.duty);
            q2 -= std::floor(q2);
            x = (p < L.duty ? 1.0 : -1.0) + PolyBlep(p, dt) - PolyBlep(q2, dt);
        } else if (L.wave == "noise") {
            x = rng.Bipolar();
        } else if (L.wave == "crackle") {
            // Sparse sparks: short bursts of noise at random moments.
            if (gateLeft <= 0 && rng.Unit() < L.density * dtBase) {
                gateLen = gateLeft = static_cast<int>(rng.Range(0.0005, 0.004) * rate) + 1;
                gateLevel = rng.Range(0.3, 1.0);
            }
            if (gateLeft > 0) {
                x = rng.Bipolar() * gateLevel * gateLeft / gateLen;
                --gateLeft;
            }
        } else if (L.wave == "partials") {
            for (std::size_t k = 0; k < L.partials.size(); ++k) {
                const Partial& pa = L.partials[k];
                double level = pa.amp;
                if (pa.decay > 0) level *= std::exp(-t / pa.decay);
                // pm is in cycles, so it is scaled by 2π like the partial's own phase.
                x += level * std::sin(kTwoPi * partialPh[k] + kTwoPi * pm);
                partialPh[k] += f * pa.ratio * dtBase;
                partialPh[k] -= std::floor(partialPh[k]);
            }
        } else if (L.wave == "bubbles") {
            x = out[i];
        }
        ph += dt;
        ph -= std::floor(ph);

        if (L.hasFilter) {
            // Coefficients are refreshed every 16 samples, not every sample. The cutoff follows
            // the note's transposition except for noise and crackle, which have no pitch.
            if (i % 16 == 0) filter.Set(L.filterKind, L.cutoff.At(t) * (L.wave == "noise" || L.wave == "crackle" ? 1.0 : ratio), L.q, rate);
            x = filter.Process(x);
        }
        double level = L.amp.At(t) * L.gain;
        if (L.decay > 0) level *= std::exp(-t / L.decay);
        if (L.attack > 0) level *= std::min(1.0, t / L.attack);
        // Every sounding ends with a short ramp: a note cut off mid-wave clicks.
        if (L.release > 0) level *= std::min(1.0, (seconds - t) / L.release);
        out[i] = x * level;
    }
    return out;
}

void AddAt(std::vector<double>& mix, const std::vector<double>& part, double start, double level, int rate) {
    // The start is rounded to the nearest sample; whatever runs past the end of the mix is
    // dropped.
    const std::size_t first = static_cast<std::size_t>(std::llround(start * rate));
    for (std::size_t i = 0; i < part.size() && first + i < mix.size(); ++i) mix[first + i] += part[i] * level;
}

void ApplyEcho(std::vector<double>& mix, const json& e, int rate) {
    const std::string where = "echo";
    CheckKeys(e, {"delay", "feedback", "mix", "damp"}, where);
    const double delay = Number(e, "delay", 0.05, where, 0.001, 2);
    const double feedback = Number(e, "feedback", 0.3, where, 0, 0.95);
    const double wetMix = Number(e, "mix", 0.3, where, 0, 1);
    const double damp = Number(e, "damp", 0.3, where, 0, 0.99);
    const std::size_t d = static_cast<std::size_t>(delay * rate);
    // Each repeat comes back darker, like sound off a rocky sea floor.
    std::vector<double> line(mix.size(), 0.0);
    double lp = 0;
    // line is a feedback delay: each repeat returns d samples later, scaled by feedback and passed
    // again through the one-pole lowpass. With damp 0.3, lp moves 70% of the way toward its input
    // each sample.
    for (std::size_t i = d; i < mix.size(); ++i) {
        const double in = mix[i - d] + feedback * line[i - d];
        lp += (1.0 - damp) * (in - lp);
        line[i] = lp;
    }
    // The wet line is added to the dry mix rather than replacing it.
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += wetMix * line[i];
}

}  // namespace

RenderedSound RenderRecipe(const json& recipe, int rate) {
    CheckKeys(recipe, {"about", "length", "limit", "looping", "peak_db", "tail", "echo", "layers", "steady_start"}, "sound");
    const double length = Number(recipe, "length", 0, "sound", 0.001, 60);
    // Number returns the fallback for a missing key without checking it, so this line is what
    // reports a missing length.
    if (!recipe.contains("length")) throw RecipeError("sound.length: missing");
    RenderedSound out;
    out.copyLimit = static_cast<std::uint16_t>(Number(recipe, "limit", 0, "sound", 0, 64));
    if (recipe.contains("looping")) {
        if (!recipe.at("looping").is_boolean()) throw RecipeError("sound.looping: expected true or false");
        out.looping = recipe.at("looping").get<bool>();
    }
    const double peakDb = Number(recipe, "peak_db", -1, "sound", -60, 0);
    const double tail = Number(recipe, "tail", 0.005, "sound", 0, length);
    if (!recipe.contains("layers") || !recipe.at("layers").is_array() || recipe.at("layers").empty())
        throw RecipeError("sound.layers: expected a non-empty list");

    const std::size_t n = static_cast<std::size_t>(std::llround(length * rate));
    std::vector<double> mix(n, 0.0);
    int index = 0;
    for (const json& lj : recipe.at("layers")) {
        const Layer L = ParseLayer(lj, "layers[" + std::to_string(index++) + "]", length);
        // Without its own length a layer runs to the end of the sound: length 2 and start 0.5 give
        // 1.5 s.
        const double until = L.length >= 0 ? L.length : length - L.start;
        if (L.notes.empty()) {
            AddAt(mix, RenderOne(L, 1.0, until, rate, 0), L.start, 1.0, rate);
        } else {
            // Salts for notes count from 1; a layer without notes renders with salt 0.
            std::uint64_t salt = 0;
            for (const Layer::Note& note : L.notes)
                AddAt(mix, RenderOne(L, std::pow(2.0, note.semitones / 12.0), note.length, rate, ++salt),
                      L.start + note.start, note.level, rate);
        }
    }
    if (recipe.contains("echo")) ApplyEcho(mix, recipe.at("echo"), rate);

    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    // A silent mix would divide by zero in the scale below.
    if (peak <= 0) throw RecipeError("sound: renders to silence");
    // peak_db -1 scales the loudest sample to 10^(-0.05), about 0.891 of full scale, which is
    // roughly 29204.
    const double scale = std::pow(10.0, peakDb / 20.0) / peak;
    const std::size_t tailFrames = std::min(n, static_cast<std::size_t>(tail * rate));
    out.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = mix[i] * scale;
        // Always end on silence, so the last sample never clicks.
        if (tailFrames > 1 && i >= n - tailFrames) v *= static_cast<double>(n - 1 - i) / static_cast<double>(tailFrames - 1);
        // Clamping to ±32767 keeps the range symmetric, so -32768 is never produced.
        out.samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(v * 32767.0), -32767l, 32767l));
    }
    return out;
}

// Returns an empty string when the opening passes, or else the reason it fails. The opening must
// be a whole number of samples and of cycles: 10 ms at 300 Hz and 48000 Hz is 480 samples and 3
// cycles.
std::string CheckSteadyStart(const std::vector<std::int16_t>& s, int rate, double freq, double ms) {
    const double exact = rate * ms / 1000.0;
    const std::size_t n = static_cast<std::size_t>(std::llround(exact));
    if (std::fabs(exact - static_cast<double>(n)) > 1e-9) return "the opening is not a whole number of samples";
    const double cycles = ms / 1000.0 * freq;
    if (std::fabs(cycles - std::round(cycles)) > 1e-9 || cycles < 1) return "the opening is not whole cycles";
    // The next n samples are needed for comparison, plus s[n] for the end-crossing check.
    if (s.size() < 2 * n + 1) return "the wave is shorter than twice its opening";
    int peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    if (peak == 0) return "the opening is silent";
    // A sample counts as a zero crossing when it is within 1% of the opening's peak, and never
    // within less than 2.
    const int tolerance = std::max(2, peak / 100);
    if (std::abs(static_cast<int>(s[0])) > tolerance) return "it does not start on a zero crossing";
    if (std::abs(static_cast<int>(s[n])) > tolerance) return "the opening does not end on a zero crossing";
    // Restarted every tick, the opening repeats; it must continue the way
    // the wave itself continues or the joins would buzz.
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = s[i], b = s[i + n];
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    // This is the normalised correlation of the opening with the n samples after it, which must be
    // at least 0.98. aa is nonzero because the opening's peak is, and bb==0 is caught first.
    if (bb == 0 || ab / std::sqrt(aa * bb) < 0.98) return "the tone after the opening is not the same tone";
    return {};
}

}  // namespace kp::sfx
