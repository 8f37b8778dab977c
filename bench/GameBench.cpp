// One real game frame: a seeded game at level 9 with its sea fully stocked
// (fish, mines, rocks, pickups, cockpit), the engine's MoveAll plus
// GameTick, drawing included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tools/sim/Sim.h"

namespace kp {
namespace {

// With `restMs` > 0, the process sleeps that long between frames, as the
// game does between two pictures at 60 a second: what a frame costs once
// the caches have gone cold (on our test machines several times its cost
// frame after frame).
void GameFrameLevel9(benchmark::State& state, int restMs) {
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
            if (restMs > 0) {
                state.PauseTiming();
                std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
                state.ResumeTiming();
            }
        }
        state.counters["sprites"] = f.SpriteEngine_.Count();
        state.counters["most_sprites"] = most;
        state.counters["level"] = f.Level;
        state.counters["speed"] = f.Speed;
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
void BM_GameFrameLevel9(benchmark::State& state) { GameFrameLevel9(state, 0); }
BENCHMARK(BM_GameFrameLevel9)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_GameFrameLevel9Paced(benchmark::State& state) { GameFrameLevel9(state, 16); }
BENCHMARK(BM_GameFrameLevel9Paced)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace kp
