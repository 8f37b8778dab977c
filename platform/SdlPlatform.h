#pragma once
// The real game's platform: an SDL2 window presenting the software back
// buffer (through SDL_Renderer where a GPU scales it, else straight into the
// window's framebuffer, else through whatever renderer the window system
// allows), at most as often as the display refreshes; SDL input with game
// controllers, the SDL sound device, libcurl and xdg-open.
#include <deque>
#include <memory>
#include <vector>

#include "platform/CurlHttp.h"
#include "platform/FramePacer.h"
#include "platform/SdlX11Quiet.h"
#include "platform/Platform.h"
#include "platform/SdlInput.h"
#include "platform/FontconfigFonts.h"
#include "platform/TextRenderer.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kp {

class SdlPlatform : public Platform {
public:
    explicit SdlPlatform(std::unique_ptr<Audio> audio = nullptr);
    ~SdlPlatform() override;

    uint64_t NowMs() override;
    uint64_t ClockSeed() override;
    void SleepMs(int ms) override;
    void WaitUntil(uint64_t ms) override;

    void ShowWindow(const std::string& caption, int clientWidth, int clientHeight) override;
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override { return caption_; }
    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    Surface& BackBuffer() override { return surface_; }
    void SetSurfaceSize(int width, int height) override;
    bool CanDraw() override { return window_ != nullptr && (framebuffer_ || (renderer_ && texture_)); }
    void Flip() override;
    bool SaveScreenshot(const std::string& path, std::string& error) override;

    void SetFullScreen(bool on) override;
    bool IsFullScreen() const override { return fullScreen_; }
    WindowPlacement Placement() const override;
    void SetPlacement(const WindowPlacement& placement) override;
    bool IsMaximized() const override;
    void RestoreWindow() override;

    void SetCursor(Cursor cursor) override;
    Cursor CurrentCursor() const override { return cursor_; }
    void WarpPointer(int x, int y) override;

    std::optional<Event> NextEvent() override;
    Directions PollDirections() override;

    Audio& Sound() override { return *audio_; }
    std::unique_ptr<HttpSession> OpenHttpSession() override;
    // How every later session connects (the CA file of --score-ca).
    void SetHttpOptions(HttpOptions options) { httpOptions_ = std::move(options); }
    void OpenUrl(const std::string& url) override;
    void ShowMessage(const std::string& text) override;

    // The window's icon, a PNG read when the window opens (none if unreadable).
    void SetIconFile(std::string path) { iconFile_ = std::move(path); }

private:
    HttpOptions httpOptions_;
    // The ways of presenting, in the order they are tried.
    enum class Way { Gpu, WindowSurface, SoftwareRenderer, AnyRenderer, None };
    // Takes the first way from `first` on that works; throws naming why
    // each one tried failed.
    void ChoosePresenter(Way first);
    bool TryPresenter(Way way, std::string& why);
    void DropPresenter();
    // False when the way in use has failed; `why` says how.
    bool Present(std::string& why);
    bool PresentNow(std::string& why);
    void ReadRefreshRate();
    bool CreateTexture();
    void Translate(const ::SDL_Event& e);
    void StartControllers();
    void ApplyCursor();
    WindowPlacement Centred(int width, int height) const;
    struct Box {
        int x, y, w, h;
    };
    // Where the surface lands in the window: scaled to fit, aspect kept.
    Box Letterbox() const;
    void WindowToSurface(int& x, int& y) const;
    bool FlipToFramebuffer(std::string& why);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SdlControllers controllers_;
    std::string caption_, title_;
    TextRenderer text_{FontconfigFont};
    Surface surface_{794, 600};
    bool fullScreen_ = false;
    // Where the window stands when neither maximized nor full screen: what a
    // switch back from full screen returns to.
    WindowPlacement normal_;
    void RememberNormalPlacement();
    bool framebuffer_ = false;  // presenting without a renderer
    Way way_ = Way::None;
    FramePacer pacer_;
    Cursor cursor_ = Cursor::Arrow;
    std::deque<Event> events_;
    // Asking the window system for news costs system calls; once between
    // two sleeps is enough, since nothing new is handled before the next tick.
    // On X11, a tick that finds the server quiet skips asking SDL, unless a
    // controller is open (SDL reads those while asking) or the last time
    // SDL was asked is kMaxQuietMs ago (for controllers plugged in, and
    // whatever else SDL looks after there).
    void PumpOnce();
    bool pumped_ = false;
    static constexpr uint64_t kMaxQuietMs = 100;
    uint64_t lastPumpMs_ = 0;
    std::unique_ptr<SdlX11Quiet> x11Quiet_;
    std::unique_ptr<Audio> audio_;
    std::vector<void*> cursors_;
    std::string iconFile_;
    bool latencyLog_ = false;
    bool keyPending_ = false;  // a key came that no picture has shown yet
};

}  // namespace kp
