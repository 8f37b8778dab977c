/*
 * Converts replays to a little-endian byte layout and back. Out appends fixed-width integers and
 * strings prefixed by a 32-bit length. In reads them back under bounds and length caps and throws
 * ReplayError naming the part. Encode zstd-compresses the payload (start state and input stream)
 * inside a header of versions, end state and checkpoints, and appends an FNV-1a checksum of all
 * earlier bytes. Decode checks size, magic, format and checksum before trusting any field, then
 * inflates and parses the payload.
 */
#include "replay/ReplayFile.h"

#include <zstd.h>

#include <cstring>
#include <fstream>

namespace kp::replay {

namespace {

class Out {
public:
    void U8(uint8_t v) { b_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void Str(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        b_.append(s);
    }
    void Raw(std::string_view s) { b_.append(s); }
    std::string& Bytes() { return b_; }

private:
    // Least significant byte first: U16(0x0102) appends the bytes 02 01.
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    std::string b_;
};

class In {
public:
    In(std::string_view b, const char* part) : b_(b), part_(part) {}
    uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    uint64_t U64() { return Le(8); }
    // The length is checked against max before any bytes are taken, so an oversized declared
    // length fails as too long.
    std::string Str(size_t max, const char* what) {
        const uint32_t n = U32();
        if (n > max) throw ReplayError(std::string("the ") + what + " in the " + part_ + " is too long");
        return std::string(Take(n));
    }
    std::string_view Take(size_t n) {
        // pos_ never exceeds the size, so the subtraction cannot wrap; asking for more than
        // remains throws, naming the part.
        if (n > b_.size() - pos_) throw ReplayError(std::string("the file is cut short in its ") + part_);
        const std::string_view s = b_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    bool AtEnd() const { return pos_ == b_.size(); }

private:
    uint64_t Le(int n) {
        const std::string_view s = Take(static_cast<size_t>(n));
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(s[i])) << (8 * i);
        return v;
    }
    std::string_view b_;
    size_t pos_ = 0;
    const char* part_;
};

// Payload layout: the active byte, the field count, each name and value as prefixed strings, then
// the whole stream as one prefixed string.
std::string EncodePayload(const ReplayFile& r) {
    Out p;
    p.U8(r.start.active ? 1 : 0);
    p.U32(static_cast<uint32_t>(r.start.fields.size()));
    for (const auto& [name, value] : r.start.fields) {
        p.Str(name);
        p.Str(value);
    }
    p.Str(r.stream);
    return std::move(p.Bytes());
}

void DecodePayload(std::string_view bytes, ReplayFile& r) {
    In p(bytes, "start state");
    const uint8_t active = p.U8();
    // Only 0 and 1 are accepted; any other byte counts as damage.
    if (active > 1) throw ReplayError("the start state is damaged");
    r.start.active = active == 1;
    const uint32_t count = p.U32();
    if (count > kMaxStartFields) throw ReplayError("the start state holds too many values");
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = p.Str(64, "name of a value");
        std::string value = p.Str(1024, "value");
        r.start.fields.emplace_back(std::move(name), std::move(value));
    }
    r.stream = p.Str(kMaxStreamBytes, "input stream");
    // Trailing bytes are refused, so a payload has exactly one reading.
    if (!p.AtEnd()) throw ReplayError("the start state is followed by bytes it does not explain");
}

}  // namespace

uint64_t Fnv1a(std::string_view bytes, uint64_t h) {
    for (const char c : bytes) {
        // Each byte is XORed in, then the hash is multiplied by the 64-bit FNV prime; an empty
        // input returns the seed unchanged.
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Encode(const ReplayFile& r) {
    const std::string payload = EncodePayload(r);
    // ZSTD_compressBound gives room for the worst case, so the buffer cannot run short; it is
    // trimmed to n afterwards.
    std::string packed(ZSTD_compressBound(payload.size()), '\0');
    const size_t n = ZSTD_compress(packed.data(), packed.size(), payload.data(), payload.size(), 19);
    if (ZSTD_isError(n)) throw ReplayError(std::string("cannot compress the replay: ") + ZSTD_getErrorName(n));
    packed.resize(n);

    Out o;
    // This order must match Decode field for field.
    o.Raw(std::string_view(kMagic, sizeof kMagic));
    o.U16(kFormatVersion);
    o.U16(r.flags);
    o.Str(r.gameVersion);
    o.U32(r.rulesVersion);
    o.U64(r.dataFingerprint);
    o.U64(static_cast<uint64_t>(r.recordedAt));
    o.U32(static_cast<uint32_t>(r.end.score));
    o.U32(static_cast<uint32_t>(r.end.level));
    o.U32(r.end.ticks);
    o.U64(r.end.gameMs);
    o.U64(r.end.endHash);
    o.U32(kCheckpointTicks);
    o.U32(static_cast<uint32_t>(r.end.checkpoints.size()));
    for (const uint64_t h : r.end.checkpoints) o.U64(h);
    // The uncompressed size is stored so that Decode can size its buffer from it and check the
    // frame against it.
    o.U32(static_cast<uint32_t>(payload.size()));
    o.Str(packed);
    // The checksum covers every byte before it, magic included.
    o.U64(Fnv1a(o.Bytes()));
    return std::move(o.Bytes());
}

ReplayFile Decode(std::string_view bytes) {
    // The size cap is checked before anything else is parsed.
    if (bytes.size() > kMaxFileBytes)
        throw ReplayError("the file is " + std::to_string(bytes.size()) + " bytes, more than a replay may be (" +
                          std::to_string(kMaxFileBytes) + ")");
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw ReplayError("this is not a Kelpmoor Raid replay");
    In head(bytes.substr(sizeof kMagic), "header");
    ReplayFile r;
    const uint16_t format = head.U16();
    if (format != kFormatVersion)
        throw ReplayError("the replay is in format " + std::to_string(format) + "; this game reads format " +
                          std::to_string(kFormatVersion));
    if (bytes.size() < sizeof kMagic + 8) throw ReplayError("the file is cut short in its header");
    // The checksum is checked over everything but its own 8 bytes before any other field is
    // trusted.
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    In sum(bytes.substr(bytes.size() - 8), "checksum");
    if (sum.U64() != Fnv1a(body)) throw ReplayError("the file is damaged (its checksum does not match)");

    r.flags = head.U16();
    r.gameVersion = head.Str(32, "game version");
    r.rulesVersion = head.U32();
    r.dataFingerprint = head.U64();
    r.recordedAt = static_cast<int64_t>(head.U64());
    r.end.score = static_cast<int32_t>(head.U32());
    r.end.level = static_cast<int32_t>(head.U32());
    r.end.ticks = head.U32();
    r.end.gameMs = head.U64();
    r.end.endHash = head.U64();
    if (r.end.ticks > kMaxTicks) throw ReplayError("the replay claims more ticks than a replay may hold");
    const uint32_t interval = head.U32();
    if (interval != kCheckpointTicks) throw ReplayError("the replay's checkpoints are not every " +
                                                        std::to_string(kCheckpointTicks) + " ticks");
    const uint32_t checkpoints = head.U32();
    // Example: 1234 ticks must come with exactly 1234 / 500 = 2 checkpoints.
    if (checkpoints != r.end.ticks / kCheckpointTicks) throw ReplayError("the replay's checkpoints do not fit its length");
    for (uint32_t i = 0; i < checkpoints; ++i) r.end.checkpoints.push_back(head.U64());
    const uint32_t payloadSize = head.U32();
    // The declared size is capped before a buffer is allocated from it.
    if (payloadSize > kMaxStreamBytes + 64 * 1024) throw ReplayError("the replay's input stream is larger than allowed");
    const std::string packed = head.Str(kMaxFileBytes, "input stream");
    // The header reader's range runs to the file's end, so the checksum is stepped over before the
    // end check.
    head.U64();  // the checksum, checked above
    if (!head.AtEnd()) throw ReplayError("the file goes on after its checksum");

    const unsigned long long declared = ZSTD_getFrameContentSize(packed.data(), packed.size());
    // A frame that does not record its content size fails the comparison that follows.
    if (declared == ZSTD_CONTENTSIZE_ERROR) throw ReplayError("the input stream is damaged (not a zstd frame)");
    if (declared != payloadSize) throw ReplayError("the input stream does not state the size the header gives");
    std::string payload(payloadSize, '\0');
    const size_t n = ZSTD_decompress(payload.data(), payload.size(), packed.data(), packed.size());
    if (ZSTD_isError(n)) throw ReplayError(std::string("the input stream is damaged: ") + ZSTD_getErrorName(n));
    if (n != payloadSize) throw ReplayError("the input stream inflates to another size than stated");
    DecodePayload(payload, r);
    return r;
}

std::string ReadCapped(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReplayError("cannot open " + path + ": " + std::strerror(errno));
    // One byte past the cap is read, so an oversized file is detected without reading all of it;
    // gcount gives how many bytes actually came.
    std::string bytes(kMaxFileBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxFileBytes)
        throw ReplayError(path + " is larger than a replay may be (" + std::to_string(kMaxFileBytes) + " bytes)");
    return bytes;
}

ReplayFile Load(const std::string& path) { return Decode(ReadCapped(path)); }

}  // namespace kp::replay
