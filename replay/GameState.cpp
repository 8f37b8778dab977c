/*
 * Captures the game's state on the main form as an ordered list of name/text pairs and writes such
 * lists back; a replay's start state is built from them. TakeValues fixes the order and the text
 * of every value, writing doubles through ShortestText so texts match byte for byte. PutValues
 * parses each pair back within strict ranges and throws ReplayError on any name or value it cannot
 * use. PutSurroundings lets a replay set only the player's own surroundings, each value checked
 * first against what a real game can hold. StartDifference compares a computed start with the
 * recorded one, and StateHash folds the same pairs plus the RNG, clock and sprites into one 64-bit
 * value.
 */
#include "replay/GameState.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <climits>
#include <string_view>
#include <cstdint>

#include "app/StateFields.h"
#include "replay/DoubleText.h"
#include "replay/InputStream.h"
#include "replay/ReplayFile.h"

namespace kp::replay {

namespace {

// Where the music has got to depends on the speakers, not on the game.
bool BelongsToDesktop(const std::string& name) { return name == "SongOrder"; }

std::string Flag(bool v) { return v ? "1" : "0"; }

// Packs the four directions into bits 1 up, 2 down, 4 left and 8 right. PutValues unpacks "Keys"
// with the same bits, so up and left held give 5.
uint8_t DirectionBits(Directions d) {
    return static_cast<uint8_t>((d.up ? 1 : 0) | (d.down ? 2 : 0) | (d.left ? 4 : 0) | (d.right ? 8 : 0));
}

// Strings are kept as they are and bools become true/false. Doubles take the shortest text that
// reads back exactly, and every other alternative goes through std::to_string.
std::string Text(const FieldValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                return ShortestText(x);
            } else {
                return std::to_string(x);
            }
        },
        v);
}

// The whole text must be a decimal int within [lo, hi] inclusive. A '+' sign, spaces, trailing
// characters or an out-of-range number throw a ReplayError that names the value.
int ParseSmall(const std::string& text, int lo, int hi, const std::string& name) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi)
        throw ReplayError("the start state holds a bad value for " + name);
    return v;
}

class Hasher {
public:
    // Each call continues from the previous hash, so the result depends on every byte fed in and
    // on their order.
    void Bytes(const void* p, size_t n) { h_ = Fnv1a(std::string_view(static_cast<const char*>(p), n), h_); }
    void Str(const std::string& s) {
        // The length prefix keeps string boundaries in the hash, so "ab","c" and "a","bc" feed
        // different bytes.
        U64(s.size());
        Bytes(s.data(), s.size());
    }
    // Feeds the eight bytes of v as they lie in memory.
    void U64(uint64_t v) { Bytes(&v, sizeof v); }
    void F64(double v) {
        uint64_t bits = 0;
        // Hashes the bit pattern rather than the number, so 0.0 and -0.0 hash differently.
        std::memcpy(&bits, &v, sizeof bits);
        U64(bits);
    }
    uint64_t Value() const { return h_; }

private:
    // The 64-bit FNV offset basis, the usual starting value for FNV-1a.
    uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

NamedValues TakeValues(const TMainForm& form) {
    // The order is fixed: named state fields, edit boxes, timers, controller buttons then axes,
    // the high-score table, then the loose form members. StartDifference compares lists by
    // position, so changing this order or set changes what every recorded start state must
    // contain.
    NamedValues out;
    for (const StateField& f : GameStateFields().All())
        if (!BelongsToDesktop(f.name)) out.emplace_back(f.name, Text(f.get(form)));
    out.emplace_back("Edit1", form.Edit1.Text);
    out.emplace_back("Edit2", form.Edit2.Text);
    // Each timer is written as "enabled,interval,remaining", for example "1,5000,1200".
    for (const TTimer* t : form.Timers.All())
        out.emplace_back("timer:" + t->Name(), std::string(t->Enabled() ? "1," : "0,") + std::to_string(t->Interval()) +
                                                   "," + std::to_string(t->Remaining()));
    for (int i = 0; i < kPadButtonCount; ++i)
        out.emplace_back(std::string("pad:") + PadButtonName(static_cast<PadButton>(i)),
                         form.Pad.IsDown(static_cast<PadButton>(i)) ? "1" : "0");
    for (int i = 0; i < kPadAxisCount; ++i)
        out.emplace_back(std::string("pad:") + PadAxisName(static_cast<PadAxis>(i)),
                         std::to_string(form.Pad.Value(static_cast<PadAxis>(i))));
    // What the game reads that the named fields leave out: the table (leaving
    // a game goes to name entry or not by it), the display mode (a switch
    // mid-game reads the window or not by it), the last polled directions.
    for (size_t i = 0; i < form.HighScores.size(); ++i)
        out.emplace_back("high:" + std::to_string(i),
                         std::to_string(form.HighScores[i].score) + "," + form.HighScores[i].name);
    out.emplace_back("SurfaceFullScreen", Flag(form.SurfaceFullScreen));
    // An unset optional is written as the empty string, which PutValues turns back into reset().
    out.emplace_back("FullScreenOnFile", form.FullScreenOnFile ? Flag(*form.FullScreenOnFile) : "");
    out.emplace_back("ResizePending", Flag(form.ResizePending));
    out.emplace_back("AboutLogoShown", Flag(form.AboutLogoShown));
    out.emplace_back("Keys", std::to_string(DirectionBits(form.Keys)));
    out.emplace_back("CarZ", std::to_string(form.CarZ));
    out.emplace_back("GunsIndicatorY", std::to_string(form.GunsIndicatorY));
    out.emplace_back("ShieldIndicatorY", std::to_string(form.ShieldIndicatorY));
    return out;
}

void PutValues(TMainForm& form, const NamedValues& values) {
    // Pairs are applied in list order, so a later pair for the same name overwrites an earlier
    // one. The special names and prefixes are tried before the general field table.
    for (const auto& [name, value] : values) {
        if (name == "Edit1" || name == "Edit2") {
            (name == "Edit1" ? form.Edit1 : form.Edit2).Text = value;
            continue;
        }
        if (name.starts_with("timer:")) {
            TTimer* timer = nullptr;
            // The loop does not stop at a match, so the last timer with that name is used.
            for (TTimer* t : form.Timers.All())
                if ("timer:" + t->Name() == name) timer = t;
            // For "1,5000,1200", comma is 1 and second is 6, giving interval 5000 and remaining
            // 1200. remaining may not exceed the interval, and a value without two commas is
            // reported as an unknown timer.
            const size_t comma = value.find(',');
            const size_t second = comma == std::string::npos ? comma : value.find(',', comma + 1);
            if (!timer || second == std::string::npos) throw ReplayError("the start state holds an unknown timer " + name);
            const int interval = ParseSmall(value.substr(comma + 1, second - comma - 1), 0, 1 << 30, name);
            const int remaining = ParseSmall(value.substr(second + 1), 0, interval, name);
            // The timer is first disabled and given its interval, and the remaining time is
            // applied only when the flag is 1. "0,5000,0" therefore leaves it stopped.
            timer->SetEnabled(false);
            timer->SetInterval(interval);
            if (ParseSmall(value.substr(0, comma), 0, 1, name) == 1) timer->SetRemaining(static_cast<uint64_t>(remaining));
            continue;
        }
        if (name.starts_with("pad:")) {
            const std::string part = name.substr(4);
            bool found = false;
            // Button names are tried before axis names, and `found` ends both loops at the first
            // match. Buttons take 0 or 1, axes a signed 16-bit value.
            for (int i = 0; i < kPadButtonCount && !found; ++i)
                if (part == PadButtonName(static_cast<PadButton>(i))) {
                    form.Pad.SetHeld(static_cast<PadButton>(i), ParseSmall(value, 0, 1, name) == 1);
                    found = true;
                }
            for (int i = 0; i < kPadAxisCount && !found; ++i)
                if (part == PadAxisName(static_cast<PadAxis>(i))) {
                    form.Pad.Axis(static_cast<PadAxis>(i), ParseSmall(value, -32768, 32767, name));
                    found = true;
                }
            if (!found) throw ReplayError("the start state holds an unknown controller part " + name);
            continue;
        }
        if (name.starts_with("high:")) {
            // The row index, 0 to 9, comes from the name, as in "high:3". The value splits at its
            // first comma, so the name part keeps any later commas.
            const size_t i = static_cast<size_t>(ParseSmall(name.substr(5), 0, 9, name));
            const size_t comma = value.find(',');
            if (comma == std::string::npos) throw ReplayError("the start state holds a bad value for " + name);
            form.HighScores[i].score = ParseSmall(value.substr(0, comma), INT32_MIN, INT32_MAX, name);
            form.HighScores[i].name = value.substr(comma + 1);
            continue;
        }
        if (name == "SurfaceFullScreen") { form.SurfaceFullScreen = ParseSmall(value, 0, 1, name) == 1; continue; }
        if (name == "ResizePending") { form.ResizePending = ParseSmall(value, 0, 1, name) == 1; continue; }
        if (name == "AboutLogoShown") { form.AboutLogoShown = ParseSmall(value, 0, 1, name) == 1; continue; }
        if (name == "FullScreenOnFile") {
            if (value.empty()) form.FullScreenOnFile.reset();
            else form.FullScreenOnFile = ParseSmall(value, 0, 1, name) == 1;
            continue;
        }
        if (name == "Keys") {
            // Uses the same bits as DirectionBits.
            const int b = ParseSmall(value, 0, 15, name);
            form.Keys = Directions{(b & 1) != 0, (b & 2) != 0, (b & 4) != 0, (b & 8) != 0};
            continue;
        }
        if (name == "CarZ") { form.CarZ = ParseSmall(value, INT32_MIN, INT32_MAX, name); continue; }
        if (name == "GunsIndicatorY") { form.GunsIndicatorY = ParseSmall(value, INT32_MIN, INT32_MAX, name); continue; }
        if (name == "ShieldIndicatorY") { form.ShieldIndicatorY = ParseSmall(value, INT32_MIN, INT32_MAX, name); continue; }
        // Any other name goes to the named field table. SongOrder is refused there too, matching
        // its absence from TakeValues.
        const StateField* f = BelongsToDesktop(name) ? nullptr : GameStateFields().Find(name);
        if (!f) throw ReplayError("the start state holds an unknown value " + name);
        if (!f->set(form, value)) throw ReplayError("the start state holds a bad value for " + name);
    }
}

namespace {

// Accepts up to 10 bytes of ASCII letters and digits or bytes from 0xC0 up; the empty string
// passes.
bool IsNameText(const std::string& v) {
    if (v.size() > 10) return false;
    for (const char c : v) {
        const auto b = static_cast<unsigned char>(c);
        const bool ok = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0;
        if (!ok) return false;
    }
    return true;
}

// The whole text must parse as a 64-bit integer inside [lo, hi] inclusive.
bool IsWhole(const std::string& v, int64_t lo, int64_t hi) {
    int64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return ec == std::errc() && p == v.data() + v.size() && n >= lo && n <= hi;
}

bool IsFlag(const std::string& v) { return v == "0" || v == "1" || v == "true" || v == "false"; }

// A high-score row as the game writes it: a score, a comma, a name.
bool IsHighScoreRow(const std::string& v) {
    // Splits at the first comma: "1500,Ann" passes, while "-5,Ann" and "1500" do not.
    const size_t comma = v.find(',');
    return comma != std::string::npos && IsWhole(v.substr(0, comma), 0, INT32_MAX) && IsNameText(v.substr(comma + 1));
}

// The screen timer may still run from the splash or the game-over screen
// when a game starts: on, with one of its two intervals and no more left.
bool IsScreenTimer(const std::string& v) {
    // Accepts exactly "0,4000,0" or "0,5000,0", or "1," with either interval and then a remaining
    // time from 0 to that interval. "1,5000,250" passes, while "0,5000,10" and "1,4000,4500" do
    // not.
    for (const char* interval : {"4000", "5000"}) {
        const std::string off = std::string("0,") + interval + ",0";
        if (v == off) return true;
        const std::string on = std::string("1,") + interval + ",";
        if (v.starts_with(on) && IsWhole(v.substr(on.size()), 0, std::stoi(interval))) return true;
    }
    return false;
}

struct Surrounding {
    const char* name;  // a name, or a prefix ending in ':'
    bool (*valid)(const std::string& value);
};

// The player's own surroundings at a game's start: settings, the table, the
// name and country, where the pointer and the controller stood, what the
// menus left behind. A verifier takes these from the replay, each checked
// against what a real game can hold; everything else it computes.
const Surrounding kSurroundings[] = {
    {"GameFullScreen", IsFlag},
    {"SurfaceFullScreen", IsFlag},
    {"FullScreenOnFile", [](const std::string& v) { return v.empty() || IsFlag(v); }},
    {"GameSound", IsFlag},
    {"GameMusic", IsFlag},
    {"Country", IsNameText},
    {"PlayerName", IsNameText},
    {"Edit1", IsNameText},
    {"Edit2", IsNameText},
    {"CountryWidth", [](const std::string& v) { return IsWhole(v, 0, 800); }},
    {"high:", IsHighScoreRow},
    {"MouseX", [](const std::string& v) { return IsWhole(v, 0, 799); }},
    {"MouseY", [](const std::string& v) { return IsWhole(v, 0, 599); }},
    {"Keys", [](const std::string& v) { return IsWhole(v, 0, 15); }},
    {"pad:", [](const std::string& v) { return IsWhole(v, -32768, 32767); }},
    {"HelpPage", [](const std::string& v) { return IsWhole(v, 1, 3); }},
    {"HoverSoundArmed", IsFlag},
    {"AboutLogoShown", IsFlag},
    {"ResizePending", IsFlag},
    {"RestartMenuMusic", IsFlag},
    {"timer:Timer1", IsScreenTimer},
};

// The first table entry that matches wins. An entry ending in ':' matches every name with that
// prefix, such as all "pad:" parts, while the others must match exactly.
const Surrounding* FindSurrounding(const std::string& name) {
    for (const Surrounding& s : kSurroundings) {
        const std::string_view n = s.name;
        if (n.ends_with(':') ? name.starts_with(n) : name == n) return &s;
    }
    return nullptr;
}

}  // namespace

bool IsSurrounding(const std::string& name) { return FindSurrounding(name) != nullptr; }

// Names outside the table are skipped without error. Every kept value is checked before PutValues
// runs, so one impossible value throws before any surrounding is written.
void PutSurroundings(TMainForm& form, const NamedValues& values) {
    NamedValues taken;
    for (const auto& [name, value] : values) {
        const Surrounding* s = FindSurrounding(name);
        if (!s) continue;
        if (!s->valid(value)) throw ReplayError("the start state holds a value no game can have for " + name);
        taken.emplace_back(name, value);
    }
    // PutValues still parses each kept value within its own ranges. For example, a "pad:" button
    // holding 5 passes the table check but not ParseSmall's range of 0 to 1.
    PutValues(form, taken);
}

// An empty result means the computed start matches the recording. Lists are compared by position,
// so the recorded pairs must be in TakeValues order; the first differing value is reported, as in
// "the start value CarZ is 7, not the 0 a game starts with".
std::string StartDifference(const TMainForm& form, const NamedValues& recorded) {
    const NamedValues actual = TakeValues(form);
    if (actual.size() != recorded.size()) return "the start state holds other values than a game starts with";
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i].first != recorded[i].first) return "the start state holds other values than a game starts with";
        if (actual[i].second != recorded[i].second)
            return "the start value " + actual[i].first + " is " + recorded[i].second + ", not the " +
                   actual[i].second + " a game starts with";
    }
    return {};
}

uint64_t StateHash(const TMainForm& form) {
    Hasher h;
    for (const auto& [name, value] : TakeValues(form)) {
        h.Str(name);
        h.Str(value);
    }
    // After the named pairs come the RNG state and the clock's start value, elapsed time and read
    // count. Then follow the sprite count and each sprite in engine order.
    h.U64(form.Rng.State());
    h.U64(form.Clock.StartValue());
    h.U64(form.Clock.ElapsedMs());
    h.U64(form.Clock.Reads());
    const SpriteEngine& e = form.SpriteEngine_;
    h.U64(static_cast<uint64_t>(e.Count()));
    SpriteFields extra;
    for (int i = 0; i < e.Count(); ++i) {
        const Sprite& s = *e.At(i);
        h.Str(s.ClassName());
        // A sprite without an image hashes as an empty name.
        h.Str(s.Image ? s.Image->name : std::string());
        h.F64(s.X);
        h.F64(s.Y);
        // Casting through int64 sign-extends negative values, so a Z of -1 hashes as all 64 bits
        // set.
        h.U64(static_cast<uint64_t>(static_cast<int64_t>(s.Z())));
        h.U64(static_cast<uint64_t>(static_cast<int64_t>(s.Width)));
        h.U64(static_cast<uint64_t>(static_cast<int64_t>(s.Height)));
        // Visible, Collides and Killed are packed into bits 1, 2 and 4 of one value.
        h.U64((s.Visible ? 1u : 0u) | (s.Collides ? 2u : 0u) | (s.Killed() ? 4u : 0u));
        h.U64(static_cast<uint64_t>(static_cast<int64_t>(s.CurrentFrame())));
        // The list is cleared for each sprite, so one sprite's extra fields never carry into the
        // next one's hash.
        extra.clear();
        s.ExtraFields(extra);
        for (const auto& [name, value] : extra) {
            h.Str(name);
            h.F64(value);
        }
    }
    return h.Value();
}

std::string HashText(uint64_t hash) {
    char buf[17];
    // Gives 16 lowercase hex digits, zero-padded, and the 17-byte buffer leaves room for the
    // terminating NUL. A hash of 255 prints as "00000000000000ff".
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
    return buf;
}

}  // namespace kp::replay
