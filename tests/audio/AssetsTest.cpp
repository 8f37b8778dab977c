// Checks the generated sound library and songs against what the game's
// art sheet asks of them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>

#include "platform/audio/Mixer.h"
#include "platform/audio/WaveLibrary.h"

namespace kp::audio {
namespace {

// Read once, on first use, and shared by every test that asks. A read error is reported as a
// failure of whichever test asks first.
const WaveLibrary& GameLibrary() {
    static const WaveLibrary lib = [] {
        WaveLibrary l;
        std::string error;
        EXPECT_TRUE(ReadWaveLibrary(KP_DATA_DIR "/Sound.dxw", l, error)) << error;
        return l;
    }();
    return lib;
}

// name is the wave's name in the library, seconds its expected length, and limit the copyLimit the
// wave must carry.
struct SoundCase {
    const char* name;
    double seconds;
    std::uint16_t limit;
};

class GameSound : public testing::TestWithParam<SoundCase> {};

// Length is samples divided by sampleRate, within 1 ms. The peak must lie between a tenth of full
// scale (3276) and 32000, the last sample must be exactly 0, and the first sample must be under
// 600 in magnitude.
TEST_P(GameSound, HasItsLengthAndLimitDoesNotLoopAndNeverClips) {
    const WaveLibrary& lib = GameLibrary();
    const int index = lib.IndexOf(GetParam().name);
    ASSERT_GE(index, 0) << GetParam().name << " is missing";
    const Wave& w = lib.waves[static_cast<std::size_t>(index)];
    EXPECT_NEAR(static_cast<double>(w.samples.size()) / lib.sampleRate, GetParam().seconds, 0.001);
    EXPECT_EQ(w.copyLimit, GetParam().limit);
    EXPECT_FALSE(w.looping);
    int peak = 0;
    for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 32767 / 10) << "too quiet";
    EXPECT_LT(peak, 32000) << "no headroom";
    EXPECT_EQ(w.samples.back(), 0) << "must end on silence";
    EXPECT_LT(std::abs(static_cast<int>(w.samples.front())), 600) << "must not start with a jump";
}

// The test names come from the sound names, for example Sheet/GameSound.boom.
INSTANTIATE_TEST_SUITE_P(
    Sheet, GameSound,
    testing::Values(SoundCase{"back1", 0.3, 1}, SoundCase{"forward1", 0.25, 1}, SoundCase{"bulet", 0.25, 2},
                    SoundCase{"boom", 0.7, 3}, SoundCase{"boom_stena", 0.4, 2}, SoundCase{"bossMove", 0.6, 2},
                    SoundCase{"krug", 0.8, 1}, SoundCase{"live", 0.7, 1}, SoundCase{"bell", 0.5, 2},
                    SoundCase{"beep", 0.15, 2}, SoundCase{"viva", 1.5, 1}, SoundCase{"gameOver", 2.0, 1},
                    SoundCase{"pause", 0.3, 1}, SoundCase{"after_pause", 0.3, 1}, SoundCase{"button_up", 0.06, 1},
                    SoundCase{"button_down", 0.1, 2}),
    [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

struct EngineCase {
    const char* name;
    double freq;
};

class EngineSound : public testing::TestWithParam<EngineCase> {};

// Restarted every 10 ms, only the opening is heard while moving: it must be
// whole cycles from zero crossing to zero crossing, then the same tone fading.
TEST_P(EngineSound, OpeningIsWholeCyclesBetweenZeroCrossings) {
    const WaveLibrary& lib = GameLibrary();
    const int index = lib.IndexOf(GetParam().name);
    ASSERT_GE(index, 0);
    const auto& s = lib.waves[static_cast<std::size_t>(index)].samples;
    // tick is one 10 ms restart period in samples. For example, at 44100 Hz a tick is 441 samples;
    // a 100 Hz tone has a 441-sample cycle and a 200 Hz tone a 220.5-sample cycle, and fmod of 441
    // by either is 0, so a tick holds whole cycles.
    const std::size_t tick = lib.sampleRate / 100;
    ASSERT_EQ(tick * 100, lib.sampleRate);
    const double cycle = lib.sampleRate / GetParam().freq;
    EXPECT_NEAR(std::fmod(static_cast<double>(tick), cycle), 0.0, 1e-9);
    // The wave starts at 0, rises, is still negative one sample before the tick ends, and is near
    // zero at s[tick]. A restart from s[0] therefore joins the heard part without a jump.
    EXPECT_EQ(s[0], 0);
    EXPECT_LE(std::abs(static_cast<int>(s[tick])), 2);
    EXPECT_GT(s[1], 0);          // rising out of zero...
    EXPECT_LT(s[tick - 1], 0);   // ...and rising into it again
    // The second tick must repeat the first within 35% of each sample plus 3, which leaves room
    // for the fade to begin.
    for (std::size_t i = 0; i < tick; ++i) ASSERT_NEAR(s[i + tick], s[i], std::abs(s[i]) * 0.35 + 3) << i;
    // early is the peak of the first tick and late the peak of the last tick; the last must be
    // under a tenth of the first.
    int early = 0, late = 0;
    for (std::size_t i = 0; i < tick; ++i) {
        early = std::max(early, std::abs(static_cast<int>(s[i])));
        late = std::max(late, std::abs(static_cast<int>(s[s.size() - tick + i])));
    }
    EXPECT_LT(late, early / 10) << "must fade to silence";
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineSound, testing::Values(EngineCase{"back1", 100}, EngineCase{"forward1", 200}),
                         [](const testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

// The song file name, its allowed range of default BPM, and its allowed range of playing time in
// seconds.
struct SongCase {
    const char* file;
    int minBpm, maxBpm;
    double minSeconds, maxSeconds;
};

class GameSong : public testing::TestWithParam<SongCase> {};

// Little-endian 16-bit read with no bounds check. The size check for more than 80 bytes keeps the
// reads at 78 and 79 in range.
int Le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// In the XM header, offset 66 is the restart position, 68 the channel count and 78 the default
// BPM. A restart position of 0 makes the song loop from its first order entry.
TEST_P(GameSong, LoadsLoopsFromTheTopAndKeepsToItsBounds) {
    const std::string path = std::string(KP_MUSIC_DIR "/") + GetParam().file;
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f) << path;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 80u);
    EXPECT_LT(bytes.size(), 500u * 1024);
    EXPECT_EQ(Le16(bytes, 66), 0) << "restart position";
    EXPECT_LE(Le16(bytes, 68), 8) << "channels";
    EXPECT_GE(Le16(bytes, 78), GetParam().minBpm);
    EXPECT_LE(Le16(bytes, 78), GetParam().maxBpm);

    std::string error;
    auto song = LoadSongFile(path, error);
    ASSERT_TRUE(song) << error;
    EXPECT_GE(song->get_duration_seconds(), GetParam().minSeconds);
    EXPECT_LE(song->get_duration_seconds(), GetParam().maxSeconds);
}

// The names use the file's first character, giving song1, song2 and song3.
INSTANTIATE_TEST_SUITE_P(Songs, GameSong,
                         testing::Values(SongCase{"1.xm", 90, 100, 90, 150}, SongCase{"2.xm", 125, 140, 120, 180},
                                         SongCase{"3.xm", 40, 90, 60, 150}),
                         [](const testing::TestParamInfo<SongCase>& info) { return "song" + std::string(1, info.param.file[0]); });

// The module renders seconds×8000 stereo frames at 8000 Hz, and got counts the frames actually
// rendered. The max with 1 returns 0 instead of dividing by zero when nothing is rendered. Each
// call carries on from where the last one stopped.
double Rms(openmpt::module& m, double seconds) {
    std::vector<float> buf(static_cast<std::size_t>(seconds * 8000) * 2);
    const std::size_t got = m.read_interleaved_stereo(8000, buf.size() / 2, buf.data());
    double sum = 0;
    for (std::size_t i = 0; i < got * 2; ++i) sum += buf[i] * buf[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, got * 2)));
}

TEST(GameSong, GameOverSongOpensQuietlyUnderTheSting) {
    std::string error;
    auto song = LoadSongFile(KP_MUSIC_DIR "/3.xm", error);
    ASSERT_TRUE(song) << error;
    // Because Rms carries on playback, body measures the 10 s following the 2 s opening, and the
    // opening must be under a fifth of its loudness.
    const double opening = Rms(*song, 2.0);  // while "gameOver" plays
    const double body = Rms(*song, 10.0);
    EXPECT_LT(opening, body * 0.2);
}

}  // namespace
}  // namespace kp::audio
