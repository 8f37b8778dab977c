/*
 * Loads a fixed list of static files from one directory into memory and later serves them by URL
 * path. Load reads each listed name through ReadPlainFile, picks a content type from the name's
 * suffix, hashes the bytes into an ETag, and stores the result in a map keyed by name. Find maps a
 * "/static/" request path onto that map. DefaultStaticDir picks the directory relative to the
 * running executable.
 */
#include "server/StaticFiles.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#ifndef KP_STATIC_FROM_BIN
#define KP_STATIC_FROM_BIN "../share/kelpmoor-scores/static"
#endif

namespace kp::scores {

namespace fs = std::filesystem;

namespace {

// Matching is case-sensitive, so "logo.PNG" falls through to application/octet-stream.
std::string ContentType(std::string_view name) {
    auto endsWith = [name](std::string_view suffix) {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (endsWith(".png")) return "image/png";
    if (endsWith(".svg")) return "image/svg+xml";
    if (endsWith(".ico")) return "image/x-icon";
    return "application/octet-stream";
}

}  // namespace

std::string ContentEtag(std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest leaves size at 0, and the loop then yields the empty quoted tag.
    if (EVP_Digest(body.data(), body.size(), digest, &size, EVP_sha256(), nullptr) != 1) size = 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    // Only the first half of the digest is encoded: SHA-256's 32 bytes give 16, which is 32 hex
    // characters between the quotes.
    for (unsigned int i = 0; i < size / 2; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 15];
    }
    return tag + "\"";
}

bool ReadPlainFile(const std::string& path, size_t maxSize, std::string& body, std::string& error) {
    // Checked on the open file, so a link swapped in meanwhile is refused
    // rather than followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    // O_NONBLOCK keeps a FIFO from stalling the open, and the S_ISREG test then rejects it along
    // with anything else that is not a regular file.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        error = path + " is missing or not a plain file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        error = path + " is larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    // One byte more than it claims, to see it did not grow meanwhile.
    body.assign(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    for (ssize_t n; got < body.size() && (n = ::read(fd, body.data() + got, body.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Reading stops at end of file, on an error, or after st_size+1 bytes. Any count other than
    // st_size means the file shrank, grew, or failed to read.
    if (got != static_cast<size_t>(st.st_size)) {
        error = "cannot read " + path + " whole";
        return false;
    }
    body.resize(got);
    return true;
}

StaticFiles StaticFiles::Load(const std::string& dir, std::string& error) {
    StaticFiles files;
    for (std::string_view name : kStaticNames) {
        StaticFile file;
        // One unreadable file aborts the whole load with an empty set, leaving ReadPlainFile's
        // message in error.
        if (!ReadPlainFile((fs::path(dir) / name).string(), kMaxStaticFileSize, file.body, error)) return StaticFiles{};
        file.contentType = ContentType(name);
        file.etag = ContentEtag(file.body);
        files.files_.emplace(std::string(name), std::move(file));
    }
    return files;
}

const StaticFile* StaticFiles::Find(std::string_view path) const {
    constexpr std::string_view prefix = "/static/";
    if (path.substr(0, prefix.size()) != prefix) return nullptr;
    // The remainder is looked up verbatim with no path resolution, so only exact listed names
    // match. A path shorter than the prefix also yields null.
    const auto it = files_.find(path.substr(prefix.size()));
    return it == files_.end() ? nullptr : &it->second;
}

std::string DefaultStaticDir(const std::string& exePath) {
    std::error_code ec;
    fs::path exe = fs::canonical(exePath, ec);
    // If the path cannot be resolved, for example because it does not exist, it is used exactly as
    // given.
    if (ec) exe = exePath;
    const fs::path here = exe.parent_path().empty() ? fs::path(".") : exe.parent_path();
    const fs::path built = here / "server-static";
    if (fs::is_directory(built, ec)) return built.string();
    // With the default relative path, /opt/kp/bin/server and no server-static beside it gives
    // /opt/kp/share/kelpmoor-scores/static.
    return (here / KP_STATIC_FROM_BIN).lexically_normal().string();
}

}  // namespace kp::scores
