#pragma once
// Turns a sound recipe (JSON, see assets/sounds/README.md) into samples.
// Everything is computed from the recipe and its seeds, so the same recipe
// always gives the same wave.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace kp::sfx {

struct RecipeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RenderedSound {
    std::vector<std::int16_t> samples;
    std::uint16_t copyLimit = 0;
    bool looping = false;
};

// Throws RecipeError naming the offending key when the recipe is wrong.
RenderedSound RenderRecipe(const nlohmann::json& recipe, int sampleRate);

// Checks the engine rule: the first `ms` milliseconds are whole cycles of
// `freq` that start and end on a zero crossing, and the tone goes on the
// same way right after. Returns an empty string when it holds.
std::string CheckSteadyStart(const std::vector<std::int16_t>& samples, int sampleRate, double freq, double ms);

}  // namespace kp::sfx
