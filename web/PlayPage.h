#pragma once
// The play page: the whole game in the page's canvas, from the splash to
// the high-score screen, with its settings, table and replays kept in the
// page's storage, and scores sent to the service that served the page.
#include <string>

#include "platform/BrowserPlatform.h"
#include "replay/PlayedGame.h"
#include "web/Page.h"

namespace kp::web {

class PlayPage final : public Page {
public:
    PlayPage(BrowserPlatform& platform, const std::string& dataDir);

    void Frame() override;
    nlohmann::json State() const override;

private:
    BrowserPlatform& platform_;
    replay::PlayedGame game_;
    bool ended_ = false;
};

}  // namespace kp::web
