#pragma once
// The game in a web page (WebAssembly): the page's canvas shows the back
// buffer, SDL (built for the browser) brings the page's keys, pointer,
// focus and gamepads, and sound plays through the page's audio. The page
// calls the program once a frame, so nothing here ever waits: WaitUntil and
// SleepMs return at once, and a frame's picture reaches the canvas when the
// frame's work is done (PresentFrame).
#include <deque>
#include <memory>

#include "platform/Platform.h"
#include "platform/SdlInput.h"
#include "platform/TextRenderer.h"

union SDL_Event;

namespace kp {

class BrowserPlatform : public Platform {
public:
    explicit BrowserPlatform(std::unique_ptr<Audio> audio = nullptr);
    ~BrowserPlatform() override;

    uint64_t NowMs() override;
    uint64_t ClockSeed() override;
    void SleepMs(int) override {}
    void WaitUntil(uint64_t) override {}

    void ShowWindow(const std::string& caption, int clientWidth, int clientHeight) override;
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    std::string Caption() const override { return caption_; }
    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    Surface& BackBuffer() override { return surface_; }
    void SetSurfaceSize(int width, int height) override;
    bool CanDraw() override { return shown_; }
    void Flip() override;
    bool SaveScreenshot(const std::string& path, std::string& error) override;

    void SetFullScreen(bool on) override;
    bool IsFullScreen() const override;
    WindowPlacement Placement() const override;
    void SetPlacement(const WindowPlacement&) override {}
    bool IsMaximized() const override { return false; }
    void RestoreWindow() override {}

    void SetCursor(Cursor cursor) override;
    Cursor CurrentCursor() const override { return cursor_; }
    void WarpPointer(int x, int y) override;

    std::optional<Event> NextEvent() override;
    Directions PollDirections() override;

    Audio& Sound() override { return *audio_; }
    std::unique_ptr<HttpSession> OpenHttpSession() override;
    void OpenUrl(const std::string& url) override;
    void ShowMessage(const std::string& text) override;

    // The page entered or left full screen by the browser's own way: the
    // game hears of it as a resize.
    void FullScreenChanged();

    // Shows the last finished picture on the canvas, if a new one was
    // finished since: once a frame, whatever number of ticks ran in it.
    void PresentFrame();

private:
    void Translate(const ::SDL_Event& e);

    std::string caption_, title_;
    TextRenderer text_;
    Surface surface_{794, 600};
    bool shown_ = false;
    // Full screen as asked for, until the browser says otherwise (its
    // answer comes later, and may be no).
    bool fullScreen_ = false;
    bool fresh_ = false;  // a picture finished since the last present
    Cursor cursor_ = Cursor::Arrow;
    std::deque<Event> events_;
    SdlControllers controllers_;
    std::unique_ptr<Audio> audio_;
};

}  // namespace kp
