#pragma once
// The watch page: one verified game, played in the page's canvas exactly
// as the verifier re-ran it. The page's script fetches the replay into the
// program's files; the page's controls reach it through the exported
// functions, and it tells the page (Module.kelpmoor.phase) when the game is
// over, was left or could not be played.
#include <memory>
#include <string>

#include "platform/BrowserPlatform.h"
#include "replay/ReplayWatch.h"
#include "web/Page.h"

namespace kp::web {

class WatchPage final : public Page {
public:
    // Shows the message and stays still when the replay cannot be played.
    WatchPage(BrowserPlatform& platform, const std::string& dataDir, const std::string& file, const std::string& name);

    void Frame() override;
    nlohmann::json State() const override;

    replay::ReplayWatch* Watch() { return watch_.get(); }
    void Restart();

private:
    BrowserPlatform& platform_;
    std::unique_ptr<replay::ReplayWatch> watch_;
    replay::ReplayWatch::Phase told_ = replay::ReplayWatch::Phase::Playing;
};

}  // namespace kp::web
