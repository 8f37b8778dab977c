/*
 * Drives a Mixer directly with small sine waves and checks how Play starts, restarts and fades
 * copies of a wave under its copy limit. It also checks how looping and non-looping waves end, and
 * which copies Stop and StopAll pick. Each test renders frames through Render and then reads
 * Copies, whose entries give each copy's position in frames and whether it is fading. Further
 * tests measure the rendered samples to check that restarts, scheduled offsets and many summed
 * copies neither click, drift nor clip, and that a library at another rate is resampled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/Mixer.h"
#include "tests/audio/TestWaves.h"

namespace kp::audio {
namespace {

constexpr int kRate = 44100;  // same as the test library, so positions are frames

// Renders the given number of frames into an interleaved stereo float buffer and discards it, so
// copies move forward by exactly that many frames.
void Mix(Mixer& m, std::size_t frames) {
    std::vector<float> out(frames * 2);
    m.Render(out.data(), frames);
}

// Counts the copies not marked fading; Fading counts the rest, so the two always add up to
// copies.size().
std::size_t Live(const std::vector<CopyState>& copies) {
    return static_cast<std::size_t>(std::count_if(copies.begin(), copies.end(), [](const CopyState& c) { return !c.fading; }));
}
std::size_t Fading(const std::vector<CopyState>& copies) { return copies.size() - Live(copies); }

// One copy-limit case: the wave's limit, how many Play calls are made, and how many copies are
// expected to be live and fading afterwards.
struct LimitCase {
    std::uint16_t limit;
    int requests;
    std::size_t live;
    std::size_t fading;
};

class CopyLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(CopyLimit, FurtherCopiesStartUntilTheLimitThenTheOldestRestarts) {
    const LimitCase c = GetParam();
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("w", 20000, c.limit)}));
    // In case {1, 4, 1, 3} the limit is one, so each of the three later requests fades the single
    // live copy and starts another, leaving one live and three fading; with a limit of 0, as in
    // {0, 6, 6, 0}, all six stay live.
    for (int i = 0; i < c.requests; ++i) {
        EXPECT_NE(m.Play("w"), Mixer::PlayResult::Unknown);
        Mix(m, 10);  // each copy is heard before the next request
    }
    const auto copies = m.Copies("w");
    EXPECT_EQ(Live(copies), c.live);
    EXPECT_EQ(Fading(copies), c.fading);
    // The newest copy is always the one that just started.
    EXPECT_EQ(copies.back().position, 10u);
}

INSTANTIATE_TEST_SUITE_P(Limits, CopyLimit,
                         testing::Values(LimitCase{0, 1, 1, 0}, LimitCase{0, 6, 6, 0}, LimitCase{1, 1, 1, 0},
                                         LimitCase{1, 4, 1, 3}, LimitCase{2, 2, 2, 0}, LimitCase{2, 5, 2, 3},
                                         LimitCase{3, 3, 3, 0}, LimitCase{3, 4, 3, 1}));

TEST(CopyLimit, AtTheLimitTheOldestCopyIsTheOneStopped) {
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("w", 20000, 2)}));
    m.Play("w");
    Mix(m, 100);
    m.Play("w");
    Mix(m, 100);
    // With limit 2, the third request comes when copies sit at 200 and 100 frames, so the copy at
    // 200 is the one expected to fade; the newest is at 0 because nothing has been rendered since
    // its Play.
    m.Play("w");
    const auto copies = m.Copies("w");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[0].fading);  // the one at 200 frames
    EXPECT_EQ(copies[0].position, 200u);
    EXPECT_FALSE(copies[1].fading);
    EXPECT_EQ(copies[1].position, 100u);
    EXPECT_FALSE(copies[2].fading);
    EXPECT_EQ(copies[2].position, 0u);
}

TEST(CopyLimit, RequestsBetweenTwoMixesStartOneCopyNotAPile) {
    // The game asks for the engine every 10 ms, the device may mix less
    // often: a copy that has not sounded yet already starts at the top.
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("back1", 4000, 1)}));
    // With limit 1 and no render between requests, the expected result is one live copy, not one
    // live and four fading.
    for (int i = 0; i < 5; ++i) m.Play("back1");
    const auto copies = m.Copies("back1");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_FALSE(copies[0].fading);
}

struct LoopCase {
    std::uint16_t limit;
    int requests;
};

class LoopingWave : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopingWave, IsStoppedRewoundAndPlayedAgainAsOneLoop) {
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("hum", 500, GetParam().limit, /*looping=*/true)}));
    // Whatever the limit, each request stops and restarts the single loop, and rendering 40 frames
    // after each leaves the live copy at position 40.
    for (int i = 0; i < GetParam().requests; ++i) {
        m.Play("hum");
        Mix(m, 40);
    }
    auto copies = m.Copies("hum");
    ASSERT_EQ(Live(copies), 1u);
    EXPECT_TRUE(copies.back().looping);
    EXPECT_EQ(copies.back().position, 40u);
    Mix(m, 500);  // past its end: it comes round again
    copies = m.Copies("hum");
    ASSERT_EQ(copies.size(), 1u);
    // 500 more frames take the loop from 40 to 540, which wraps to 540 - 500 = 40, and by then the
    // fading copies left by earlier requests have gone.
    EXPECT_EQ(copies[0].position, 40u);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopingWave,
                         testing::Values(LoopCase{0, 1}, LoopCase{0, 3}, LoopCase{1, 4}, LoopCase{3, 5}));

// A 300-frame wave is still listed after 299 frames and gone once rendering reaches frame 301,
// past its end.
TEST(Mixer, NonLoopingWaveEndsByItself) {
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("beep", 300, 0)}));
    m.Play("beep");
    Mix(m, 299);
    EXPECT_EQ(m.Copies("beep").size(), 1u);
    Mix(m, 2);
    EXPECT_TRUE(m.Copies("beep").empty());
}

struct StopCase {
    // Names the generated test; all chooses StopAll over Stop("a").
    const char* what;
    bool all;
    std::size_t aLeft, bLeft;  // copies not fading after the stop
};

class Stopping : public testing::TestWithParam<StopCase> {};

TEST_P(Stopping, StopsEveryCopyAskedForAndOnlyThose) {
    Mixer m(kRate);
    // a plays three overlapping copies with no limit, and b loops, so Stop("a") must leave b live
    // while StopAll fades it too.
    m.SetLibrary(test::Library({test::MakeWave("a", 20000, 0), test::MakeWave("b", 20000, 0, true)}));
    for (int i = 0; i < 3; ++i) {
        m.Play("a");
        Mix(m, 5);
    }
    m.Play("b");
    Mix(m, 5);
    if (GetParam().all) m.StopAll();
    else m.Stop("a");
    EXPECT_EQ(Live(m.Copies("a")), GetParam().aLeft);
    EXPECT_EQ(Live(m.Copies("b")), GetParam().bLeft);
    // The cast truncates the fade length to whole frames, so two extra frames make sure every fade
    // has run out; only the copies still live before the stop should remain.
    Mix(m, static_cast<std::size_t>(Mixer::kStopFadeSeconds * kRate) + 2);
    EXPECT_EQ(m.Copies("a").size(), GetParam().aLeft);
    EXPECT_EQ(m.Copies("b").size(), GetParam().bLeft);
}

INSTANTIATE_TEST_SUITE_P(Stops, Stopping,
                         testing::Values(StopCase{"StopWave", false, 0, 1}, StopCase{"StopAllWaves", true, 0, 0}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

// An unknown name, or any name on a mixer given no library, returns Unknown and starts no voice.
TEST(Mixer, UnknownNamePlaysNothing) {
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("a", 100, 0)}));
    EXPECT_EQ(m.Play("nope"), Mixer::PlayResult::Unknown);
    EXPECT_EQ(m.SoundingVoices(), 0);
    Mixer empty(kRate);
    EXPECT_EQ(empty.Play("a"), Mixer::PlayResult::Unknown);
}

// Largest jump between neighbouring frames of the left channel, read from every second float of
// the interleaved buffer.
float MaxStep(const std::vector<float>& stereo) {
    float step = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2) step = std::max(step, std::fabs(stereo[i] - stereo[i - 2]));
    return step;
}

TEST(Mixer, RestartingMidWaveDoesNotClick) {
    // A loud 200 Hz tone restarted near its crest: cut dead, the output
    // would jump by the full amplitude in one sample.
    Mixer m(kRate);
    m.SetWaveGain(1.0f);
    // At 200 Hz one cycle is 44100 / 200 = 220.5 frames, so the 55 frames rendered next are about
    // a quarter cycle.
    m.SetLibrary(test::Library({Wave{"tone", test::Sine(20000, 200, kRate, 0.7), 1, false}}));
    m.Play("tone");
    std::vector<float> out(3055 * 2);
    m.Render(out.data(), 55);  // a quarter cycle: at the crest
    m.Play("tone");
    // Offset 110 floats is frame 55, so the second render continues the same buffer directly after
    // the first.
    m.Render(out.data() + 110, 3000);
    // A sine of amplitude A and frequency f moves at most A * 2 * pi * f / rate per sample: 0.7 *
    // 6.2832 * 200 / 44100 is about 0.020, and the check allows half as much again.
    const float natural = static_cast<float>(0.7 * 6.283185307179586 * 200 / kRate);
    EXPECT_LT(MaxStep(out), natural * 1.5f);
}

class ScheduledRestart : public testing::TestWithParam<std::size_t> {};

// The engine is asked for every 441 frames (10 ms) while the device pulls
// in buffers of another size. Scheduled at their offsets, the restarts of a
// wave whose opening is whole cycles join into one unbroken tone.
TEST_P(ScheduledRestart, EngineRestartsEveryTickMakeASteadyTone) {
    const std::size_t buffer = GetParam();
    Mixer m(kRate);
    m.SetWaveGain(1.0f);
    // 100 Hz at 44100 frames a second is 441 frames a cycle, so every restart 441 frames apart
    // begins on a cycle boundary of the tone already playing.
    m.SetLibrary(test::Library({Wave{"back1", test::Sine(13230, 100, kRate, 0.5), 1, false}}));
    const std::size_t total = 44100;
    std::vector<float> out(total * 2);
    std::size_t nextRequest = 0;
    for (std::size_t at = 0; at < total; at += buffer) {
        const std::size_t n = std::min(buffer, total - at);
        // Schedules each request that falls inside this buffer at its frame offset within it; with
        // 512-frame buffers, the buffer starting at 512 takes the request at 882 with offset 370.
        for (; nextRequest < at + n; nextRequest += 441) m.Play("back1", nextRequest - at);
        m.Render(out.data() + 2 * at, n);
    }
    float worst = 0;
    // Compares the left channel with an ideal 0.5-amplitude 100 Hz sine; a gap or overlap at any
    // restart would show up as a larger error.
    for (std::size_t i = 0; i < total; ++i) {
        const float ideal = static_cast<float>(0.5 * std::sin(6.283185307179586 * 100.0 * static_cast<double>(i) / kRate));
        worst = std::max(worst, std::fabs(out[2 * i] - ideal));
    }
    EXPECT_LT(worst, 0.002f);
    // At most the newest copy and one still fading may remain.
    EXPECT_LE(m.Copies("back1").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Buffers, ScheduledRestart, testing::Values(441, 512, 1024, 4096));

TEST(ScheduledRestart, TheOldCopyPlaysOnUntilTheNewOneStarts) {
    Mixer m(kRate);
    m.SetLibrary(test::Library({test::MakeWave("w", 20000, 1)}));
    m.Play("w");
    Mix(m, 100);
    m.Play("w", 300);
    auto copies = m.Copies("w");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[0].fading);
    EXPECT_EQ(copies[1].position, 0u);
    // Rendering 310 frames moves the old copy from 100 to 410, and moves the new one, which starts
    // 300 frames in, to 310 - 300 = 10.
    Mix(m, 310);
    copies = m.Copies("w");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].position, 410u);  // went on sounding until frame 300, fades from there
    EXPECT_EQ(copies[1].position, 10u);
    // After one full fade length the old copy is gone and only the new one remains.
    Mix(m, static_cast<std::size_t>(Mixer::kStopFadeSeconds * kRate));
    EXPECT_EQ(m.Copies("w").size(), 1u);
}

class Headroom : public testing::TestWithParam<int> {};

TEST_P(Headroom, ManyLoudCopiesNeverClipOrWrap) {
    Mixer m(kRate);
    std::vector<std::int16_t> square(4000);
    // A full-scale square wave with a period of 100 frames: 50 frames at +32767, then 50 at
    // -32767.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? -32767 : 32767;
    m.SetLibrary(test::Library({Wave{"loud", square, 0, false}}));
    // The limit is 0, so every request adds a copy and up to 48 full-scale copies are summed.
    for (int i = 0; i < GetParam(); ++i) m.Play("loud");
    std::vector<std::int16_t> out(2000 * 2);
    m.Render(out.data(), 2000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int expectedSign = ((i / 2) / 50) % 2 ? -1 : 1;
        // Every stereo sample must keep the square's sign, because integer overflow in the sum
        // would flip it.
        ASSERT_EQ(out[i] > 0 ? 1 : -1, expectedSign) << "frame " << i / 2;  // no wrap-around
        ASSERT_LE(std::abs(static_cast<int>(out[i])), 32767);
    }
    std::vector<float> f(2000 * 2);
    // These copies join the first batch, which is halfway through its 4000 frames, and the float
    // output must stay within [-1, 1].
    for (int i = 0; i < GetParam(); ++i) m.Play("loud");
    m.Render(f.data(), 2000);
    for (float v : f) ASSERT_LE(std::fabs(v), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Copies, Headroom, testing::Values(1, 4, 16, 48));

TEST(Mixer, ResamplesALibraryAtAnotherRate) {
    Mixer m(kRate);
    // A 1000-frame wave at 22050 Hz lasts about 2000 frames at 44100 Hz, so it is still playing
    // after 1990 frames and gone by 2010.
    m.SetLibrary(test::Library({test::MakeWave("w", 1000, 0)}, 22050));
    m.Play("w");
    Mix(m, 1990);
    EXPECT_EQ(m.Copies("w").size(), 1u);
    Mix(m, 20);
    EXPECT_TRUE(m.Copies("w").empty());
}

}  // namespace
}  // namespace kp::audio
