#pragma once
// The game's browser build (--web DIR): every plain file directly in its
// folder, read once at start-up and served from memory under /web/, with
// the compressed copies its build made beside each (NAME.br, NAME.gz).
// Nothing is read from the folder after start-up, so no request can reach
// anything but what was loaded.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kp::scores {

// One form of a file, as sent.
struct WebBody {
    std::shared_ptr<const std::string> bytes;
    std::string etag;  // quoted, as the ETag header carries it
};

struct WebFile {
    std::string contentType;
    WebBody plain;
    std::optional<WebBody> brotli;
    std::optional<WebBody> gzip;

    bool Compressed() const { return brotli || gzip; }

    struct Form {
        const WebBody* body;
        const char* encoding;  // for Content-Encoding; nullptr: the plain file
    };
    // The form a request's Accept-Encoding takes best: the copy it wants
    // most, Brotli before gzip when it wants both alike, else the plain file.
    Form For(std::string_view acceptEncoding) const;
};

class WebFiles {
public:
    // The files of `dir` whose names are plain ([A-Za-z0-9][A-Za-z0-9._-]*)
    // and which are regular files, not links; the rest is left out. Throws
    // std::runtime_error when the folder or one of those files cannot be
    // read, or they are too large.
    static WebFiles Load(const std::string& dir);

    // "/web/NAME" for a loaded NAME exactly; nullptr for anything else.
    const WebFile* Find(std::string_view path) const;

    size_t Count() const { return files_.size(); }

private:
    std::map<std::string, WebFile, std::less<>> files_;
};

// The media type the browser build's file of this name is served as.
std::string WebContentType(std::string_view name);

// No file of the build may be larger, nor all of them together.
inline constexpr size_t kMaxWebFileSize = size_t{64} << 20;
inline constexpr size_t kMaxWebTotalSize = size_t{256} << 20;

}  // namespace kp::scores
