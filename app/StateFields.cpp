/*
 * Builds the tables the test driver uses to read and write named form members and to create
 * sprites by name. Bind turns a member pointer into a getter and a setter. The getter widens the
 * value to one of FieldValue's four types. The setter parses text by the member's type and rejects
 * text that does not parse fully or fit. GameStateFields and SpriteSpawners each build their table
 * once, on the first call, and return that same table afterwards.
 */
#include "app/StateFields.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kp {

namespace {

bool ParseBool(const std::string& t, bool& out) {
    // Only these four spellings are accepted; anything else, such as "TRUE" or "yes", fails and
    // leaves the output as it was.
    if (t == "true" || t == "1") return out = true, true;
    if (t == "false" || t == "0") return out = false, true;
    return false;
}

bool ParseInt(const std::string& t, int64_t& out) {
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, out);
    // Fails unless the whole text is one integer that fits int64_t: "12x", "", " 12" and "+5" are
    // rejected, as is any value from_chars reports out of range.
    return ec == std::errc() && p == end;
}

bool ParseReal(const std::string& t, double& out) {
    try {
        size_t used = 0;
        out = std::stod(t, &used);
        // stod skips leading whitespace and accepts forms such as "1e3" or "inf", but text with
        // anything left over, infinity and NaN are refused; its exceptions for bad or out-of-range
        // text become false.
        return used == t.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

}  // namespace

template <class T>
void FieldTable::Bind(const std::string& name, T TMainForm::*member) {
    StateField f;
    f.name = name;
    f.get = [member](const TMainForm& form) -> FieldValue {
        const T& v = form.*member;
        // bool and string come back unchanged, other floating types widen to double, and every
        // remaining type goes to int64_t.
        if constexpr (std::is_same_v<T, bool>) return v;
        else if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_floating_point_v<T>) return static_cast<double>(v);
        else return static_cast<int64_t>(v);
    };
    f.set = [member](TMainForm& form, const std::string& text) -> bool {
        T& v = form.*member;
        if constexpr (std::is_same_v<T, bool>) {
            return ParseBool(text, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            v = text;
            return true;
        } else if constexpr (std::is_floating_point_v<T>) {
            double d = 0;
            if (!ParseReal(text, d)) return false;
            v = static_cast<T>(d);
            return true;
        } else {
            int64_t i = 0;
            // The range check uses the member's own type, so "300" is refused for an 8-bit field
            // rather than wrapped.
            if (!ParseInt(text, i) || i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return false;
            v = static_cast<T>(i);
            return true;
        }
    };
    fields_.push_back(std::move(f));
}

// Linear search by exact name; if a name is bound twice, the first binding wins.
const StateField* FieldTable::Find(const std::string& name) const {
    for (const StateField& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

const FieldTable& GameStateFields() {
    // A function-local static: built on the first call, with initialization the language makes
    // thread-safe, and then shared by every later caller.
    static const FieldTable table = [] {
        using F = TMainForm;
        FieldTable t;
        t.Bind("Screen", &F::Screen);
        t.Bind("Level", &F::Level);
        t.Bind("Score", &F::Score);
        t.Bind("Lives", &F::Lives);
        t.Bind("Speed", &F::Speed);
        t.Bind("Distance", &F::Distance);
        t.Bind("LevelLength", &F::LevelLength);
        t.Bind("Health", &F::Health);
        t.Bind("GameRunning", &F::GameRunning);
        t.Bind("GameOver", &F::GameOver);
        t.Bind("Paused", &F::Paused);
        t.Bind("TypeDelay", &F::TypeDelay);
        t.Bind("CaretBlink", &F::CaretBlink);
        t.Bind("GameFullScreen", &F::GameFullScreen);
        t.Bind("GameSound", &F::GameSound);
        t.Bind("GameMusic", &F::GameMusic);
        t.Bind("GameMainExit", &F::GameMainExit);
        t.Bind("GameClearHighScore", &F::GameClearHighScore);
        t.Bind("GameEnterName", &F::GameEnterName);
        t.Bind("GameSendResult", &F::GameSendResult);
        t.Bind("GamegoEdit", &F::GamegoEdit);
        t.Bind("Country", &F::Country);
        t.Bind("PlayerName", &F::PlayerName);
        // The game screen.
        t.Bind("BossActive", &F::BossActive);
        t.Bind("BossHealth", &F::BossHealth);
        t.Bind("GunsAmmo", &F::GunsAmmo);
        t.Bind("GunsMounted", &F::GunsMounted);
        t.Bind("BulletInFlight", &F::BulletInFlight);
        t.Bind("ShieldOn", &F::ShieldOn);
        t.Bind("ShieldSeconds", &F::ShieldSeconds);
        t.Bind("Invulnerable", &F::Invulnerable);
        t.Bind("Stalled", &F::Stalled);
        t.Bind("CarInAbyss", &F::CarInAbyss);
        t.Bind("RowMarkerHit", &F::RowMarkerHit);
        t.Bind("CarX", &F::CarX);
        t.Bind("CarY", &F::CarY);
        t.Bind("MaxSpeed", &F::MaxSpeed);
        t.Bind("SpeedTimer", &F::SpeedTimer);
        t.Bind("SlowDownStep", &F::SlowDownStep);
        t.Bind("AccelDelay", &F::AccelDelay);
        t.Bind("BlinkTimer", &F::BlinkTimer);
        // Menus and input.
        t.Bind("HelpPage", &F::HelpPage);
        t.Bind("MouseX", &F::MouseX);
        t.Bind("MouseY", &F::MouseY);
        t.Bind("HoverSoundArmed", &F::HoverSoundArmed);
        t.Bind("RestartMenuMusic", &F::RestartMenuMusic);
        t.Bind("CountryWidth", &F::CountryWidth);
        t.Bind("SongOrder", &F::SongOrder);
        return t;
    }();
    return table;
}

const SpawnTable& SpriteSpawners() {
    static const SpawnTable table = [] {
        SpawnTable t;
        // Filled by RegisterGameSpawners on the first call only.
        RegisterGameSpawners(t);
        return t;
    }();
    return table;
}

}  // namespace kp
