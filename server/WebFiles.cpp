/*
 * Loads the browser build's files into memory once and serves them by name. Load reads each
 * plain-named regular file of the folder, with a size cap per file and in total. It then gives
 * each file the plain body of NAME.br and NAME.gz as its compressed forms when those files were
 * loaded too. Find maps a "/web/NAME" path to a loaded entry, and For picks which of an entry's
 * forms a request's Accept-Encoding gets.
 */
#include "server/WebFiles.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "server/Negotiation.h"
#include "server/StaticFiles.h"

namespace kp::scores {

namespace fs = std::filesystem;

namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// No slash, no dot-dot, nothing hidden: a name that can only mean a file
// of the folder itself.
bool PlainName(std::string_view name) {
    // The first character must be a letter or digit, and later ones may also be '.', '_' or '-'.
    // So ".hidden", "a/b" and ".." fail while "app.wasm.br" passes.
    if (name.empty() || name.size() > 255) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && (i == 0 || (c != '.' && c != '_' && c != '-'))) return false;
    }
    return true;
}

}  // namespace

// The first matching suffix wins; unlisted ones such as "app.js.br" get application/octet-stream.
std::string WebContentType(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".wasm", "application/wasm"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [suffix, type] : kTypes)
        if (EndsWith(name, suffix)) return std::string(type);
    return "application/octet-stream";
}

WebFile::Form WebFile::For(std::string_view acceptEncoding) const {
    // A form that was not loaded scores 0, so it can never be chosen; Brotli wins ties, and the
    // plain body answers when neither quality is above 0.
    const int br = brotli ? AcceptedQuality(acceptEncoding, "br") : 0;
    const int gz = gzip ? AcceptedQuality(acceptEncoding, "gzip") : 0;
    // The pointer points into this WebFile's own optional, so it stays valid only as long as the
    // WebFile does.
    if (br > 0 && br >= gz) return {&*brotli, "br"};
    if (gz > 0) return {&*gzip, "gzip"};
    return {&plain, nullptr};
}

WebFiles WebFiles::Load(const std::string& dir) {
    WebFiles files;
    std::error_code ec;
    size_t total = 0;
    // With the error-code overloads, the first error ends the loop, and it is thrown after the
    // loop.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Links are left out too: one could lead anywhere.
        if (!PlainName(name) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::string body;
        std::string error;
        if (!ReadPlainFile(it->path().string(), kMaxWebFileSize, body, error))
            throw std::runtime_error("the browser build: " + error);
        total += body.size();
        // The total is checked as each file is added, so loading stops at the first file that
        // takes the sum past the cap.
        if (total > kMaxWebTotalSize)
            throw std::runtime_error("the browser build in " + dir + " is larger than " +
                                     std::to_string(kMaxWebTotalSize >> 20) + " MiB");
        WebFile file;
        file.contentType = WebContentType(name);
        file.plain.etag = ContentEtag(body);
        file.plain.bytes = std::make_shared<const std::string>(std::move(body));
        files.files_.emplace(name, std::move(file));
    }
    if (ec) throw std::runtime_error("cannot read the browser build's folder " + dir + ": " + ec.message());
    // A copy is one of its file's forms only where that file is there
    // too; it is served under its own name as well, as any other file.
    for (auto& [name, file] : files.files_) {
        // The lambda copies the plain WebBody of NAME.br or NAME.gz, sharing its bytes through the
        // shared_ptr and keeping that copy's own ETag.
        const auto copy = [&files, &name = name](std::string_view suffix) -> std::optional<WebBody> {
            const auto found = files.files_.find(name + std::string(suffix));
            if (found == files.files_.end()) return std::nullopt;
            return found->second.plain;
        };
        file.brotli = copy(".br");
        file.gzip = copy(".gz");
    }
    return files;
}

const WebFile* WebFiles::Find(std::string_view path) const {
    constexpr std::string_view prefix = "/web/";
    // The name is tested by PlainName again before lookup, so a path like "/web/../x" fails; the
    // map's std::less<> finds a string_view key without building a string.
    if (path.substr(0, prefix.size()) != prefix) return nullptr;
    const std::string_view name = path.substr(prefix.size());
    if (!PlainName(name)) return nullptr;
    const auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace kp::scores
