/*
 * Serialises named pictures into a little-endian binary library and reads such libraries back with
 * every field checked. WriteImageLibrary emits a header (signature, version, a zero 16-bit field,
 * picture count) and then, per picture, a length-prefixed name, the size, the frame pattern, a
 * checksum of the pixel bytes and the pixels. ReadImageLibrary walks the same layout through a
 * bounds-checked Reader and throws ImageLibraryError at the first inconsistency.
 * ReadImageLibraryFile loads a whole file into memory and hands it to that parser.
 */
#include "engine/ImageLibrary.h"

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <set>

namespace kp {

namespace {

constexpr char kMagic[4] = {'K', 'D', 'X', 'G'};
constexpr uint16_t kVersion = 1;
// Upper bounds the reader checks before reading further, so a damaged header cannot ask for huge
// amounts of data: the largest picture, 8192x8192, holds 268,435,456 pixel bytes.
constexpr uint32_t kMaxPictures = 4096;
constexpr uint32_t kMaxSide = 8192;
constexpr size_t kMaxNameLength = 255;

// Low byte first: 0x1234 is written as 0x34 then 0x12, the order U16 reassembles.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Cursor over an in-memory buffer; every read goes through Need, so pos_ never passes size_, and
// each failure names the file and what was being read. file_ is a reference, so a Reader must not
// outlive the string it was given.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, const std::string& file) : data_(data), size_(size), file_(file) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ImageLibraryError("the image library " + file_ + " is damaged: " + what);
    }
    void Need(size_t n, const char* what) const {
        // Compares against the bytes left rather than computing pos_ + n, so a huge n cannot wrap
        // the sum.
        if (size_ - pos_ < n) Fail(std::string("it ends in the middle of ") + what);
    }
    uint16_t U16(const char* what) {
        Need(2, what);
        const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32(const char* what) {
        Need(4, what);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return v;
    }
    const uint8_t* Bytes(size_t n, const char* what) {
        Need(n, what);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    size_t Left() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_, pos_ = 0;
    const std::string& file_;
};

// Only the ASCII letters A to Z are lowered; other bytes, UTF-8 included, stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
    // Eight bytes a step (slicing by 8): the libraries are checked whole at
    // start-up, before the window shows, so this is on the start-up path.
    static const std::array<std::array<uint32_t, 256>, 8> table = [] {
        // t[0][i] is the checksum step for the single byte i, built one bit at a time; t[k][i]
        // extends t[k-1][i] by one further zero byte, so table k covers a byte that has k more
        // bytes after it in an eight-byte block.
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    // Starts all ones and inverts at the end, so an empty input returns 0.
    uint32_t crc = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // The first four bytes are folded into the running value as a little-endian word; data[i]
        // takes table 7 and data[i + 7] table 0, by its distance from the block's end.
        const uint32_t lo = crc ^ (static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                                   static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24);
        crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^ table[4][lo >> 24] ^
              table[3][data[i + 4]] ^ table[2][data[i + 5]] ^ table[1][data[i + 6]] ^ table[0][data[i + 7]];
    }
    // The tail of fewer than eight bytes, one at a time: 13 bytes take one block and then five
    // single steps.
    for (; i < size; ++i) crc = table[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> WriteImageLibrary(const std::vector<LibraryPicture>& pictures) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    Put16(out, kVersion);
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(pictures.size()));
    for (const LibraryPicture& p : pictures) {
        Put16(out, static_cast<uint16_t>(p.name.size()));
        out.insert(out.end(), p.name.begin(), p.name.end());
        Put32(out, p.width);
        Put32(out, p.height);
        Put16(out, p.patternWidth);
        Put16(out, p.patternHeight);
        // The pixels are serialised first so that their checksum can be written ahead of them.
        std::vector<uint8_t> bytes;
        bytes.reserve(p.pixels.size() * 4);
        for (uint32_t px : p.pixels) Put32(bytes, px);
        Put32(out, Crc32(bytes.data(), bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<LibraryPicture> ReadImageLibrary(const uint8_t* data, size_t size, const std::string& fileName) {
    Reader in(data, size, fileName);
    const uint8_t* magic = in.Bytes(4, "the header");
    if (!std::equal(magic, magic + 4, kMagic)) in.Fail("it is not an image library (wrong signature)");
    const uint16_t version = in.U16("the header");
    if (version != kVersion) in.Fail("unknown version " + std::to_string(version));
    // The 16-bit field that the writer sets to 0 is skipped; its value is not checked.
    in.U16("the header");
    const uint32_t count = in.U32("the header");
    if (count > kMaxPictures) in.Fail("it claims " + std::to_string(count) + " pictures");

    std::vector<LibraryPicture> pictures;
    // Names are kept lower-cased, so "Fish" and "fish" fail as duplicates, matching ImageList's
    // lookup, which ignores case.
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string which = "picture " + std::to_string(i + 1);
        LibraryPicture p;
        const uint16_t nameLength = in.U16("a picture name");
        if (nameLength == 0 || nameLength > kMaxNameLength) in.Fail(which + " has a name of length " + std::to_string(nameLength));
        const uint8_t* name = in.Bytes(nameLength, "a picture name");
        p.name.assign(reinterpret_cast<const char*>(name), nameLength);
        for (char c : p.name)
            if (static_cast<unsigned char>(c) < 0x20) in.Fail(which + " has a control character in its name");
        if (!names.insert(Lower(p.name)).second) in.Fail("the name \"" + p.name + "\" appears twice");
        p.width = in.U32("a picture header");
        p.height = in.U32("a picture header");
        p.patternWidth = in.U16("a picture header");
        p.patternHeight = in.U16("a picture header");
        const std::string named = "picture \"" + p.name + "\"";
        if (p.width == 0 || p.height == 0 || p.width > kMaxSide || p.height > kMaxSide)
            in.Fail(named + " has the size " + std::to_string(p.width) + "x" + std::to_string(p.height));
        // A pattern of 0 passes this test; it stands for the whole width or height.
        if (p.patternWidth > p.width || p.patternHeight > p.height)
            in.Fail(named + " has frames larger than the picture");
        const uint32_t crc = in.U32("a picture header");
        const size_t bytes = static_cast<size_t>(p.width) * p.height * 4;
        // Checked here, ahead of Bytes, so that the message names the picture.
        if (in.Left() < bytes) in.Fail("it ends in the middle of the pixels of " + named);
        const uint8_t* px = in.Bytes(bytes, "pixels");
        // The checksum is taken over the file's bytes before they are turned into pixel values.
        if (Crc32(px, bytes) != crc) in.Fail("the pixels of " + named + " do not match their checksum");
        p.pixels.resize(static_cast<size_t>(p.width) * p.height);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p.pixels.data(), px, bytes);  // the file's byte order already
        } else {
            for (size_t k = 0; k < p.pixels.size(); ++k)
                p.pixels[k] = static_cast<uint32_t>(px[4 * k]) | static_cast<uint32_t>(px[4 * k + 1]) << 8 |
                              static_cast<uint32_t>(px[4 * k + 2]) << 16 | static_cast<uint32_t>(px[4 * k + 3]) << 24;
        }
        pictures.push_back(std::move(p));
    }
    // The data must end exactly after the last picture.
    if (in.Left() != 0) in.Fail("it has " + std::to_string(in.Left()) + " stray bytes at its end");
    return pictures;
}

std::vector<LibraryPicture> ReadImageLibraryFile(const std::string& path) {
    // Opened at the end so tellg gives the size; an empty file reads as zero bytes and then fails
    // in the header check.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw ImageLibraryError("the image library " + path + " is missing or cannot be read");
    const std::streamoff size = file.tellg();
    if (size < 0) throw ImageLibraryError("the image library " + path + " cannot be read");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        throw ImageLibraryError("the image library " + path + " cannot be read");
    return ReadImageLibrary(bytes.data(), bytes.size(), path);
}

}  // namespace kp
