/*
 * Stands in for the real machine so that tests and the sim run with no screen or network. Time
 * moves only through SleepMs, WaitUntil, AdvanceClock and hanging HTTP replies. Flips count drawn
 * pictures and ask the frame pacer whether the next tick will be seen. A resize keeps the last
 * drawn frame so that screenshots still show it. Every HTTP session feeds the one FIFO reply
 * script and records each GET URL and POST.
 */
#include "platform/HeadlessPlatform.h"

#include "platform/RecordingAudio.h"

namespace kp {

namespace {
// With the first size of 794 by 600 on the 1920 by 1080 desktop, this gives x = 563 and y = 240.
WindowPlacement Centred(int width, int height) {
    return {(HeadlessPlatform::kDesktopWidth - width) / 2, (HeadlessPlatform::kDesktopHeight - height) / 2, width,
            height, false};
}
}  // namespace

HeadlessPlatform::HeadlessPlatform(std::unique_ptr<Audio> audio)
    : placement_(Centred(kFirstWidth, kFirstHeight)), audio_(std::move(audio)) {
    if (!audio_) audio_ = std::make_unique<RecordingAudio>();
    surface_.SetTextRenderer(&text_);
}

// Each call bumps the counter, so successive seeds differ. SetSeed resets the counter, so the same
// seed yields the same sequence again.
uint64_t HeadlessPlatform::ClockSeed() {
    uint64_t z = seed_ * 0x9E3779B97F4A7C15ull + ++seeds_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void HeadlessPlatform::ShowWindow(const std::string& caption, int clientWidth, int clientHeight) {
    caption_ = caption;
    shown_ = true;
    // Full screen asked for before the window existed: it comes up covering the desktop.
    if (!fullScreen_) placement_ = Centred(clientWidth, clientHeight);
}

void HeadlessPlatform::SetFullScreen(bool on) {
    // Only entering full screen moves the window; turning it on again or off leaves the placement
    // as it is.
    if (on && !fullScreen_) placement_ = {0, 0, kDesktopWidth, kDesktopHeight, false};
    fullScreen_ = on;
}

void HeadlessPlatform::SetSurfaceSize(int width, int height) {
    if (width == surface_.Width() && height == surface_.Height()) return;
    // Only ticks draw, so between them the back buffer is the last flipped
    // frame; a resize is the one thing that clears it, so keep that frame.
    if (flipped_ && lastFrame_.empty()) {
        // Only the first resize since a drawn flip copies the frame; later resizes would only copy
        // a cleared buffer.
        lastFrame_.assign(surface_.Pixels().begin(), surface_.Pixels().end());
        lastWidth_ = surface_.Width();
        lastHeight_ = surface_.Height();
    }
    surface_.Resize(width, height);
}

void HeadlessPlatform::Flip() {
    // A tick drawn with drawing switched off leaves the last drawn picture
    // on the screen.
    lastFlipDrawn_ = surface_.Drawing();
    // Only a drawn flip drops the saved frame, since the surface now holds a newer picture.
    if (lastFlipDrawn_) {
        ++picturesDrawn_;
        flipped_ = true;
        lastFrame_.clear();
    }
    surface_.EndFrame();
    // With no refresh rate set, the pacer always says shown.
    surface_.SetPictureShown(pacer_.NextTickShown(nowMs_));
}

bool HeadlessPlatform::SaveScreenshot(const std::string& path, std::string& error) {
    // The saved frame wins only while a resize has cleared the surface since the last drawn flip.
    if (lastFrame_.empty()) return surface_.SavePng(path, error);
    return Surface::SavePng(lastFrame_, lastWidth_, lastHeight_, path, error);
}

void HeadlessPlatform::WarpPointer(int x, int y) {
    pointerX_ = x;
    pointerY_ = y;
    events_.push_back(ev::MouseMove{x, y});
}

std::optional<Event> HeadlessPlatform::NextEvent() {
    // Events come out in the order Push and WarpPointer queued them.
    if (events_.empty()) return std::nullopt;
    Event e = events_.front();
    events_.pop_front();
    return e;
}

namespace {
// It holds only a reference to the platform, which must outlive it, and keeps no state of its own.
class ScriptedSession final : public HttpSession {
public:
    explicit ScriptedSession(HeadlessPlatform& host) : host_(host) {}
    HttpResult Get(const std::string& url) override { return host_.HttpGet(url); }
    HttpResult Post(const std::string& url, const std::string& body, const std::string& contentType) override {
        return host_.HttpPost(url, body, contentType);
    }

private:
    HeadlessPlatform& host_;
};
}  // namespace

std::unique_ptr<HttpSession> HeadlessPlatform::OpenHttpSession() { return std::make_unique<ScriptedSession>(*this); }

bool HeadlessPlatform::ScriptHttpHeader(std::string name, std::string value) {
    if (httpScript_.empty()) return false;
    httpScript_.back().headers.emplace_back(std::move(name), std::move(value));
    return true;
}

HttpResult HeadlessPlatform::HttpGet(const std::string& url) {
    requests_.push_back(url);
    return NextScriptedReply();
}

HttpResult HeadlessPlatform::HttpPost(const std::string& url, const std::string& body, const std::string& contentType) {
    posts_.push_back({url, contentType, body});
    return NextScriptedReply();
}

HttpResult HeadlessPlatform::NextScriptedReply() {
    HttpResult result;
    // An empty script fails every request with status 0, as an offline machine would.
    if (httpScript_.empty()) {
        result.error = "no network";
        return result;
    }
    ScriptedReply next = std::move(httpScript_.front());
    httpScript_.pop_front();
    switch (next.kind) {
        case HttpScript::Reply:
            result.status = next.status;
            result.headers = std::move(next.headers);
            // A 404 gives ok false, error "HTTP status 404", status 404 and the scripted headers,
            // but no body.
            if (next.status >= 400) {
                result.error = "HTTP status " + std::to_string(next.status);
            } else {
                result.ok = true;
                result.body = std::move(next.body);
            }
            break;
        case HttpScript::Fail:
            result.error = "connection refused";
            break;
        case HttpScript::Hang:
            // The virtual clock pays the time-out, so code timing the request sees the full 5000
            // ms pass.
            nowMs_ += kHangTimeoutMs;
            result.error = "timed out";
            break;
    }
    return result;
}

}  // namespace kp
