/*
 * Keeps an ImageList's pictures in a map keyed by lower-cased name, filled from a library file or
 * one at a time through Add. LoadFromFile shares one cache across all ImageList objects, guarded
 * by a mutex and keyed by path, and reuses a file's pictures while its modification time and size
 * stay the same. The entries are shared pointers to const pictures, so the cache and the lists
 * hold the same pictures.
 */
#include "engine/ImageList.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "engine/ImageLibrary.h"

namespace kp {

namespace {
std::string Key(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}
}  // namespace

void ImageList::LoadFromFile(const std::string& path) {
    // The game switches libraries with every game it starts and ends; a file
    // that has not changed since it was last read is taken from memory.
    struct Cached {
        std::filesystem::file_time_type written;
        uintmax_t size = 0;
        std::unordered_map<std::string, ImageRef> items;
    };
    static std::mutex mutex;
    static std::map<std::string, Cached> cache;
    std::error_code ec;
    // When either query fails, ec stays set: the cache is neither consulted nor updated, and the
    // file is read afresh.
    const auto written = std::filesystem::last_write_time(path, ec);
    const uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
    std::lock_guard lock(mutex);
    auto it = cache.find(path);
    if (!ec && it != cache.end() && it->second.written == written && it->second.size == size) {
        items_ = it->second.items;
    } else {
        // A throw here comes before items_ or library_ changes, so a failed load leaves the
        // previous pictures.
        std::vector<LibraryPicture> pictures = ReadImageLibraryFile(path);
        std::unordered_map<std::string, ImageRef> items;
        for (LibraryPicture& p : pictures) {
            Bitmap bitmap(static_cast<int>(p.width), static_cast<int>(p.height), std::move(p.pixels), p.patternWidth,
                          p.patternHeight);
            items[Key(p.name)] = std::make_shared<const PictureItem>(PictureItem{p.name, std::move(bitmap)});
        }
        if (!ec) cache[path] = Cached{written, size, items};
        items_ = std::move(items);
    }
    const size_t slash = path.find_last_of('/');
    // Only the part after the last '/' is kept for messages: "data/sea.dxg" gives "sea.dxg".
    library_ = slash == std::string::npos ? path : path.substr(slash + 1);
}

void ImageList::Add(const std::string& name, Bitmap bitmap) {
    items_[Key(name)] = std::make_shared<const PictureItem>(PictureItem{name, std::move(bitmap)});
}

void ImageList::Clear() { items_.clear(); }

ImageRef ImageList::Find(const std::string& name) const {
    auto it = items_.find(Key(name));
    if (it == items_.end()) throw ImageError("the picture \"" + name + "\" is not in the image library " + library_);
    return it->second;
}

bool ImageList::Contains(const std::string& name) const { return items_.count(Key(name)) != 0; }

}  // namespace kp
