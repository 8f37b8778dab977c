// The determinism of the game under input no person would type: the bytes
// become a game (keys, clicks, controller, focus, ticks of odd lengths),
// recorded as the real game records; the recording is then played back and
// must end in the very same state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/MainForm.h"
#include "app/Runner.h"
#include "platform/HeadlessPlatform.h"
#include "platform/KeyCodes.h"
#include "replay/GameState.h"
#include "replay/Recorder.h"
#include "replay/ReplayPlatform.h"
#include "replay/Verify.h"

namespace {

constexpr int kMaxTicks = 3000;
constexpr int kKeys[] = {kp::vk::Return, kp::vk::Escape, kp::vk::KeyP, kp::vk::Control, kp::vk::Up,
                         kp::vk::Down,   kp::vk::Left,   kp::vk::Right, kp::vk::Space, kp::vk::KeyA};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kp;
    HeadlessPlatform host;
    host.BackBuffer().SetDrawingEnabled(false);
    replay::ReplayPlatform layer(host);
    std::optional<replay::ReplayFile> recorded;
    uint64_t endHash = 0;
    {
        TMainForm form(layer, KP_FUZZ_DATA_DIR);
        Runner runner(layer, form);
        replay::Recorder recorder(form, layer, KP_FUZZ_DATA_DIR, [&](replay::ReplayFile&& f) {
            if (!recorded) {
                recorded = std::move(f);
                endHash = replay::StateHash(form);
            }
        });
        runner.SetTap(&recorder);
        host.SetSeed(size);
        runner.Start();
        runner.DispatchPending();
        // Into a game first, so the bytes play rather than browse the menus.
        runner.Dispatch(ev::KeyDown{vk::Return, {}});
        runner.Dispatch(ev::KeyDown{vk::Return, {}});
        int ticks = 0;
        for (size_t i = 0; i + 1 < size && ticks < kMaxTicks && !recorded && !form.Terminated; i += 2) {
            const uint8_t op = data[i], arg = data[i + 1];
            switch (op % 10) {
                case 0: case 1: case 2: {
                    // Mostly on time, now and then late, as a real machine ticks.
                    const int n = 1 + arg % 40, elapsed = (op >> 4) >= 14 ? 2 + (op >> 4) % 2 : 1;
                    for (int t = 0; t < n && ticks < kMaxTicks; ++t, ++ticks) {
                        runner.Advance(elapsed);
                        runner.DispatchPending();
                    }
                    break;
                }
                case 3: {
                    const ShiftState shift{(op & 0x10) != 0, (op & 0x20) != 0, (op & 0x40) != 0};
                    host.Push(ev::KeyDown{kKeys[arg % std::size(kKeys)], shift});
                    break;
                }
                case 4: {
                    Directions& d = host.HeldDirections();
                    d = Directions{(arg & 1) != 0, (arg & 2) != 0, (arg & 4) != 0, (arg & 8) != 0};
                    break;
                }
                case 5: host.Push(ev::MouseMove{arg * 4 - 100, (op >> 4) * 45}); break;
                case 6: host.Push(ev::MouseDown{1 + arg % 3, arg * 3, (op >> 4) * 40}); break;
                case 7: host.Push(ev::PadButton{static_cast<PadButton>(arg % kPadButtonCount), (op & 0x10) != 0}); break;
                case 8:
                    host.Push(ev::PadAxis{static_cast<PadAxis>(arg % kPadAxisCount), (static_cast<int>(op) - 128) * 256});
                    break;
                default:
                    host.Push((arg & 1) ? Event{ev::Deactivate{}} : Event{ev::Activate{}});
                    if (arg & 2) host.Push(ev::Resize{});
                    if (arg & 4) host.Maximize();
                    if (arg & 8) host.Push(ev::Challenge::Of(std::string(54, static_cast<char>('A' + arg % 26))));
                    runner.DispatchPending();
                    // Time passes as the loop lets it: ticks while the game runs, a stretch while not.
                    runner.Advance(1 + arg % 50);
                    break;
            }
            runner.DispatchPending();
        }
        // A game still going ends as the process would be told to.
        if (!recorded && form.Screen == 3) runner.Dispatch(ev::Quit{});
        runner.SetTap(nullptr);
    }
    if (!recorded) return 0;
    replay::VerifyOptions options;
    options.dataDir = KP_FUZZ_DATA_DIR;
    const replay::Verdict v = replay::Verify(replay::Encode(*recorded), options);
    // Input no real machine gives (too many late ticks or lost focus, a late
    // or second challenge) is refused on its own account, not a fault of the re-run.
    if (v.refusal == replay::Verdict::Refusal::Time || v.refusal == replay::Verdict::Refusal::Challenge) return 0;
    if (!v.match || v.hash != endHash) {
        std::fprintf(stderr, "replay did not reproduce the game: %s\n", replay::VerdictJson(v).c_str());
        std::abort();
    }
    return 0;
}
