/*
 * Converts a WaveLibrary to and from its single-file binary form and checks that form on the way
 * in. The encoder validates names and limits, then lays out a 32-byte header, one 48-byte
 * directory entry per wave and all samples back to back, and stores a CRC-32 of everything after
 * the header. The writer goes through a temporary file that is renamed into place. The decoder
 * repeats every encoder rule on the bytes and verifies the checksum before it builds any wave. It
 * assigns `out` only once the whole file has passed, so a failed read leaves the caller's library
 * untouched. All multi-byte fields are little-endian.
 */
#include "platform/audio/WaveLibrary.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace kp::audio {

namespace {

using namespace wavefile;

// Builds at compile time the 256-entry lookup table for the reflected, byte-at-a-time CRC-32 that
// Crc32 uses: entry i is byte i pushed through eight shift-and-xor rounds.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// Writes v little-endian starting at byte `at`. Indexing does not grow the vector, so the caller
// must have sized `out` already; Put32 does the same for four bytes.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
// Reads a little-endian 16-bit value, low byte first, whatever the host byte order is; Get32
// assembles four bytes the same way.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Names are used in messages and as lookup keys, so keep them plain.
bool IsNameChar(unsigned char c) { return c > 0x20 && c < 0x7F; }

// Turns a stored 32-byte name field into display text. It stops at the first NUL or after
// kNameSize bytes and replaces every byte outside printable ASCII with '?', so a damaged name
// cannot put control bytes into an error message.
std::string DescribeName(const std::uint8_t* raw) {
    std::string s;
    for (std::size_t i = 0; i < kNameSize && raw[i] != 0; ++i)
        s += IsNameChar(raw[i]) ? static_cast<char>(raw[i]) : '?';
    return s;
}

// Fills `error` as "source: fault" and returns false, so each check below can fail in a single
// return statement.
bool Fail(std::string& error, const std::string& source, const std::string& fault) {
    error = source + ": " + fault;
    return false;
}

}  // namespace

// Linear scan that returns the first wave whose name matches. After DecodeWaveLibrary the names
// are unique, so the first match is the only one.
int WaveLibrary::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < waves.size(); ++i)
        if (waves[i].name == name) return static_cast<int>(i);
    return -1;
}

// Starts with all bits set, folds in one byte per table lookup and inverts the result at the end.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool EncodeWaveLibrary(const WaveLibrary& library, std::vector<std::uint8_t>& out, std::string& error) {
    const std::string source = "wave library";
    if (library.sampleRate < kMinRate || library.sampleRate > kMaxRate)
        return Fail(error, source, "sample rate " + std::to_string(library.sampleRate) + " Hz is out of range");
    if (library.waves.size() > kMaxWaves) return Fail(error, source, "too many waves");
    std::unordered_set<std::string> seen;
    std::uint64_t totalSamples = 0;
    // Every check runs before a single byte is written, so a rejected library leaves `out` as it
    // was. Names need 1 to 31 bytes so that at least one NUL pad byte remains in the 32-byte
    // field; the decoder relies on that terminator.
    for (const Wave& w : library.waves) {
        if (w.name.empty() || w.name.size() >= kNameSize)
            return Fail(error, source, "wave name '" + w.name + "' must have 1 to 31 characters");
        for (unsigned char c : w.name)
            if (!IsNameChar(c)) return Fail(error, source, "wave name '" + w.name + "' has a character that is not plain ASCII");
        if (!seen.insert(w.name).second) return Fail(error, source, "wave '" + w.name + "' appears twice");
        if (w.samples.empty()) return Fail(error, source, "wave '" + w.name + "' has no samples");
        // The length limit scales with the rate: at 44100 Hz a wave may hold at most 44100 × 60 =
        // 2,646,000 samples.
        if (w.samples.size() > std::uint64_t{library.sampleRate} * kMaxSecondsPerWave)
            return Fail(error, source, "wave '" + w.name + "' is longer than " + std::to_string(kMaxSecondsPerWave) + " s");
        if (w.copyLimit > kMaxCopyLimit)
            return Fail(error, source, "wave '" + w.name + "' has copy limit above " + std::to_string(kMaxCopyLimit));
        totalSamples += w.samples.size();
    }
    // Bytes after the header are 48 per directory entry plus 2 per sample. For example, waves of
    // 100 and 50 samples give 2 × 48 + 150 × 2 = 396.
    const std::uint64_t body = library.waves.size() * kEntrySize + totalSamples * 2;
    // The body size is stored in a 32-bit header field, so the total is capped here even when
    // every wave is within its own limits.
    if (body > 0x7FFFFFFFu) return Fail(error, source, "library is larger than 2 GiB");

    // assign zero-fills the buffer. That supplies the NUL padding of every name and the zero
    // reserved fields at header byte 28 and entry byte 44, none of which is written explicitly.
    out.assign(kHeaderSize + body, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    // Header layout: magic at 0, version at 8, header size at 10, rate at 12, wave count at 16,
    // body size at 20, checksum at 24 and reserved at 28.
    Put16(out, 8, kVersion);
    Put16(out, 10, static_cast<std::uint16_t>(kHeaderSize));
    Put32(out, 12, library.sampleRate);
    Put32(out, 16, static_cast<std::uint32_t>(library.waves.size()));
    Put32(out, 20, static_cast<std::uint32_t>(body));

    // `entry` walks the directory while `sampleAt` walks the sample area right after it. `offset`
    // counts samples, not bytes, so with waves of 100 and 50 samples the second entry records
    // offset 100.
    std::size_t entry = kHeaderSize;
    std::size_t sampleAt = kHeaderSize + library.waves.size() * kEntrySize;
    std::uint32_t offset = 0;
    for (const Wave& w : library.waves) {
        // Entry layout: name at 0 to 31, first sample at 32, sample count at 36, copy limit at 40,
        // flags at 42 and reserved at 44.
        std::memcpy(out.data() + entry, w.name.data(), w.name.size());
        Put32(out, entry + 32, offset);
        Put32(out, entry + 36, static_cast<std::uint32_t>(w.samples.size()));
        Put16(out, entry + 40, w.copyLimit);
        Put16(out, entry + 42, w.looping ? kFlagLooping : 0);
        for (std::int16_t s : w.samples) {
            // The int16 is reinterpreted as uint16, so its two's-complement bits are stored
            // unchanged; the decoder casts them back.
            Put16(out, sampleAt, static_cast<std::uint16_t>(s));
            sampleAt += 2;
        }
        offset += static_cast<std::uint32_t>(w.samples.size());
        entry += kEntrySize;
    }
    // The checksum is computed last and covers only the finished body, not the header.
    Put32(out, 24, Crc32(out.data() + kHeaderSize, body));
    return true;
}

bool WriteWaveLibrary(const WaveLibrary& library, const std::string& path, std::string& error) {
    std::vector<std::uint8_t> bytes;
    // Encodes first, so nothing touches the disk for a library that cannot be represented.
    if (!EncodeWaveLibrary(library, bytes, error)) return false;
    // Write beside the target and rename, so a build that stops halfway
    // never leaves a half-written library where the game looks for it.
    const std::string temp = path + ".tmp";
    {
        // The inner scope closes the stream, flushing it, before the rename below.
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return Fail(error, path, "cannot be created");
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) return Fail(error, path, "could not be written completely");
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // On a failed rename the temporary file is removed so it does not linger beside the
        // target.
        std::remove(temp.c_str());
        return Fail(error, path, "cannot be replaced");
    }
    return true;
}

bool DecodeWaveLibrary(const std::uint8_t* data, std::size_t size, const std::string& source,
                       WaveLibrary& out, std::string& error) {
    // Checks go from cheap header fields to the checksum and then through each entry, and each
    // check reports its own message.
    if (size == 0) return Fail(error, source, "file is empty");
    if (size < kHeaderSize)
        return Fail(error, source, "truncated: " + std::to_string(size) + " bytes is shorter than the " +
                                       std::to_string(kHeaderSize) + "-byte header");
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return Fail(error, source, "not a wave library (bad magic)");
    const std::uint16_t version = Get16(data + 8);
    if (version != kVersion)
        return Fail(error, source, "unsupported version " + std::to_string(version) + " (expected " +
                                       std::to_string(kVersion) + ")");
    if (Get16(data + 10) != kHeaderSize) return Fail(error, source, "bad header size");
    const std::uint32_t rate = Get32(data + 12);
    if (rate < kMinRate || rate > kMaxRate)
        return Fail(error, source, "sample rate " + std::to_string(rate) + " Hz is out of range");
    const std::uint32_t count = Get32(data + 16);
    if (count > kMaxWaves)
        return Fail(error, source, "wave count " + std::to_string(count) + " exceeds " + std::to_string(kMaxWaves));
    const std::uint64_t body = Get32(data + 20);
    // The file length must equal the header plus the promised body exactly. A shorter file counts
    // as truncated and a longer one as having trailing bytes; both are rejected.
    const std::uint64_t present = size - kHeaderSize;
    if (present < body)
        return Fail(error, source, "truncated: header promises " + std::to_string(body) + " bytes after the header, file has " +
                                       std::to_string(present));
    if (present > body)
        return Fail(error, source, "has " + std::to_string(present - body) + " unexpected bytes at the end");
    // count is at most 1024 here, so the directory is at most 49,152 bytes and is computed in 64
    // bits. The sample area is what remains after it and must hold whole 16-bit samples.
    const std::uint64_t directory = std::uint64_t{count} * kEntrySize;
    if (directory > body)
        return Fail(error, source, "directory of " + std::to_string(count) + " waves does not fit in the file");
    if ((body - directory) % 2 != 0) return Fail(error, source, "sample area has an odd number of bytes");
    const std::uint32_t storedCrc = Get32(data + 24);
    // The checksum is verified before any entry is parsed, so a damaged file is reported as damage
    // rather than as whichever field it happened to break.
    const std::uint32_t actualCrc = Crc32(data + kHeaderSize, static_cast<std::size_t>(body));
    if (storedCrc != actualCrc) return Fail(error, source, "checksum mismatch (file is damaged)");
    if (Get32(data + 28) != 0) return Fail(error, source, "reserved header field is not zero");

    // Example: a body of 396 bytes with 2 entries leaves 300 bytes, which is 150 samples.
    const std::uint64_t sampleCount = (body - directory) / 2;
    const std::uint8_t* samples = data + kHeaderSize + directory;
    WaveLibrary lib;
    lib.sampleRate = rate;
    lib.waves.reserve(count);
    std::unordered_set<std::string> seen;
    std::uint64_t expectedOffset = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + kHeaderSize + std::size_t{i} * kEntrySize;
        const std::string where = "wave #" + std::to_string(i);
        std::size_t len = 0;
        while (len < kNameSize && e[len] != 0) ++len;
        if (len == 0) return Fail(error, source, where + " has an empty name");
        if (len == kNameSize) return Fail(error, source, where + " has a name that is not terminated");
        for (std::size_t k = 0; k < len; ++k)
            if (!IsNameChar(e[k])) return Fail(error, source, where + " has a name with unprintable characters");
        for (std::size_t k = len; k < kNameSize; ++k)
            if (e[k] != 0) return Fail(error, source, where + " has bytes after the end of its name");
        Wave w;
        w.name.assign(reinterpret_cast<const char*>(e), len);
        const std::string named = "wave '" + DescribeName(e) + "'";
        if (!seen.insert(w.name).second) return Fail(error, source, named + " appears twice");
        const std::uint64_t offset = Get32(e + 32);
        const std::uint64_t length = Get32(e + 36);
        const std::uint16_t limit = Get16(e + 40);
        const std::uint16_t flags = Get16(e + 42);
        // Waves must lie in directory order with no gaps or overlaps, since each offset must equal
        // where the previous wave ended. Entries 0/100 then 100/50 pass, but 0/100 then 120/30 do
        // not.
        if (offset != expectedOffset)
            return Fail(error, source, named + " starts at sample " + std::to_string(offset) + ", expected " +
                                           std::to_string(expectedOffset));
        if (length == 0) return Fail(error, source, named + " has no samples");
        if (length > std::uint64_t{rate} * kMaxSecondsPerWave)
            return Fail(error, source, named + " is longer than " + std::to_string(kMaxSecondsPerWave) + " s");
        // offset and length are 64-bit, so their sum cannot wrap before it is compared with the
        // sample count.
        if (offset + length > sampleCount)
            return Fail(error, source, named + " reaches past the end of the sample area");
        if (limit > kMaxCopyLimit)
            return Fail(error, source, named + " has copy limit " + std::to_string(limit) + " (most is " +
                                           std::to_string(kMaxCopyLimit) + ")");
        // Only the looping bit may be set; any other flag bit is rejected.
        if ((flags & ~kFlagLooping) != 0) return Fail(error, source, named + " has unknown flags");
        if (Get32(e + 44) != 0) return Fail(error, source, named + " has a reserved field that is not zero");
        w.copyLimit = limit;
        w.looping = (flags & kFlagLooping) != 0;
        w.samples.resize(static_cast<std::size_t>(length));
        const std::uint8_t* p = samples + offset * 2;
        // Each sample is read from its two bytes, and the cast back to int16 restores its sign.
        for (std::size_t k = 0; k < w.samples.size(); ++k) w.samples[k] = static_cast<std::int16_t>(Get16(p + 2 * k));
        expectedOffset = offset + length;
        lib.waves.push_back(std::move(w));
    }
    // After the loop, expectedOffset is where the last wave ends, and samples past it belong to no
    // entry. With zero waves this demands an empty sample area.
    if (expectedOffset != sampleCount)
        return Fail(error, source, "sample area holds " + std::to_string(sampleCount - expectedOffset) +
                                       " samples that belong to no wave");
    // The caller's library is replaced only here, after every check has passed.
    out = std::move(lib);
    return true;
}

bool ReadWaveLibrary(const std::string& path, WaveLibrary& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return Fail(error, path, "missing or unreadable");
    // Reads the whole file into memory and hands it to the decoder with the path as the source in
    // messages. A short file is caught by the decoder's size checks.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return Fail(error, path, "read error");
    return DecodeWaveLibrary(bytes.data(), bytes.size(), path, out, error);
}

}  // namespace kp::audio
