// One real game frame: a seeded game at level 9 with its sea fully stocked
// (fish, mines, rocks, pickups, cockpit), the engine's MoveAll plus
// GameTick, drawing included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "tools/sim/Sim.h"

namespace kp {
namespace {

void BM_GameFrameLevel9(benchmark::State& state) {
    // Starting the program writes Config.cfg into the current directory.
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / "kelpmoor-game-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::ostringstream out;
    {
        Sim sim(KP_TEST_DATA_DIR, out);
        for (const char* line : {"seed 9", "start"}) sim.Execute(line);
        TMainForm& f = sim.Form();
        f.GotoScreen(3);
        // Level 9 at full speed, shielded so the run stays in one level and
        // one world; the level never ends.
        for (const char* line : {"set Level 9", "set LevelLength 2000000000", "set ShieldOn true", "hold right",
                                 "tick 4000"})
            sim.Execute(line);
        f.Keys = {false, false, false, true};
        int most = 0;
        for (auto _ : state) {
            f.SpriteEngine_.MoveAll(1);
            f.GameTick();
            most = std::max(most, f.SpriteEngine_.Count());
        }
        state.counters["sprites"] = f.SpriteEngine_.Count();
        state.counters["most_sprites"] = most;
        state.counters["level"] = f.Level;
        state.counters["speed"] = f.Speed;
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GameFrameLevel9)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace kp
