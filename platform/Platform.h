#pragma once
// Everything the game needs from the machine: window and surface, clock,
// input, sound, HTTP and the desktop shell. Two implementations: SDL2 for the
// real game, headless for tests and the sim. Game code sees only this.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Audio.h"
#include "platform/Http.h"
#include "platform/Surface.h"

namespace kp {

enum class Cursor { Arrow, Hand, IBeam, None };

struct Directions {
    bool up = false, down = false, left = false, right = false;
};

struct ShiftState {
    bool shift = false, ctrl = false, alt = false;
};

// A game controller's buttons and axes, in the layout of the usual pad.
enum class PadButton {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight
};
constexpr int kPadButtonCount = 15;
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
constexpr int kPadAxisCount = 6;

namespace ev {
struct KeyDown { int vk; ShiftState shift; };
struct MouseMove { int x, y; };               // surface pixels
struct MouseDown { int button, x, y; };       // button: 1 left, 2 middle, 3 right
struct Close {};
struct Activate {};
struct Deactivate {};
struct Resize {};
struct Quit {};                              // the process is told to end
struct PadButton { kp::PadButton button; bool down; };
struct PadAxis { kp::PadAxis axis; int value; };  // -32768..32767; triggers 0..32767
// A score service's challenge for the game in progress arrived; it is folded
// into the game's clock (docs/replay-upload.md).
// Held in place, so that events stay plain values.
struct Challenge {
    static constexpr size_t kMaxText = 64;
    char bytes[kMaxText] = {};
    uint8_t length = 0;
    static Challenge Of(std::string_view text) {
        Challenge c;
        c.length = static_cast<uint8_t>(text.size() < kMaxText ? text.size() : kMaxText);
        for (size_t i = 0; i < c.length; ++i) c.bytes[i] = text[i];
        return c;
    }
    std::string_view Text() const { return std::string_view(bytes, length); }
};
}  // namespace ev
using Event = std::variant<ev::KeyDown, ev::MouseMove, ev::MouseDown, ev::Close, ev::Activate, ev::Deactivate,
                           ev::Resize, ev::Quit, ev::PadButton, ev::PadAxis, ev::Challenge>;

struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Clock: milliseconds since start (the message loop's, never the game's:
    // the game keeps a clock of its own that the loop moves).
    virtual uint64_t NowMs() = 0;
    // A start value for a game's own clock, from the system's random source.
    virtual uint64_t ClockSeed() = 0;
    virtual void SleepMs(int ms) = 0;
    // Waits until `ms` (platform time) or the next event, whichever comes first.
    virtual void WaitUntil(uint64_t ms) = 0;

    // Window and surface.
    virtual void ShowWindow(const std::string& caption, int clientWidth, int clientHeight) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Caption() const = 0;
    virtual void SetApplicationTitle(const std::string& title) = 0;
    virtual Surface& BackBuffer() = 0;
    virtual void SetSurfaceSize(int width, int height) = 0;
    virtual bool CanDraw() = 0;
    virtual void Flip() = 0;
    virtual bool SaveScreenshot(const std::string& path, std::string& error) = 0;

    // Asked before ShowWindow, the window comes up in full screen.
    virtual void SetFullScreen(bool on) = 0;
    virtual bool IsFullScreen() const = 0;
    // The window's position and size; before ShowWindow, where it will first
    // stand (centred on the desktop, 794 by 600).
    virtual WindowPlacement Placement() const = 0;
    virtual void SetPlacement(const WindowPlacement& placement) = 0;
    virtual bool IsMaximized() const = 0;
    virtual void RestoreWindow() = 0;

    // Pointer.
    virtual void SetCursor(Cursor cursor) = 0;
    virtual Cursor CurrentCursor() const = 0;
    // Moves the pointer to a surface position; a MouseMove event follows.
    virtual void WarpPointer(int x, int y) = 0;

    // Input.
    virtual std::optional<Event> NextEvent() = 0;
    virtual Directions PollDirections() = 0;

    // Services.
    virtual Audio& Sound() = 0;
    virtual std::unique_ptr<HttpSession> OpenHttpSession() = 0;
    virtual void OpenUrl(const std::string& url) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace kp
