#pragma once
// The layer between the game and the machine through which every game is
// recorded and played back. It passes everything on to the real platform;
// what the game reads (clocks, polled directions, window state) it also
// hands to a recorder, or, while a replay plays, answers from the replay's
// input stream instead. The game cannot tell the difference.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "replay/InputStream.h"
#include "replay/ReplayUpload.h"

namespace kp::replay {

// Sees every value the game reads from the platform.
class ReadSink {
public:
    virtual ~ReadSink() = default;
    virtual void Now(uint64_t v) = 0;
    virtual void HighRes(uint64_t v) = 0;
    virtual void PolledDirections(Directions d) = 0;
    virtual void CanDraw(bool v) = 0;
    virtual void Maximized(bool v) = 0;
    virtual void FullScreen(bool v) = 0;
    virtual void Placement(const WindowPlacement& p) = 0;
};

class ReplayPlatform : public Platform {
public:
    explicit ReplayPlatform(Platform& inner) : inner_(inner) {}

    Platform& Inner() { return inner_; }
    void SetSink(ReadSink* sink) { sink_ = sink; }
    // While a source is set the game's reads come from it, and nothing the
    // game does reaches the network or the desktop's browser. A replay
    // watched also ends the wait of the last game's replay for its upload.
    void SetSource(StreamReader* source) {
        source_ = source;
        if (source_) uploads_.replay.reset();
    }
    bool Playing() const { return source_ != nullptr; }
    // The first fault met while answering from the source (the game read what
    // the replay does not hold); reads go on with the real platform's values.
    const std::string& Failure() const { return failure_; }
    void ClearFailure() { failure_.clear(); }

    uint64_t NowMs() override;
    uint64_t HighResTicks() override;
    void SleepMs(int ms) override { inner_.SleepMs(ms); }
    void WaitUntil(uint64_t ms) override { inner_.WaitUntil(ms); }

    void ShowWindow(const std::string& caption, int w, int h) override { inner_.ShowWindow(caption, w, h); }
    void SetCaption(const std::string& caption) override { inner_.SetCaption(caption); }
    std::string Caption() const override { return inner_.Caption(); }
    void SetApplicationTitle(const std::string& title) override { inner_.SetApplicationTitle(title); }
    Surface& BackBuffer() override { return inner_.BackBuffer(); }
    void SetSurfaceSize(int width, int height) override { inner_.SetSurfaceSize(width, height); }
    bool CanDraw() override;
    void Flip() override;
    // Drawn over every picture just before it is shown (a viewer's captions).
    void SetOverlay(std::function<void(Surface&)> overlay) { overlay_ = std::move(overlay); }
    bool SaveScreenshot(const std::string& path, std::string& error) override {
        return inner_.SaveScreenshot(path, error);
    }

    // A replay's switches of the display mode are the recorded player's, not
    // the viewer's: they reach the game (its reads are the recorded ones) but
    // not the viewer's window.
    void SetFullScreen(bool on) override { if (!source_) inner_.SetFullScreen(on); }
    bool IsFullScreen() const override;
    WindowPlacement Placement() const override;
    void SetPlacement(const WindowPlacement& p) override { if (!source_) inner_.SetPlacement(p); }
    bool IsMaximized() const override;
    void RestoreWindow() override { if (!source_) inner_.RestoreWindow(); }

    void SetCursor(Cursor cursor) override { inner_.SetCursor(cursor); }
    Cursor CurrentCursor() const override { return inner_.CurrentCursor(); }
    void WarpPointer(int x, int y) override;

    std::optional<Event> NextEvent() override { return inner_.NextEvent(); }
    Directions PollDirections() override;

    Audio& Sound() override { return inner_.Sound(); }
    // Sessions pass through an uploader that sends the last finished game's
    // replay to a score service that verifies replays, once it has taken
    // that game's score (docs/replay-upload.md).
    std::unique_ptr<HttpSession> OpenHttpSession() override;
    // The encoded replay of the game that just ended and its score; it waits
    // for the next submission, and only for that one.
    void SetLastReplay(std::string bytes, int32_t score) {
        uploads_.replay = std::move(bytes);
        uploads_.score = score;
    }
    // How the last upload that was due went; none while no service that
    // verifies replays has taken a score.
    const std::optional<UploadOutcome>& LastUpload() const { return uploads_.last; }
    // Told every outcome as it comes.
    void SetUploadReport(std::function<void(const UploadOutcome&)> report) { uploads_.report = std::move(report); }
    void OpenUrl(const std::string& url) override;
    void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }

private:
    template <class T, class Live, class Replayed>
    T Read(Live live, Replayed replayed) const;

    Platform& inner_;
    ReadSink* sink_ = nullptr;
    StreamReader* source_ = nullptr;
    mutable std::string failure_;
    std::function<void(Surface&)> overlay_;
    UploadBook uploads_;
};

}  // namespace kp::replay
