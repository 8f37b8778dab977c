// The real SDL backend with the game on top, on SDL's dummy video driver:
// what the start-up leaves on screen, and a game played with a virtual
// controller plugged in while the game runs.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Runner.h"
#include "platform/KeyCodes.h"
#include "platform/SdlPlatform.h"
#include "scores/SettingsFile.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

// The real game loop for a stretch of wall-clock time.
void RunFor(Platform& platform, Runner& runner, TMainForm& form, int ms) {
    const uint64_t end = platform.NowMs() + static_cast<uint64_t>(ms);
    while (platform.NowMs() < end && !form.Terminated) {
        runner.DispatchPending();
        runner.TickIfDue();
        platform.WaitUntil(std::min(end, runner.LastTickMs() + 10));
    }
}

class SdlDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy driver has no real display; the tests need nothing else.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // Its window never has the keyboard focus, and SDL holds back
        // controller events from applications in the background.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    ScratchDirectory scratch;
};

TEST_F(SdlDesktopTest, ThePointerIsHiddenOverTheSplashFromStartUp) {
    SdlPlatform platform;
    TMainForm form(platform, DataDir());
    Runner runner(platform, form);
    runner.Start();
    RunFor(platform, runner, form, 50);
    EXPECT_EQ(form.Screen, 1);
    EXPECT_EQ(platform.CurrentCursor(), Cursor::None);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "SDL shows a pointer the platform says is hidden";
    // Every shape the game asks for is what SDL shows.
    for (Cursor c : {Cursor::Hand, Cursor::None, Cursor::IBeam, Cursor::Arrow, Cursor::None}) {
        platform.SetCursor(c);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c == Cursor::None ? SDL_DISABLE : SDL_ENABLE);
    }
}

TEST_F(SdlDesktopTest, FullScreenSavedIsWhereTheFirstWindowComesUp) {
    SettingsSnapshot saved;
    saved.fullScreen = true;
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(kSettingsFileName, FormatSettings(saved), error)) << error;

    SdlPlatform platform;
    SDL_Rect desktop{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0) << SDL_GetError();
    // Before the window exists, the placement is where it will first stand.
    const WindowPlacement first = platform.Placement();
    EXPECT_EQ(first.x, desktop.x + (desktop.w - 794) / 2);
    EXPECT_EQ(first.y, desktop.y + (desktop.h - 600) / 2);
    EXPECT_EQ(first.width, 794);
    EXPECT_EQ(first.height, 600);

    TMainForm form(platform, DataDir());
    Runner runner(platform, form);
    runner.Start();
    RunFor(platform, runner, form, 30);
    SDL_Window* window = SDL_GetKeyboardFocus() ? SDL_GetKeyboardFocus() : SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(form.GameFullScreen);
    EXPECT_TRUE(platform.IsFullScreen());
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(platform.BackBuffer().Width(), 800);
    // The way back is the centred first window, not zeros.
    EXPECT_EQ(form.SavedPlacement.x, first.x);
    EXPECT_EQ(form.SavedPlacement.y, first.y);
    EXPECT_EQ(form.SavedPlacement.width, 794);
    EXPECT_EQ(form.SavedPlacement.height, 600);

    // The first Alt+Enter goes back to that window.
    runner.Dispatch(ev::KeyDown{vk::Return, {false, false, true}});
    RunFor(platform, runner, form, 30);
    EXPECT_FALSE(platform.IsFullScreen());
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 794);
    EXPECT_EQ(h, 600);
}

TEST_F(SdlDesktopTest, AVirtualControllerStartsAGameSteersFiresAndPauses) {
    SdlPlatform platform;
    TMainForm form(platform, DataDir());
    Runner runner(platform, form);
    runner.Start();
    RunFor(platform, runner, form, 30);

    // Plugged in while the game runs.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Kelpmoor test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    RunFor(platform, runner, form, 50);

    auto press = [&](SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
        RunFor(platform, runner, form, 40);
        SDL_JoystickSetVirtualButton(pad, button, SDL_RELEASED);
        RunFor(platform, runner, form, 40);
    };
    auto tilt = [&](SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(pad, axis, value);
        RunFor(platform, runner, form, 40);
    };

    press(SDL_CONTROLLER_BUTTON_A);  // Enter: the splash gives way to the main menu
    ASSERT_EQ(form.Screen, 2);
    press(SDL_CONTROLLER_BUTTON_A);  // Enter: a game
    ASSERT_EQ(form.Screen, 3);
    RunFor(platform, runner, form, 2100);  // the level banner
    ASSERT_TRUE(form.GameRunning);

    tilt(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_TRUE(form.Keys.right);
    tilt(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_FALSE(form.Keys.right);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    RunFor(platform, runner, form, 40);
    EXPECT_TRUE(form.Keys.up);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_RELEASED);
    RunFor(platform, runner, form, 40);
    EXPECT_FALSE(form.Keys.up);

    form.GunsMounted = true;
    form.GunsAmmo = 5;
    press(SDL_CONTROLLER_BUTTON_X);  // Ctrl: fire
    EXPECT_EQ(form.GunsAmmo, 4);

    press(SDL_CONTROLLER_BUTTON_START);  // P: pause
    EXPECT_TRUE(form.Paused);
    press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(form.Paused);

    // Unplugged with the stick held: the submarine does not keep turning.
    tilt(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    EXPECT_TRUE(form.Keys.left);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    RunFor(platform, runner, form, 60);
    EXPECT_FALSE(form.Keys.left);
    EXPECT_EQ(form.Screen, 3);
}

}  // namespace
}  // namespace kp::test
