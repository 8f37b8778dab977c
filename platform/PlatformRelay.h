/*
 * Each Platform call is forwarded unchanged to the platform given at construction, so a derived
 * layer overrides only the calls it alters and inherits plain forwarding for the rest. The wrapped
 * platform is held by reference and never owned, so it must outlive the relay. Whatever the inner
 * platform returns, including references to its back buffer and audio, reaches the caller as is.
 */
#pragma once
// A platform that hands every call on to another: the base of the layers that
// sit between the game and the machine (recording, the score service's
// challenge and upload), each of which overrides only what it changes.
#include "platform/Platform.h"

namespace kp {

class PlatformRelay : public Platform {
public:
    // Only a reference is kept; nothing is copied, and destroying the relay leaves the inner
    // platform untouched.
    explicit PlatformRelay(Platform& inner) : inner_(inner) {}

    // Gives callers outside the class the same object that derived layers reach through inner_.
    Platform& Inner() { return inner_; }

    uint64_t NowMs() override { return inner_.NowMs(); }
    uint64_t ClockSeed() override { return inner_.ClockSeed(); }
    void SleepMs(int ms) override { inner_.SleepMs(ms); }
    void WaitUntil(uint64_t ms) override { inner_.WaitUntil(ms); }

    void ShowWindow(const std::string& caption, int w, int h) override { inner_.ShowWindow(caption, w, h); }
    void SetCaption(const std::string& caption) override { inner_.SetCaption(caption); }
    std::string Caption() const override { return inner_.Caption(); }
    void SetApplicationTitle(const std::string& title) override { inner_.SetApplicationTitle(title); }
    // The reference is the inner platform's own buffer, so drawing through the relay draws into
    // it.
    Surface& BackBuffer() override { return inner_.BackBuffer(); }
    void SetSurfaceSize(int width, int height) override { inner_.SetSurfaceSize(width, height); }
    bool CanDraw() override { return inner_.CanDraw(); }
    void Flip() override { inner_.Flip(); }
    bool SaveScreenshot(const std::string& path, std::string& error) override {
        return inner_.SaveScreenshot(path, error);
    }

    void SetFullScreen(bool on) override { inner_.SetFullScreen(on); }
    bool IsFullScreen() const override { return inner_.IsFullScreen(); }
    WindowPlacement Placement() const override { return inner_.Placement(); }
    void SetPlacement(const WindowPlacement& p) override { inner_.SetPlacement(p); }
    bool IsMaximized() const override { return inner_.IsMaximized(); }
    void RestoreWindow() override { inner_.RestoreWindow(); }

    void SetCursor(Cursor cursor) override { inner_.SetCursor(cursor); }
    Cursor CurrentCursor() const override { return inner_.CurrentCursor(); }
    void WarpPointer(int x, int y) override { inner_.WarpPointer(x, y); }

    // Events are pulled from the inner platform one at a time; overriding this is where a layer
    // sees each event before its caller does.
    std::optional<Event> NextEvent() override { return inner_.NextEvent(); }
    Directions PollDirections() override { return inner_.PollDirections(); }

    Audio& Sound() override { return inner_.Sound(); }
    std::unique_ptr<HttpSession> OpenHttpSession() override { return inner_.OpenHttpSession(); }
    void OpenUrl(const std::string& url) override { inner_.OpenUrl(url); }
    void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }

protected:
    // Protected so that a derived layer can still call the inner platform from the calls it
    // overrides.
    Platform& inner_;
};

}  // namespace kp
