#pragma once
// One of the browser build's pages: the program runs one per page load,
// the page's frames step it, and tests read its state.
#include <nlohmann/json.hpp>

namespace kp {
class TMainForm;
}

namespace kp::web {

class Page {
public:
    virtual ~Page() = default;
    // One frame's work; never waits.
    virtual void Frame() = 0;
    // The game's state for tests and tools (window.kelpmoorState()).
    virtual nlohmann::json State() const = 0;
};

// What every page reports of its game: each named value the test driver
// dumps (as text), Score and Level as numbers, the state hash as --verify
// prints it.
nlohmann::json GameStateJson(const TMainForm& form);

}  // namespace kp::web
