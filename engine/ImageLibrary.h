#pragma once
// Our image library file (.dxg): named pictures with their frame pattern.
// The layout is documented in docs/image-library.md.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kp {

struct LibraryPicture {
    std::string name;
    uint32_t width = 0, height = 0;
    uint16_t patternWidth = 0, patternHeight = 0;  // 0: the whole width or height
    std::vector<uint32_t> pixels;                  // 0xAARRGGBB, row by row
};

class ImageLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> WriteImageLibrary(const std::vector<LibraryPicture>& pictures);
// Checks everything it reads; throws ImageLibraryError naming `fileName` and
// what is wrong.
std::vector<LibraryPicture> ReadImageLibrary(const uint8_t* data, size_t size, const std::string& fileName);
std::vector<LibraryPicture> ReadImageLibraryFile(const std::string& path);

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace kp
