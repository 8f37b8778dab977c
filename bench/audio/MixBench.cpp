// What the game's sound costs: one second of mixing under the load of a
// busy moment — the engine restarted every 10 ms ("back1" and "forward1"),
// the game song, and eight effects sounding at once. "core_pct" is the
// share of one core that second takes; it should stay under 1 %.
#include <benchmark/benchmark.h>
#include <time.h>

#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Mixer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTickFrames = kRate / 100;
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const char* const kEffects[] = {"boom", "boom_stena", "bossMove", "krug", "live", "bell", "viva", "gameOver"};

void MixGameSecond(benchmark::State& state, bool music) {
    kp::audio::Mixer mixer(kRate);
    auto library = std::make_shared<kp::audio::WaveLibrary>();
    std::string error;
    if (!kp::audio::ReadWaveLibrary(KP_DATA_DIR "/Sound.dxw", *library, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    mixer.SetLibrary(library);
    if (music) {
        const int song = mixer.AddSong(kp::audio::LoadSongFile(KP_MUSIC_DIR "/2.xm", error));
        if (song == 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        mixer.PlaySong(song);
    }
    std::vector<float> out(kTickFrames * 2);
    int tick = 0;
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        for (int t = 0; t < 100; ++t, ++tick) {
            mixer.Play("back1");
            mixer.Play("forward1");
            // Each effect comes round every quarter second, staggered, so
            // all eight (and some of their extra copies) keep sounding.
            for (int e = 0; e < 8; ++e)
                if (tick % 25 == e * 3) mixer.Play(kEffects[e]);
            mixer.Render(out.data(), kTickFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = mixer.SoundingVoices();
    // CPU time of one simulated second, in percent of that second.
    const double cpu = ThreadCpuSeconds() - cpuStart;
    state.counters["core_pct"] = 100.0 * cpu / static_cast<double>(state.iterations());
}

void BM_MixOneSecondOfAGameMoment(benchmark::State& state) { MixGameSecond(state, true); }
void BM_MixOneSecondOfEffectsOnly(benchmark::State& state) { MixGameSecond(state, false); }

BENCHMARK(BM_MixOneSecondOfAGameMoment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOneSecondOfEffectsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
