/*
 * Resolves the game's folders: where Data/ lives, the per-user folder, absolute forms of paths,
 * and entering a folder. The filesystem calls use error_code overloads, so failures come back as a
 * return value or a reason string rather than as exceptions.
 */
#include "app/InstallPaths.h"

#include <filesystem>
#include <system_error>

namespace kp {

namespace fs = std::filesystem;

std::string FindDataDir(const std::string& executableDir) {
    std::error_code ec;
    // An empty executableDir is probed as "." but returned unchanged, so callers keep the form
    // they passed.
    const fs::path here = executableDir.empty() ? fs::path(".") : fs::path(executableDir);
    if (fs::is_directory(here / "Data", ec)) return executableDir;
    const fs::path installed = here / KP_DATA_FROM_BIN;
    if (fs::is_directory(installed / "Data", ec)) return installed.lexically_normal().string();
    return executableDir;
}

std::string PerUserDir(const char* xdgDataHome, const char* home, std::string& why) {
    fs::path base;
    // A relative XDG_DATA_HOME is passed over in favour of HOME.
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
        base = xdgDataHome;
    } else if (home && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".local" / "share";
    } else {
        why = "neither XDG_DATA_HOME nor HOME names an absolute folder";
        return {};
    }
    return (base / "kelpmoor-raid").string();
}

std::string AbsoluteFolder(const std::string& dir) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir, ec);
    // When the path cannot be made absolute, it is returned as given.
    return ec ? dir : absolute.lexically_normal().string();
}

bool EnterDirectory(const std::string& dir, std::string& why) {
    std::error_code ec;
    // A folder that already exists gives no error, so each start can call this.
    fs::create_directories(dir, ec);
    if (ec) {
        why = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    fs::current_path(dir, ec);
    if (ec) {
        why = "cannot enter " + dir + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace kp
