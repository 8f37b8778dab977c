/*
 * Encodes a three-wave library, damages chosen bytes, and checks that DecodeWaveLibrary refuses
 * each case with an error that begins with the file name and names the fault. The offsets used
 * imply a 32-byte header followed by 48-byte directory entries, with a checksum at byte 24 over
 * everything from byte 32 on. Further tests cover the encoder refusing bad waves, a round trip
 * through a file, and HeadlessAudio keeping its old library when a new load fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "platform/audio/HeadlessAudio.h"
#include "platform/audio/WaveLibrary.h"
#include "tests/audio/TestWaves.h"

namespace kp::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes boom (300 samples, limit 3), hum (120 samples, looping) and beep (50 samples, limit 1);
// an encoding failure is reported, but the returned bytes are still used.
Bytes Encoded() {
    WaveLibrary lib = *test::Library({test::MakeWave("boom", 300, 3), test::MakeWave("hum", 120, 0, true),
                                      test::MakeWave("beep", 50, 1)});
    Bytes out;
    std::string error;
    EXPECT_TRUE(EncodeWaveLibrary(lib, out, error)) << error;
    return out;
}

// Writes v little-endian, least significant byte first, at byte offset at; the buffer must already
// hold at + 4 bytes.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Damage inside the checksummed part is otherwise caught by the checksum
// alone; re-signing shows that each field is checked on its own too.
void Resign(Bytes& b) { Put32(b, 24, Crc32(b.data() + 32, b.size() - 32)); }
// Start of the first and second directory entries; the third starts at kEntry1 + 48.
constexpr std::size_t kEntry0 = 32, kEntry1 = 32 + 48;

TEST(WaveLibrary, RoundTripKeepsNamesSamplesLimitsAndLoopMarks) {
    const Bytes bytes = Encoded();
    WaveLibrary lib;
    std::string error;
    ASSERT_TRUE(DecodeWaveLibrary(bytes.data(), bytes.size(), "t.dxw", lib, error)) << error;
    // Rebuilt from the same calls as Encoded, to compare against.
    const WaveLibrary original = *test::Library({test::MakeWave("boom", 300, 3), test::MakeWave("hum", 120, 0, true),
                                                 test::MakeWave("beep", 50, 1)});
    ASSERT_EQ(lib.waves.size(), original.waves.size());
    EXPECT_EQ(lib.sampleRate, 44100u);
    for (std::size_t i = 0; i < lib.waves.size(); ++i) {
        EXPECT_EQ(lib.waves[i].name, original.waves[i].name);
        EXPECT_EQ(lib.waves[i].samples, original.waves[i].samples);
        EXPECT_EQ(lib.waves[i].copyLimit, original.waves[i].copyLimit);
        EXPECT_EQ(lib.waves[i].looping, original.waves[i].looping);
    }
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* fault;  // expected in the message
};

class DamagedLibrary : public testing::TestWithParam<Damage> {};

TEST_P(DamagedLibrary, IsRefusedWithTheFileAndTheFaultNamed) {
    Bytes bytes = Encoded();
    GetParam().apply(bytes);
    WaveLibrary lib;
    std::string error;
    EXPECT_FALSE(DecodeWaveLibrary(bytes.data(), bytes.size(), "Data/Sound.dxw", lib, error));
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the path.
    EXPECT_EQ(error.rfind("Data/Sound.dxw: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().fault), std::string::npos) << error;
}

// Within an entry the cases touch the name at bytes 0 to 31, the sample offset at 32, the length
// at 36, the copy limit at 40, the flags at 42 and a reserved word at 44. Both length cases write
// the third entry's length at kEntry1 + 48 + 36: 100000 samples run past the file, while 40 of
// beep's 50 leaves ten samples that belong to no wave. The two flipped bits are not re-signed, so
// the checksum is what catches them.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedLibrary,
    testing::Values(
        Damage{"empty", [](Bytes& b) { b.clear(); }, "empty"},
        Damage{"cut in header", [](Bytes& b) { b.resize(20); }, "truncated"},
        Damage{"cut in samples", [](Bytes& b) { b.resize(b.size() - 7); }, "truncated"},
        Damage{"cut in directory", [](Bytes& b) { b.resize(40); }, "truncated"},
        Damage{"trailing bytes", [](Bytes& b) { b.push_back(0); }, "unexpected bytes"},
        Damage{"magic", [](Bytes& b) { b[0] = 'X'; }, "bad magic"},
        Damage{"version", [](Bytes& b) { Put16(b, 8, 2); }, "unsupported version 2"},
        Damage{"header size", [](Bytes& b) { Put16(b, 10, 40); }, "bad header size"},
        Damage{"rate", [](Bytes& b) { Put32(b, 12, 7); }, "sample rate"},
        Damage{"count", [](Bytes& b) { Put32(b, 16, 5000); }, "wave count"},
        Damage{"count past body", [](Bytes& b) { Put32(b, 16, 100); }, "does not fit"},
        Damage{"flipped sample bit", [](Bytes& b) { b[b.size() - 30] ^= 0x10; }, "checksum"},
        Damage{"flipped name bit", [](Bytes& b) { b[kEntry0] ^= 0x01; }, "checksum"},
        Damage{"reserved header", [](Bytes& b) { Put32(b, 28, 1); }, "reserved"},
        Damage{"empty name", [](Bytes& b) { b[kEntry0] = 0; Resign(b); }, "empty name"},
        Damage{"unterminated name", [](Bytes& b) { std::memset(&b[kEntry0], 'a', 32); Resign(b); }, "not terminated"},
        Damage{"unprintable name", [](Bytes& b) { b[kEntry0 + 1] = 7; Resign(b); }, "unprintable"},
        Damage{"junk after name", [](Bytes& b) { b[kEntry0 + 20] = 'z'; Resign(b); }, "after the end of its name"},
        Damage{"duplicate name", [](Bytes& b) { std::memcpy(&b[kEntry1], &b[kEntry0], 32); Resign(b); }, "appears twice"},
        Damage{"offset", [](Bytes& b) { Put32(b, kEntry1 + 32, 7); Resign(b); }, "starts at sample 7"},
        Damage{"zero length", [](Bytes& b) { Put32(b, kEntry0 + 36, 0); Resign(b); }, "no samples"},
        Damage{"length past end", [](Bytes& b) { Put32(b, kEntry1 + 32 + 48 + 4, 100000); Resign(b); }, "past the end"},
        Damage{"orphan samples", [](Bytes& b) { Put32(b, kEntry1 + 48 + 36, 40); Resign(b); }, "belong to no wave"},
        Damage{"copy limit", [](Bytes& b) { Put16(b, kEntry0 + 40, 500); Resign(b); }, "copy limit 500"},
        Damage{"flags", [](Bytes& b) { Put16(b, kEntry0 + 42, 6); Resign(b); }, "unknown flags"},
        Damage{"reserved entry", [](Bytes& b) { Put32(b, kEntry0 + 44, 9); Resign(b); }, "reserved field"}),
    [](const testing::TestParamInfo<Damage>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so spaces become
        // underscores.
        std::string n = info.param.what;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

TEST(WaveLibrary, EveryTruncationIsRefusedWithoutCrashing) {
    const Bytes bytes = Encoded();
    // Every prefix shorter than the whole encoding, down to zero bytes, must fail with a non-empty
    // message.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        WaveLibrary lib;
        std::string error;
        ASSERT_FALSE(DecodeWaveLibrary(bytes.data(), size, "t.dxw", lib, error)) << size;
        ASSERT_FALSE(error.empty());
    }
}

struct BadInput {
    const char* what;
    Wave wave;
    const char* fault;
};

class UnwritableLibrary : public testing::TestWithParam<BadInput> {};

TEST_P(UnwritableLibrary, IsRefusedByTheWriter) {
    // The bad wave comes second, after a valid wave named ok, which is the name the duplicate case
    // repeats.
    WaveLibrary lib = *test::Library({test::MakeWave("ok", 10, 1), GetParam().wave});
    Bytes out;
    std::string error;
    EXPECT_FALSE(EncodeWaveLibrary(lib, out, error));
    EXPECT_NE(error.find(GetParam().fault), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnwritableLibrary,
    testing::Values(BadInput{"empty name", test::MakeWave("", 10, 0), "1 to 31 characters"},
                    BadInput{"long name", test::MakeWave(std::string(32, 'n'), 10, 0), "1 to 31 characters"},
                    BadInput{"space", test::MakeWave("a b", 10, 0), "plain ASCII"},
                    BadInput{"duplicate", test::MakeWave("ok", 10, 0), "appears twice"},
                    BadInput{"no samples", test::MakeWave("quiet", 0, 0), "no samples"},
                    BadInput{"limit", test::MakeWave("many", 10, 65), "copy limit"}),
    [](const testing::TestParamInfo<BadInput>& info) {
        std::string n = info.param.what;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

std::string TempPath(const std::string& name) { return testing::TempDir() + "kp_audio_" + name; }

TEST(WaveLibrary, FileOnDiskRoundTripsAndMissingFileIsNamed) {
    const std::string path = TempPath("roundtrip.dxw");
    std::string error;
    ASSERT_TRUE(WriteWaveLibrary(*test::Library({test::MakeWave("a", 5, 1)}), path, error)) << error;
    WaveLibrary lib;
    ASSERT_TRUE(ReadWaveLibrary(path, lib, error)) << error;
    // The single wave read back is found at index 0.
    EXPECT_EQ(lib.IndexOf("a"), 0);

    const std::string missing = TempPath("does_not_exist.dxw");
    EXPECT_FALSE(ReadWaveLibrary(missing, lib, error));
    // The error must name the missing path and say that it is missing.
    EXPECT_NE(error.find(missing), std::string::npos);
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(WaveLibrary, BackendKeepsThePreviousLibraryWhenANewOneIsDamaged) {
    const std::string good = TempPath("good.dxw");
    const std::string bad = TempPath("bad.dxw");
    std::string error;
    ASSERT_TRUE(WriteWaveLibrary(*test::Library({test::MakeWave("bell", 5, 1)}), good, error)) << error;
    Bytes bytes = Encoded();
    // Half of a valid encoding, which the decoder must report as truncated.
    bytes.resize(bytes.size() / 2);
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    HeadlessAudio audio;
    ASSERT_TRUE(audio.LoadWaves(good, error)) << error;
    EXPECT_FALSE(audio.LoadWaves(bad, error));
    EXPECT_NE(error.find(bad), std::string::npos);
    EXPECT_NE(error.find("truncated"), std::string::npos);
    // A missing file also fails, and after both failures the library loaded from good is still the
    // one in use.
    EXPECT_FALSE(audio.LoadWaves(TempPath("nowhere.dxw"), error));
    EXPECT_TRUE(audio.HasWave("bell"));
}

}  // namespace
}  // namespace kp::audio
