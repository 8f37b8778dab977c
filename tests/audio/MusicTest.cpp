/*
 * Writes tiny XM songs and damaged files to the temp directory and loads them through
 * HeadlessAudio, whose AdvanceMs moves playback forward in milliseconds. The song tests read
 * SongGetOrder as time advances to check that the song follows its restart position and that
 * SongPlay rewinds it. Files that cannot be played must load as handle 0 and leave no song behind.
 * The last test checks which waves PlayWave records and how StopWave and StopAllWaves empty the
 * mixer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <libopenmpt/libopenmpt.hpp>

#include "platform/audio/HeadlessAudio.h"
#include "tests/audio/TestWaves.h"
#include "tools/xm/XmWriter.h"

namespace kp {
namespace {

std::string TempPath(const std::string& name) { return testing::TempDir() + "kp_music_" + name; }

// Writes the bytes as a binary file, replacing anything already at that path.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Three orders of four rows each (0.48 s apiece), one note per order.
std::vector<std::uint8_t> TinySong(std::uint16_t restart) {
    xm::Module m;
    m.name = "tiny";
    m.channels = 2;
    m.restart = restart;
    // In XM timing a tick lasts 2.5 / BPM seconds, so speed 6 at 125 BPM gives rows of 6 * 0.02 =
    // 0.12 s and four rows make 0.48 s.
    m.speed = 6;
    m.bpm = 125;
    xm::Instrument ins;
    ins.name = "tone";
    ins.sample = audio::test::Sine(2000, 441, 22050, 0.5);
    ins.Tune(22050, 441);
    m.instruments.push_back(ins);
    // Each pattern holds one note, in row 0 of the first channel: C4 raised by the pattern index.
    // The orders play patterns 0, 1 and 2 in turn.
    for (int p = 0; p < 3; ++p) {
        xm::Pattern pattern(4, 2);
        pattern.At(0, 0).note = static_cast<std::uint8_t>(xm::ParseNote("C4") + p);
        pattern.At(0, 0).instrument = 1;
        m.patterns.push_back(pattern);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return xm::WriteXm(m);
}

// Steps forward 10 ms at a time and records an order only when it differs from the last one
// recorded, so the result lists the orders visited, not how long each lasted.
std::vector<int> OrdersOverTime(HeadlessAudio& audio, int handle, int seconds) {
    std::vector<int> seen;
    for (int ms = 0; ms < seconds * 1000; ms += 10) {
        audio.AdvanceMs(10);
        const int order = audio.SongGetOrder(handle);
        if (seen.empty() || seen.back() != order) seen.push_back(order);
    }
    return seen;
}

struct RestartCase {
    std::uint16_t restart;
    std::vector<int> expected;  // the orders seen, in turn, over 3 s
};

class SongOrder : public testing::TestWithParam<RestartCase> {};

TEST_P(SongOrder, FallsBackToZeroOnlyWhenTheSongRestartsThere) {
    const std::string path = TempPath("restart" + std::to_string(GetParam().restart) + ".xm");
    WriteBytes(path, TinySong(GetParam().restart));
    HeadlessAudio audio;
    const int handle = audio.SongLoadFromFile(path);
    ASSERT_NE(handle, 0);
    audio.SongPlay(handle);
    EXPECT_EQ(audio.SongGetOrder(handle), 0);
    // 3 s at 0.48 s per order covers six orders and a bit, so restart 0 gives 0, 1, 2, 0, 1, 2, 0.
    // Restart 2 loops the last order onto itself, so nothing changes after the first 2.
    EXPECT_EQ(OrdersOverTime(audio, handle, 3), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Restarts, SongOrder,
                         testing::Values(RestartCase{0, {0, 1, 2, 0, 1, 2, 0}},
                                         RestartCase{1, {0, 1, 2, 1, 2, 1, 2}},
                                         RestartCase{2, {0, 1, 2}}));

TEST(SongOrder, PlayStartsAgainFromTheFirstOrder) {
    const std::string path = TempPath("replay.xm");
    WriteBytes(path, TinySong(0));
    HeadlessAudio audio;
    const int handle = audio.SongLoadFromFile(path);
    audio.SongPlay(handle);
    // 1200 ms falls in the third order, from 960 to 1440 ms; after SongPlay again, 600 ms falls in
    // the second, from 480 to 960 ms.
    audio.AdvanceMs(1200);
    ASSERT_EQ(audio.SongGetOrder(handle), 2);
    audio.SongPlay(handle);
    EXPECT_EQ(audio.SongGetOrder(handle), 0);
    audio.AdvanceMs(600);
    EXPECT_EQ(audio.SongGetOrder(handle), 1);
}

struct BadSong {
    const char* what;
    std::function<std::vector<std::uint8_t>()> bytes;  // nullptr: no file at all
};

class UnplayableSong : public testing::TestWithParam<BadSong> {};

TEST_P(UnplayableSong, LoadsAsZeroAndLeavesNoSong) {
    const std::string path = TempPath(std::string("bad_") + GetParam().what + ".xm");
    // Removes any file left by an earlier run so that the missing case really has no file.
    std::remove(path.c_str());
    if (GetParam().bytes) WriteBytes(path, GetParam().bytes());
    HeadlessAudio audio;
    // Loading must give handle 0 and remember no path, and queries and playback on handle 0 must
    // return quietly.
    EXPECT_EQ(audio.SongLoadFromFile(path), 0);
    EXPECT_EQ(audio.LoadedSongPath(), "");
    EXPECT_EQ(audio.SongGetOrder(0), 0);
    audio.SongPlay(0);  // harmless
    audio.AdvanceMs(50);
}

// Truncates the valid song to at most keep bytes; std::min stops resize from padding a song
// shorter than keep.
std::vector<std::uint8_t> Cut(std::size_t keep) {
    auto b = TinySong(0);
    b.resize(std::min(keep, b.size()));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnplayableSong,
    testing::Values(BadSong{"missing", nullptr}, BadSong{"empty", [] { return std::vector<std::uint8_t>{}; }},
                    BadSong{"text", [] { return std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}; }},
                    BadSong{"header_only", [] { return Cut(60); }},
                    BadSong{"cut_in_patterns", [] { return Cut(350); }},
                    BadSong{"cut_in_samples", [] { auto b = TinySong(0); return Cut(b.size() - 100); }}),
    [](const testing::TestParamInfo<BadSong>& info) { return std::string(info.param.what); });

TEST(HeadlessAudio, RemembersTheLoadedSongUntilFreed) {
    const std::string path = TempPath("remember.xm");
    WriteBytes(path, TinySong(0));
    HeadlessAudio audio;
    const int handle = audio.SongLoadFromFile(path);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(audio.LoadedSongPath(), path);
    audio.SongPlay(handle);
    audio.AdvanceMs(700);
    // Freeing the handle clears the remembered path, and order queries on that handle then give 0.
    audio.SongFree(handle);
    EXPECT_EQ(audio.LoadedSongPath(), "");
    EXPECT_EQ(audio.SongGetOrder(handle), 0);
    audio.AdvanceMs(100);
}

TEST(HeadlessAudio, RecordsTheWavesStartedAndOnlyThose) {
    const std::string path = TempPath("waves.dxw");
    std::string error;
    ASSERT_TRUE(audio::WriteWaveLibrary(*audio::test::Library({audio::test::MakeWave("boom", 10000, 3),
                                                                audio::test::MakeWave("beep", 10000, 1)}),
                                        path, error));
    HeadlessAudio audio;
    ASSERT_TRUE(audio.LoadWaves(path, error)) << error;
    // Captures stderr so that the test can check the unknown name is reported once, though it is
    // requested three times.
    testing::internal::CaptureStderr();
    audio.PlayWave("boom");
    audio.PlayWave("nope");
    audio.PlayWave("beep");
    audio.PlayWave("nope");
    audio.PlayWave("boom");
    audio.PlayWave("nope");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sound: no wave named 'nope' in the library\n");
    // The started names come back in request order without the unknown one, and the record is
    // emptied, so the second call finds nothing.
    EXPECT_EQ(audio.TakeStartedWaves(), (std::vector<std::string>{"boom", "beep", "boom"}));
    EXPECT_TRUE(audio.TakeStartedWaves().empty());
    // boom has a copy limit of 3, so both of its requests are still live copies.
    EXPECT_EQ(audio.Mix().Copies("boom").size(), 2u);
    audio.StopWave("boom");
    // The test expects the fade of boom to be over within a 10 ms advance, while beep plays on
    // until StopAllWaves.
    audio.AdvanceMs(10);
    EXPECT_TRUE(audio.Mix().Copies("boom").empty());
    EXPECT_EQ(audio.Mix().Copies("beep").size(), 1u);
    audio.StopAllWaves();
    audio.AdvanceMs(10);
    EXPECT_EQ(audio.Mix().SoundingVoices(), 0);
}

}  // namespace
}  // namespace kp
