/*
 * Puts a layer between the game and the real platform. Every read that a replay holds goes through
 * one template: it answers from the replay stream while one plays and from the real platform
 * otherwise, and hands live values to the recorder. While a replay plays, calls that would move
 * the viewer's window or pointer, open a browser or reach the network are dropped or answered
 * offline.
 */
#include "replay/ReplayPlatform.h"

namespace kp::replay {

namespace {

// Handed out in place of a real session during playback, so a replayed game's requests get back a
// result carrying only an error text.
class OfflineSession final : public HttpSession {
public:
    HttpResult Get(const std::string&) override { return Nothing(); }
    HttpResult Post(const std::string&, const std::string&, const std::string&) override { return Nothing(); }

private:
    static HttpResult Nothing() {
        HttpResult r;
        r.error = "a replay sends nothing online";
        return r;
    }
};

}  // namespace

template <class T, class Live>
T ReplayPlatform::Read(ReadKind kind, Live live) const {
    // Once one read from the source has failed, every later read takes the live value until
    // ClearFailure, so a failed playback keeps running on real values instead of failing again on
    // each read.
    if (source_ && failure_.empty()) {
        try {
            return std::get<T>(source_->Read(kind));
        } catch (const ReplayError& e) {
            failure_ = e.what();
        }
    }
    const T v = live();
    // Values are recorded only when no source is set, so a playback that fell back to live values
    // after a failure records nothing.
    if (sink_ && !source_) sink_->Took(kind, v);
    return v;
}

uint64_t ReplayPlatform::ClockSeed() {
    return Read<uint64_t>(ReadKind::ClockSeed, [&] { return inner_.ClockSeed(); });
}

bool ReplayPlatform::CanDraw() { return Read<bool>(ReadKind::CanDraw, [&] { return inner_.CanDraw(); }); }

bool ReplayPlatform::IsFullScreen() const {
    return Read<bool>(ReadKind::FullScreen, [&] { return inner_.IsFullScreen(); });
}

WindowPlacement ReplayPlatform::Placement() const {
    return Read<WindowPlacement>(ReadKind::Placement, [&] { return inner_.Placement(); });
}

bool ReplayPlatform::IsMaximized() const {
    return Read<bool>(ReadKind::Maximized, [&] { return inner_.IsMaximized(); });
}

Directions ReplayPlatform::PollDirections() {
    return Read<Directions>(ReadKind::Directions, [&] { return inner_.PollDirections(); });
}

void ReplayPlatform::Flip() {
    // The overlay is drawn into the back buffer before the flip, so it is part of every picture
    // shown.
    if (overlay_) overlay_(inner_.BackBuffer());
    inner_.Flip();
}

void ReplayPlatform::WarpPointer(int x, int y) {
    // A replay does not take the viewer's pointer.
    if (!source_) inner_.WarpPointer(x, y);
}

std::unique_ptr<HttpSession> ReplayPlatform::OpenHttpSession() {
    if (source_) return std::make_unique<OfflineSession>();
    return inner_.OpenHttpSession();
}

void ReplayPlatform::OpenUrl(const std::string& url) {
    if (!source_) inner_.OpenUrl(url);
}

}  // namespace kp::replay
