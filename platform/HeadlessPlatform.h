#pragma once
// The game without a screen: a virtual clock that moves only when told, an
// off-screen surface drawn by the same code as on screen, scripted input, and
// records of what the game asked of the outside world.
#include <deque>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "platform/FramePacer.h"
#include "platform/Platform.h"
#include "platform/FontconfigFonts.h"
#include "platform/TextRenderer.h"

namespace kp {

class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(std::unique_ptr<Audio> audio = nullptr);

    uint64_t NowMs() override { return nowMs_; }
    // Start values follow from the seed, so a seeded run repeats exactly.
    uint64_t ClockSeed() override;
    void SetSeed(uint64_t seed) { seed_ = seed; seeds_ = 0; }
    void SleepMs(int ms) override { nowMs_ += static_cast<uint64_t>(ms > 0 ? ms : 0); }
    void WaitUntil(uint64_t ms) override { if (ms > nowMs_) nowMs_ = ms; }

    void ShowWindow(const std::string& caption, int clientWidth, int clientHeight) override;
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    std::string Caption() const override { return caption_; }
    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    Surface& BackBuffer() override { return surface_; }
    void SetSurfaceSize(int width, int height) override;
    bool CanDraw() override { return shown_ && canDraw_; }
    void Flip() override;
    bool SaveScreenshot(const std::string& path, std::string& error) override;

    // Like a bare X server: full screen covers the desktop, and leaving it
    // keeps that size until the placement is set again.
    void SetFullScreen(bool on) override;
    bool IsFullScreen() const override { return fullScreen_; }
    WindowPlacement Placement() const override { return placement_; }
    void SetPlacement(const WindowPlacement& p) override { placement_ = p; }
    bool IsMaximized() const override { return !fullScreen_ && placement_.maximized; }
    void RestoreWindow() override { placement_.maximized = false; }
    static constexpr int kDesktopWidth = 1920, kDesktopHeight = 1080;
    // The size the game's window first asks for.
    static constexpr int kFirstWidth = 794, kFirstHeight = 600;

    void SetCursor(Cursor cursor) override { cursor_ = cursor; }
    Cursor CurrentCursor() const override { return cursor_; }
    void WarpPointer(int x, int y) override;

    std::optional<Event> NextEvent() override;
    Directions PollDirections() override { return directions_; }

    Audio& Sound() override { return *audio_; }
    // Every session answers from the one script, in order of the requests,
    // POSTs as well as GETs.
    std::unique_ptr<HttpSession> OpenHttpSession() override;
    HttpResult HttpGet(const std::string& url);
    HttpResult HttpPost(const std::string& url, const std::string& body, const std::string& contentType);
    void OpenUrl(const std::string& url) override { opened_.push_back(url); }
    void ShowMessage(const std::string& text) override { messages_.push_back(text); }

    // Script side.
    void AdvanceClock(uint64_t ms) { nowMs_ += ms; }
    void Push(const Event& e) { events_.push_back(e); }
    Directions& HeldDirections() { return directions_; }
    void SetCanDraw(bool on) { canDraw_ = on; }
    // Draws only the ticks a display refreshing `hz` times a second would
    // show, as the real game does; 0 (the default) draws every tick.
    void SetRefreshRate(int hz) { pacer_.SetRefreshRate(hz); }
    // Flips of a drawn picture so far, and whether the last flip was one.
    uint64_t PicturesDrawn() const { return picturesDrawn_; }
    bool LastFlipDrawn() const { return lastFlipDrawn_; }
    void Maximize() { placement_.maximized = true; }
    enum class HttpScript { Reply, Fail, Hang };
    using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
    // A Reply of a status of 400 or more fails as a real client's does, its
    // status and headers still told.
    void ScriptHttp(HttpScript kind, std::string body = {}, int status = 200, HttpHeaders headers = {}) {
        httpScript_.push_back({kind, std::move(body), status, std::move(headers)});
    }
    // Adds a header to the reply scripted last; false when none is waiting.
    bool ScriptHttpHeader(std::string name, std::string value);
    struct HttpPostMade {
        std::string url, contentType, body;
    };
    std::vector<std::string> TakeOpened() { return std::exchange(opened_, {}); }
    // The URLs of the GETs made so far.
    std::vector<std::string> TakeRequests() { return std::exchange(requests_, {}); }
    std::vector<HttpPostMade> TakePosts() { return std::exchange(posts_, {}); }
    std::vector<std::string> TakeMessages() { return std::exchange(messages_, {}); }
    const std::string& ApplicationTitle() const { return title_; }
    int PointerX() const { return pointerX_; }
    int PointerY() const { return pointerY_; }
    void SetPointer(int x, int y) { pointerX_ = x; pointerY_ = y; }
    // Time a request that never answers costs before it gives up.
    static constexpr int kHangTimeoutMs = 5000;

private:
    uint64_t nowMs_ = 0;
    uint64_t seed_ = 1, seeds_ = 0;
    bool shown_ = false, canDraw_ = true, fullScreen_ = false;
    std::string caption_, title_;
    TextRenderer text_{FontconfigFont};
    Surface surface_{794, 600};
    bool flipped_ = false;
    FramePacer pacer_;
    uint64_t picturesDrawn_ = 0;
    bool lastFlipDrawn_ = false;
    std::vector<uint32_t> lastFrame_;  // the last flipped frame, once a resize has cleared it
    int lastWidth_ = 0, lastHeight_ = 0;
    WindowPlacement placement_;
    Cursor cursor_ = Cursor::Arrow;
    int pointerX_ = 0, pointerY_ = 0;
    std::deque<Event> events_;
    Directions directions_;
    std::unique_ptr<Audio> audio_;
    struct ScriptedReply {
        HttpScript kind;
        std::string body;
        int status;
        HttpHeaders headers;
    };
    HttpResult NextScriptedReply();
    std::deque<ScriptedReply> httpScript_;
    std::vector<std::string> opened_, requests_, messages_;
    std::vector<HttpPostMade> posts_;
};

}  // namespace kp
