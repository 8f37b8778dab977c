// What replays cost and how fast they run: a game tick with and without the
// recorder (drawing included, as the real game ticks), verification of a
// recorded game without drawing (times real time), and a "timedemo" that plays
// a recorded game with every picture drawn as fast as it can (frames a second).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/HeadlessPlatform.h"
#include "platform/KeyCodes.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "replay/Verify.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

// A game of seven and a half minutes the pilot played to level 15 (seed 8).
std::string LongGame() {
    std::ifstream in(fs::path(KP_SOURCE_DIR) / "bench" / "replays" / "long-game.kpreplay", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starting the program writes Config.cfg into the current directory.
class ScratchDir {
public:
    ScratchDir() : old_(fs::current_path()), dir_(fs::temp_directory_path() / "kelpmoor-replay-bench") {
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    ~ScratchDir() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

private:
    fs::path old_, dir_;
};

// The same 2,000 ticks of a busy game, drawing included as the real game
// draws: arg 0 without the recorder, arg 1 with every tick recorded. The
// difference of the two is what recording costs a tick.
void BM_GameTickRecorded(benchmark::State& state) {
    ScratchDir scratch;
    constexpr int kTicks = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessPlatform host;
        replay::ReplayPlatform layer(host);
        TMainForm form(layer, KP_TEST_DATA_DIR);
        Runner runner(layer, form);
        replay::Recorder recorder(form, layer, KP_TEST_DATA_DIR, [](replay::ReplayFile&&) {});
        if (state.range(0) == 1) runner.SetTap(&recorder);
        host.SetSeed(9);
        runner.Start();
        runner.Dispatch(ev::KeyDown{vk::Return, {}});
        runner.Dispatch(ev::KeyDown{vk::Return, {}});
        // A busy sea at full speed that never ends: shielded, one endless level.
        form.Level = 9;
        form.LevelLength = 2000000000;
        host.HeldDirections().right = true;
        state.ResumeTiming();
        for (int i = 0; i < kTicks; ++i) {
            if (form.ShieldSeconds >= 4) form.ShieldSeconds = 0;
            form.ShieldOn = true;
            runner.Tick(1);
        }
        state.PauseTiming();
        if (state.range(0) == 1 && !recorder.Recording()) state.SkipWithError("the game was not recorded");
        runner.SetTap(nullptr);
        state.ResumeTiming();
    }
    state.counters["us_per_tick"] = benchmark::Counter(static_cast<double>(kTicks) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameTickRecorded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(5.0)->Repetitions(3);

void BM_VerifyRecordedGame(benchmark::State& state) {
    ScratchDir scratch;
    const std::string bytes = LongGame();
    replay::VerifyOptions options;
    options.dataDir = KP_TEST_DATA_DIR;
    uint64_t gameMs = 0;
    for (auto _ : state) {
        const replay::Verdict v = replay::Verify(bytes, options);
        if (!v.match) state.SkipWithError(v.reason.c_str());
        gameMs = v.file.end.gameMs;
    }
    // Game seconds verified per second of work: at least 500 wanted.
    state.counters["times_real_time"] =
        benchmark::Counter(static_cast<double>(gameMs) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["game_seconds"] = static_cast<double>(gameMs) / 1000.0;
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_VerifyRecordedGame)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_Timedemo(benchmark::State& state) {
    ScratchDir scratch;
    const replay::ReplayFile file = replay::Decode(LongGame());
    uint64_t frames = 0;
    for (auto _ : state) {
        HeadlessPlatform host;
        replay::ReplayPlatform layer(host);
        TMainForm form(layer, KP_TEST_DATA_DIR);
        Runner runner(layer, form);
        replay::StartForPlayback(host, form, runner);
        replay::Player player(form, runner, layer, file);
        player.Begin();
        while (player.Step()) {
        }
        if (!player.Failure().empty()) state.SkipWithError(player.Failure().c_str());
        frames += player.Ticks();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Timedemo)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
}  // namespace kp
