#pragma once
// The settings and high-score file as text: what each of its 25 lines holds,
// how it is written and how it is read back. No game headers, so tests and
// fuzzers can use it alone; TMainForm::LoadSettings and SaveSettings
// (scores/Settings.cpp) connect it to the game.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kp {

inline constexpr const char* kSettingsFileName = "Config.cfg";
inline constexpr int kSettingsLineCount = 25;
// A typed name or country is at most 10 characters (16 symbols) and a score
// at most 11 (18 symbols); a line far longer than that is damage, not data.
// Measured without the line end. 256 symbols decode to at most 160 bytes,
// which the writer pads to 160 and encodes in 256 symbols again, so whatever
// is read is also written back readably.
inline constexpr size_t kMaxSettingsLineLength = 256;
// Reading stops after this many bytes whatever the file holds, so a huge
// file or an endless line costs neither time nor memory.
inline constexpr size_t kMaxSettingsReadBytes = 64 * 1024;

struct SettingsRow {
    std::string name;
    int32_t score = 0;
};

// Everything the game writes.
struct SettingsSnapshot {
    bool fullScreen = false;
    bool music = true;
    bool sound = true;
    std::string country;
    std::string playerName;
    std::array<SettingsRow, 10> rows;
};

// What a file tells the game. An empty optional leaves the game's value as it
// was: the line said nothing (an empty row line) or was damaged.
struct SettingsRead {
    bool switchToFullScreen = false;  // line 1 is present or missing but not "false"
    bool musicOff = false;
    bool soundOff = false;
    std::optional<std::string> country;
    std::optional<std::string> playerName;
    std::array<std::optional<std::string>, 10> names;
    std::array<std::optional<int32_t>, 10> scores;
    std::vector<int> damagedLines;  // line numbers from 1, in order
};

// Appends "%" up to a multiple of 5 bytes so the encoding comes back exact.
std::string PadWithPercent(std::string text);
// Removes every trailing "%".
std::string StripPercent(std::string text);

// The whole file: 25 encoded lines, each ended by CR LF.
std::string FormatSettings(const SettingsSnapshot& settings);

// Reads at most 25 lines of at most kMaxSettingsLineLength characters and at
// most kMaxSettingsReadBytes bytes in all. A missing line reads as empty; a
// damaged line (over-long, a text with control bytes, a score that is not a
// 32-bit decimal number) is listed in damagedLines and skipped, and the rest
// is still read. An over-long flag line (1 to 3) is listed but still decoded
// from what was read of it.
SettingsRead ReadSettings(std::istream& in);
SettingsRead ReadSettings(std::string_view contents);

// Replaces the file at `path` so that it holds either its old contents or all
// of `contents`, never a part: the new text goes to a temporary file beside
// it, is flushed to disk and renamed over the old one. A symbolic link is
// followed: the file it points to is replaced and the link stays, except
// where the kernel's protected-symlinks rule would refuse it (a link owned by
// another user in a world-writable sticky folder such as /tmp). The new
// file keeps the old one's permissions. On failure the old file stays as it
// was and `error` says why.
bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string& error);

}  // namespace kp
