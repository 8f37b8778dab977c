#include "engine/ImageList.h"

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
    std::vector<LibraryPicture> pictures = ReadImageLibraryFile(path);
    std::unordered_map<std::string, ImageRef> items;
    for (LibraryPicture& p : pictures) {
        Bitmap bitmap(static_cast<int>(p.width), static_cast<int>(p.height), std::move(p.pixels), p.patternWidth,
                      p.patternHeight);
        items[Key(p.name)] = std::make_shared<const PictureItem>(PictureItem{p.name, std::move(bitmap)});
    }
    items_ = std::move(items);
    const size_t slash = path.find_last_of('/');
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
