#include "web/Page.h"

#include "app/MainForm.h"
#include "replay/GameState.h"

namespace kp::web {

// Collects every value replay::TakeValues gives, then sets Score, Level and the hash text,
// overwriting any value of the same name.
nlohmann::json GameStateJson(const TMainForm& form) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [name, value] : replay::TakeValues(form)) j[name] = value;
    j["Score"] = form.Score;
    j["Level"] = form.Level;
    j["hash"] = replay::HashText(replay::StateHash(form));
    return j;
}

}  // namespace kp::web
