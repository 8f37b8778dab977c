#pragma once
// The layer between the game and the machine through which every game is
// recorded and played back. It passes everything on to the real platform;
// what the game reads that a replay holds (kPlatformReads: polled
// directions, window state, a new game's clock start) it also hands to a
// recorder, or, while a replay plays, answers from the replay's input
// stream instead. The game cannot tell the difference.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/PlatformRelay.h"
#include "replay/InputStream.h"
#include "replay/PlatformReads.h"

namespace kp::replay {

// Sees every value the game reads from the platform that a replay holds.
class ReadSink {
public:
    virtual ~ReadSink() = default;
    virtual void Took(ReadKind kind, const ReadValue& value) = 0;
};

class ReplayPlatform final : public PlatformRelay {
public:
    explicit ReplayPlatform(Platform& inner) : PlatformRelay(inner) {}

    void SetSink(ReadSink* sink) { sink_ = sink; }
    // While a source is set the game's reads come from it, and nothing the
    // game does reaches the network or the desktop's browser.
    void SetSource(StreamReader* source) {
        source_ = source;
        if (source_ && playing_) playing_();
    }
    // Told when a replay starts playing (the layer beneath drops the last
    // game's replay then: a replay watched ends its wait for an upload).
    void SetPlayingWatch(std::function<void()> watch) { playing_ = std::move(watch); }
    bool Playing() const { return source_ != nullptr; }
    // The first fault met while answering from the source (the game read what
    // the replay does not hold); reads go on with the real platform's values.
    const std::string& Failure() const { return failure_; }
    void ClearFailure() { failure_.clear(); }

    uint64_t ClockSeed() override;
    bool CanDraw() override;
    void Flip() override;
    // Drawn over every picture just before it is shown (a viewer's captions).
    void SetOverlay(std::function<void(Surface&)> overlay) { overlay_ = std::move(overlay); }

    // A replay's switches of the display mode are the recorded player's, not
    // the viewer's: they reach the game (its reads are the recorded ones) but
    // not the viewer's window.
    void SetFullScreen(bool on) override { if (!source_) inner_.SetFullScreen(on); }
    bool IsFullScreen() const override;
    WindowPlacement Placement() const override;
    void SetPlacement(const WindowPlacement& p) override { if (!source_) inner_.SetPlacement(p); }
    bool IsMaximized() const override;
    void RestoreWindow() override { if (!source_) inner_.RestoreWindow(); }

    void WarpPointer(int x, int y) override;
    Directions PollDirections() override;

    std::unique_ptr<HttpSession> OpenHttpSession() override;
    void OpenUrl(const std::string& url) override;

private:
    template <class T, class Live>
    T Read(ReadKind kind, Live live) const;

    ReadSink* sink_ = nullptr;
    StreamReader* source_ = nullptr;
    mutable std::string failure_;
    std::function<void(Surface&)> overlay_;
    std::function<void()> playing_;
};

}  // namespace kp::replay
