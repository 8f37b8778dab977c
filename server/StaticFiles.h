#pragma once
// The few pictures the table page shows (its banner and favicon), read once
// at start-up from a folder and served from memory under /static/.
#include <cstddef>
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

// A strong validator of a body (quoted, as the ETag header carries it):
// the first half of its SHA-256 in hex.
std::string ContentEtag(std::string_view body);

// The whole of a plain file (never through a link) of at most maxSize
// bytes into `body`; false with `error` saying why not.
bool ReadPlainFile(const std::string& path, size_t maxSize, std::string& body, std::string& error);

// Where the files are for an executable at `exePath`: the build tree's
// server-static folder beside it, else the installed
// ../share/kelpmoor-scores/static (returned also when neither exists, so an
// error can name it).
std::string DefaultStaticDir(const std::string& exePath);

}  // namespace kp::scores
