#pragma once
// Where an installed or a built game finds its files, and the per-user
// folder the desktop launcher starts it in.
#include <string>

namespace kp {

// The folder holding Data/ and Music/: the executable's own folder when
// Data/ is beside it (a build folder), else the installed share folder
// relative to it (../share/kelpmoor-raid from bin/). When neither has Data/,
// the executable's folder, so the error names the place a build would use.
std::string FindDataDir(const std::string& executableDir);

// $XDG_DATA_HOME/kelpmoor-raid, or $HOME/.local/share/kelpmoor-raid when
// XDG_DATA_HOME is unset, empty or relative. Empty, with a reason, when
// neither gives an absolute folder. Either pointer may be null (unset).
std::string PerUserDir(const char* xdgDataHome, const char* home, std::string& why);

// `dir` made absolute against the current folder (unchanged when it is already).
std::string AbsoluteFolder(const std::string& dir);

// Creates `dir` (and its parents) if needed and makes it the current folder.
bool EnterDirectory(const std::string& dir, std::string& why);

}  // namespace kp
