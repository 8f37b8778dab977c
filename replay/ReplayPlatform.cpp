#include "replay/ReplayPlatform.h"

namespace kp::replay {

namespace {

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

template <class T, class Live, class Replayed>
T ReplayPlatform::Read(Live live, Replayed replayed) const {
    if (source_ && failure_.empty()) {
        try {
            return replayed(*source_);
        } catch (const ReplayError& e) {
            failure_ = e.what();
        }
    }
    return live();
}

uint64_t ReplayPlatform::NowMs() {
    const uint64_t v = Read<uint64_t>([&] { return inner_.NowMs(); }, [](StreamReader& s) { return s.ReadNow(); });
    if (sink_ && !source_) sink_->Now(v);
    return v;
}

uint64_t ReplayPlatform::HighResTicks() {
    const uint64_t v =
        Read<uint64_t>([&] { return inner_.HighResTicks(); }, [](StreamReader& s) { return s.ReadHighRes(); });
    if (sink_ && !source_) sink_->HighRes(v);
    return v;
}

bool ReplayPlatform::CanDraw() {
    const bool v = Read<bool>([&] { return inner_.CanDraw(); }, [](StreamReader& s) { return s.ReadCanDraw(); });
    if (sink_ && !source_) sink_->CanDraw(v);
    return v;
}

bool ReplayPlatform::IsFullScreen() const {
    const bool v =
        Read<bool>([&] { return inner_.IsFullScreen(); }, [](StreamReader& s) { return s.ReadFullScreen(); });
    if (sink_ && !source_) sink_->FullScreen(v);
    return v;
}

WindowPlacement ReplayPlatform::Placement() const {
    const WindowPlacement v = Read<WindowPlacement>([&] { return inner_.Placement(); },
                                                    [](StreamReader& s) { return s.ReadPlacement(); });
    if (sink_ && !source_) sink_->Placement(v);
    return v;
}

bool ReplayPlatform::IsMaximized() const {
    const bool v =
        Read<bool>([&] { return inner_.IsMaximized(); }, [](StreamReader& s) { return s.ReadMaximized(); });
    if (sink_ && !source_) sink_->Maximized(v);
    return v;
}

Directions ReplayPlatform::PollDirections() {
    const Directions v = Read<Directions>([&] { return inner_.PollDirections(); },
                                          [](StreamReader& s) { return s.ReadDirections(); });
    if (sink_ && !source_) sink_->PolledDirections(v);
    return v;
}

void ReplayPlatform::Flip() {
    if (overlay_) overlay_(inner_.BackBuffer());
    inner_.Flip();
}

void ReplayPlatform::WarpPointer(int x, int y) {
    // A replay does not take the viewer's pointer.
    if (!source_) inner_.WarpPointer(x, y);
}

std::unique_ptr<HttpSession> ReplayPlatform::OpenHttpSession() {
    if (source_) return std::make_unique<OfflineSession>();
    return std::make_unique<UploadingSession>(inner_.OpenHttpSession(), uploads_);
}

void ReplayPlatform::OpenUrl(const std::string& url) {
    if (!source_) inner_.OpenUrl(url);
}

}  // namespace kp::replay
