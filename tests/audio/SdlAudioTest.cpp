/*
 * Runs SdlAudio under the SDL audio driver named in SDL_AUDIODRIVER and checks that every call
 * works whether or not a device opened. The dummy driver is expected to open one and an unknown
 * driver none.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/SdlAudio.h"
#include "tests/audio/TestWaves.h"

namespace kp {
namespace {

struct DriverCase {
    const char* driver;
    bool device;  // whether a device should open
};

class SdlWithoutSound : public testing::TestWithParam<DriverCase> {};

// Whatever the machine offers, the game starts and every call works; where
// nothing can be opened it is simply silent.
TEST_P(SdlWithoutSound, StartsAndAnswersEveryCall) {
    // The final argument 1 makes setenv overwrite a value left by an earlier case.
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    const std::string path = testing::TempDir() + "kp_sdl_waves.dxw";
    std::string error;
    ASSERT_TRUE(audio::WriteWaveLibrary(*audio::test::Library({audio::test::MakeWave("boom", 1000, 3)}), path, error));
    {
        SdlAudio audio;
        EXPECT_EQ(audio.HasDevice(), GetParam().device);
        ASSERT_TRUE(audio.LoadWaves(path, error)) << error;
        EXPECT_TRUE(audio.HasWave("boom"));
        for (int i = 0; i < 10; ++i) audio.PlayWave("boom");
        audio.PlayWave("unknown");
        audio.StopWave("boom");
        audio.StopAllWaves();
        // A song file that does not exist loads as handle 0, and calls on handle 0 must return
        // quietly.
        EXPECT_EQ(audio.SongLoadFromFile(testing::TempDir() + "kp_no_such_song.xm"), 0);
        EXPECT_EQ(audio.SongGetOrder(0), 0);
        audio.SongFree(0);
    }
    unsetenv("SDL_AUDIODRIVER");
}

INSTANTIATE_TEST_SUITE_P(Drivers, SdlWithoutSound,
                         testing::Values(DriverCase{"dummy", true}, DriverCase{"no-such-driver", false}),
                         [](const testing::TestParamInfo<DriverCase>& info) {
                             return std::string(info.param.device ? "DummyDevice" : "NoDevice");
                         });

}  // namespace
}  // namespace kp
