#pragma once
// Named pictures loaded from an image library; names compare without regard
// to letter case.
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/Bitmap.h"

namespace kp {

struct PictureItem {
    std::string name;
    Bitmap bitmap;
};
// Sprites keep their picture alive, so loading another library never leaves
// a sprite not yet freed pointing at nothing.
using ImageRef = std::shared_ptr<const PictureItem>;

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImageList {
public:
    // Replaces the pictures with those of the library file; throws
    // ImageLibraryError (naming the file and the fault) and keeps the old
    // pictures when the file is missing or damaged.
    void LoadFromFile(const std::string& path);
    void Add(const std::string& name, Bitmap bitmap);
    void Clear();

    // Throws ImageError naming the picture and the library.
    ImageRef Find(const std::string& name) const;
    bool Contains(const std::string& name) const;
    size_t Count() const { return items_.size(); }
    const std::string& LibraryName() const { return library_; }

private:
    std::unordered_map<std::string, ImageRef> items_;
    std::string library_ = "(no library)";
};

}  // namespace kp
