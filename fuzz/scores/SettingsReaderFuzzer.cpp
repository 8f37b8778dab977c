// Any file reads without a crash, within its bounds; and what a file tells
// the game, written out again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scores/SettingsFile.h"

namespace {

bool Plain(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kp::SettingsRead read =
        kp::ReadSettings(std::string_view(reinterpret_cast<const char*>(data), size));

    int last = 0;
    for (int line : read.damagedLines) {
        if (line <= last || line > kp::kSettingsLineCount) abort();
        last = line;
    }
    if (read.country && !Plain(*read.country)) abort();
    if (read.playerName && !Plain(*read.playerName)) abort();

    kp::SettingsSnapshot s;
    s.fullScreen = read.switchToFullScreen;
    s.music = !read.musicOff;
    s.sound = !read.soundOff;
    s.country = read.country.value_or("");
    s.playerName = read.playerName.value_or("");
    for (size_t i = 0; i < 10; ++i) {
        if (read.names[i] && !Plain(*read.names[i])) abort();
        s.rows[i] = {read.names[i].value_or("KEPT"), read.scores[i].value_or(-7)};
    }
    const kp::SettingsRead again = kp::ReadSettings(kp::FormatSettings(s));
    if (!again.damagedLines.empty()) abort();
    if (again.switchToFullScreen != s.fullScreen || again.musicOff == s.music || again.soundOff == s.sound) abort();
    if (again.country != s.country || again.playerName != s.playerName) abort();
    for (size_t i = 0; i < 10; ++i) {
        // An empty name is written as an empty line, which leaves a row as it is.
        const auto name = s.rows[i].name.empty() ? std::nullopt : std::optional(s.rows[i].name);
        if (again.names[i] != name || again.scores[i] != s.rows[i].score) abort();
    }
    return 0;
}
