#pragma once
// The few pictures the table page shows (its banner and favicon), read once
// at start-up from a folder and served from memory under /static/.
#include <map>
#include <string>
#include <string_view>

namespace kp::scores {

struct StaticFile {
    std::string body;
    std::string contentType;
    std::string etag;  // quoted, as the ETag header carries it
};

class StaticFiles {
public:
    // The fixed set of names in `dir`; each must be there, a regular file and
    // small. On any fault `error` says which and the set is empty.
    static StaticFiles Load(const std::string& dir, std::string& error);

    // "/static/NAME" for a loaded NAME exactly; nullptr for anything else.
    const StaticFile* Find(std::string_view path) const;

    bool Empty() const { return files_.empty(); }

private:
    std::map<std::string, StaticFile, std::less<>> files_;
};

// The names StaticFiles loads.
inline constexpr std::string_view kStaticNames[] = {"header.png", "header@2x.png", "favicon.png"};
// No file of the set may be larger.
inline constexpr size_t kMaxStaticFileSize = 1 << 20;

// Where the files are for an executable at `exePath`: the build tree's
// server-static folder beside it, else the installed
// ../share/kelpmoor-scores/static (returned also when neither exists, so an
// error can name it).
std::string DefaultStaticDir(const std::string& exePath);

}  // namespace kp::scores
