#include "server/StaticFiles.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef KP_STATIC_FROM_BIN
#define KP_STATIC_FROM_BIN "../share/kelpmoor-scores/static"
#endif

namespace kp::scores {

namespace fs = std::filesystem;

namespace {

std::string ContentType(std::string_view name) {
    auto endsWith = [name](std::string_view suffix) {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (endsWith(".png")) return "image/png";
    if (endsWith(".svg")) return "image/svg+xml";
    if (endsWith(".ico")) return "image/x-icon";
    return "application/octet-stream";
}

// A strong validator: the first half of the body's SHA-256.
std::string Etag(const std::string& body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(body.data(), body.size(), digest, &size, EVP_sha256(), nullptr) != 1) size = 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned int i = 0; i < size / 2; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 15];
    }
    return tag + "\"";
}

bool ReadSmallFile(const fs::path& path, std::string& body, std::string& error) {
    std::error_code ec;
    // A link could lead anywhere; only plain files count.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        error = path.string() + " is missing or not a plain file";
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxStaticFileSize) {
        error = path.string() + (ec ? ": " + ec.message() : " is larger than " + std::to_string(kMaxStaticFileSize) + " bytes");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    body.assign(static_cast<size_t>(size), '\0');
    if (!in.read(body.data(), static_cast<std::streamsize>(size)) || in.peek() != std::ifstream::traits_type::eof()) {
        error = "cannot read " + path.string() + " whole";
        return false;
    }
    return true;
}

}  // namespace

StaticFiles StaticFiles::Load(const std::string& dir, std::string& error) {
    StaticFiles files;
    for (std::string_view name : kStaticNames) {
        StaticFile file;
        if (!ReadSmallFile(fs::path(dir) / name, file.body, error)) return StaticFiles{};
        file.contentType = ContentType(name);
        file.etag = Etag(file.body);
        files.files_.emplace(std::string(name), std::move(file));
    }
    return files;
}

const StaticFile* StaticFiles::Find(std::string_view path) const {
    constexpr std::string_view prefix = "/static/";
    if (path.substr(0, prefix.size()) != prefix) return nullptr;
    const auto it = files_.find(path.substr(prefix.size()));
    return it == files_.end() ? nullptr : &it->second;
}

std::string DefaultStaticDir(const std::string& exePath) {
    std::error_code ec;
    fs::path exe = fs::canonical(exePath, ec);
    if (ec) exe = exePath;
    const fs::path here = exe.parent_path().empty() ? fs::path(".") : exe.parent_path();
    const fs::path built = here / "server-static";
    if (fs::is_directory(built, ec)) return built.string();
    return (here / KP_STATIC_FROM_BIN).lexically_normal().string();
}

}  // namespace kp::scores
