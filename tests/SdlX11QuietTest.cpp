// The check that lets a quiet tick skip asking SDL for news must never call
// the X server quiet while an event waits: neither one still on the
// connection nor one a round trip has already read into Xlib's queue.
// Runs in an X server of its own (x11-quiet); skipped elsewhere.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/SdlX11Quiet.h"

// Xlib's macros (None, Bool, Status) would break gtest's names if first.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace kp {
namespace {

class SdlX11QuietTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (!std::getenv("DISPLAY") || !driver || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "needs an X server (the x11-quiet test gives it one)";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("quiet", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        ours = info.info.x11.display;
        id = info.info.x11.window;
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        if (other) XCloseDisplay(other);
        if (window) SDL_DestroyWindow(window);
        // All of SDL, so that its D-Bus connection goes too.
        if (window) SDL_Quit();
    }
    // What SDL reads while asking for news, until the server has gone quiet.
    bool Settle(const SdlX11Quiet& quiet) {
        for (int i = 0; i < 400 && !quiet.Quiet(); ++i) {
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            SDL_Delay(5);
        }
        return quiet.Quiet();
    }
    // Another client sends the window a message, and knows it was delivered.
    void Poke() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = id;
        e.xclient.message_type = XInternAtom(other, "KP_POKE", False);
        e.xclient.format = 32;
        XSendEvent(other, id, False, NoEventMask, &e);
        XSync(other, False);
    }
    SDL_Window* window = nullptr;
    Display* ours = nullptr;
    Display* other = nullptr;
    Window id = 0;
};

TEST_F(SdlX11QuietTest, AnEventWaitingOnTheConnectionOrInXlibsQueueIsNeverQuiet) {
    const SdlX11Quiet quiet(window);
    ASSERT_TRUE(Settle(quiet)) << "the server never went quiet";

    // Still unread on the connection.
    Poke();
    bool seen = false;
    for (int i = 0; i < 400 && !seen; ++i) {
        seen = !quiet.Quiet();
        if (!seen) SDL_Delay(5);
    }
    EXPECT_TRUE(seen);

    // Read along with a reply, as SDL reads after presenting each picture:
    // the connection is empty, the event waits in Xlib's queue.
    ASSERT_TRUE(Settle(quiet));
    Poke();
    XSync(ours, False);
    EXPECT_FALSE(quiet.Quiet());
    EXPECT_TRUE(Settle(quiet));
}

TEST(SdlX11Quiet, AWindowOfAnotherSystemIsNeverQuiet) {
    EXPECT_FALSE(SdlX11Quiet(nullptr).Quiet());
}

}  // namespace
}  // namespace kp
