/*
 * Re-runs a replay headlessly and compares what the run reaches with what the file records,
 * turning the first disagreement into a refusal with a reason. Verify decodes the bytes, refuses
 * unplayable or over-long files before running, then drives a Player over a TMainForm on a silent
 * HeadlessPlatform wrapped in a ReplayPlatform until the player is done or passes maxTicks. The
 * run's figures go into the Verdict before any check, so a refused verdict still reports where the
 * re-run stopped. VerifyFile adds the capped read, and RefusalName and VerdictJson turn a verdict
 * into text.
 */
#include "replay/Verify.h"

#include <nlohmann/json.hpp>

#include <fstream>

#include "app/MainForm.h"
#include "app/Runner.h"
#include "platform/HeadlessPlatform.h"
#include "replay/GameState.h"
#include "replay/Player.h"
#include "replay/ReplayPlatform.h"

namespace kp::replay {

namespace {

// Sound that plays nothing and keeps nothing: a re-run makes many thousands
// of requests nobody hears.
class SilentAudio final : public Audio {
public:
    // Every wave reports as loaded and present and every song load hands back handle 1, so no
    // sound call fails during a re-run.
    bool LoadWaves(const std::string&, std::string&) override { return true; }
    bool HasWave(const std::string&) const override { return true; }
    void PlayWave(const std::string&) override {}
    void StopWave(const std::string&) override {}
    void StopAllWaves() override {}
    int SongLoadFromFile(const std::string&) override { return 1; }
    void SongPlay(int) override {}
    int SongGetOrder(int) override { return 0; }
    void SongFree(int) override {}
};

// Every refusal passes through here, so match is false whenever refusal is set; the figures
// already in v are kept.
Verdict Refuse(Verdict v, Verdict::Refusal why, std::string reason) {
    v.match = false;
    v.refusal = why;
    v.reason = std::move(reason);
    return v;
}

}  // namespace

Verdict Verify(std::string_view bytes, const VerifyOptions& options) {
    Verdict v;
    try {
        v.file = Decode(bytes);
    } catch (const ReplayError& e) {
        return Refuse(v, Verdict::Refusal::Damaged, e.what());
    }
    const ReplayFile& f = v.file;
    // Until the re-run replaces them, the figures are the file's own claims, which is what a
    // refusal before the run reports.
    v.score = f.end.score;
    v.level = f.end.level;
    v.ticks = f.end.ticks;
    v.hash = f.end.endHash;
    std::string why;
    if (const Verdict::Refusal r = Unplayable(f, options.dataDir, why); r != Verdict::Refusal::None)
        return Refuse(v, r, why);
    // Checked against the header before any game is built; the loop below enforces the same limit
    // on the ticks actually run.
    if (f.end.ticks > options.maxTicks)
        return Refuse(v, Verdict::Refusal::Limits, "the replay is longer than " + std::to_string(options.maxTicks) + " ticks");

    HeadlessPlatform host(std::make_unique<SilentAudio>());
    host.BackBuffer().SetDrawingEnabled(options.draw);
    host.SetRefreshRate(options.refreshRate);
    ReplayPlatform layer(host);
    TMainForm form(layer, options.dataDir);
    Runner runner(layer, form);
    // The layer, form and runner must all exist before playback starts, and the Player is built
    // only after StartForPlayback.
    StartForPlayback(layer, form, runner);
    Player player(form, runner, layer, f);
    v.readable = player.Begin();
    while (!player.Done()) {
        player.Step();
        // Stops a replay that keeps going past the limit even when its header claimed fewer ticks;
        // the refusal is issued after the figures are copied.
        if (player.Ticks() > options.maxTicks) break;
    }
    v.score = form.Score;
    v.level = form.Level;
    v.ticks = player.Ticks();
    // Only a run that finished cleanly has the player's end hash; a stopped or failed run hashes
    // the form as it was left.
    v.hash = player.Done() && player.Failure().empty() ? player.EndHash() : StateHash(form);
    v.gameMs = player.GameMs();
    v.passedMs = player.PassedMs();
    v.lateTicks = player.LateTicks();
    v.focusLosses = player.FocusLosses();
    v.ended = player.Failure().empty() && form.Screen != 3 && !form.Terminated;
    v.challenge = player.Challenge();
    v.challengeTick = player.ChallengeTick();
    v.challengeMs = player.ChallengeMs();
    v.firstDiff = player.FirstDiff();
    if (player.Ticks() > options.maxTicks)
        return Refuse(v, Verdict::Refusal::Limits, "the replay runs past " + std::to_string(options.maxTicks) + " ticks");
    if (!player.Failure().empty()) {
        using F = Player::Fault;
        const F fault = player.FailureKind();
        // A desync with no checkpoint recorded is placed at the checkpoint the stopping tick falls
        // in: a stop before the first kCheckpointTicks ticks gives 1.
        if (fault == F::Desync && !v.firstDiff) v.firstDiff = player.Ticks() / kCheckpointTicks + 1;
        const Verdict::Refusal r = fault == F::Start       ? Verdict::Refusal::Start
                                   : fault == F::Time      ? Verdict::Refusal::Time
                                   : fault == F::Challenge ? Verdict::Refusal::Challenge
                                   : fault == F::Limits    ? Verdict::Refusal::Limits
                                                           : Verdict::Refusal::Desync;
        return Refuse(v, r, player.Failure());
    }
    if (v.hash != f.end.endHash) {
        // Every recorded checkpoint matched, so the difference lies after the last one: with 12
        // checkpoints, firstDiff is 13.
        v.firstDiff = static_cast<uint32_t>(f.end.checkpoints.size()) + 1;
        return Refuse(v, Verdict::Refusal::Desync, "the game ended otherwise than recorded");
    }
    // Reached only when the end hash matches, so a header whose ticks or game time disagree with
    // the run is refused on its own as Header.
    if (v.ticks != f.end.ticks || v.gameMs != f.end.gameMs)
        return Refuse(v, Verdict::Refusal::Header, "the replay's header says " + std::to_string(f.end.ticks) + " ticks in " +
                                                       std::to_string(f.end.gameMs) + " ms; the game ran " +
                                                       std::to_string(v.ticks) + " ticks in " + std::to_string(v.gameMs) + " ms");
    if (v.score != f.end.score || v.level != f.end.level)
        return Refuse(v, Verdict::Refusal::Score, "the replay reaches " + std::to_string(v.score) + " points, not the " +
                                                      std::to_string(f.end.score) + " it claims");
    // An unfinished game is refused only when the caller asks for it, as for a score; otherwise a
    // matching partial replay passes.
    if (options.requireEnd && !v.ended)
        return Refuse(v, Verdict::Refusal::Unfinished, "the replay stops while its game still runs");
    v.match = true;
    v.refusal = Verdict::Refusal::None;
    return v;
}

Verdict VerifyFile(const std::string& path, const VerifyOptions& options) {
    std::string bytes;
    try {
        bytes = ReadCapped(path);
    } catch (const ReplayError& e) {
        // A file that cannot be read gives an empty Verdict, so its figures are all zero rather
        // than claims.
        return Refuse(Verdict{}, Verdict::Refusal::Damaged, e.what());
    }
    return Verify(bytes, options);
}

const char* RefusalName(Verdict::Refusal r) {
    switch (r) {
        case Verdict::Refusal::None: return "none";
        case Verdict::Refusal::Damaged: return "damaged";
        case Verdict::Refusal::Version: return "version";
        case Verdict::Refusal::Data: return "data";
        case Verdict::Refusal::Altered: return "altered";
        case Verdict::Refusal::Desync: return "desync";
        case Verdict::Refusal::Score: return "score";
        case Verdict::Refusal::Limits: return "limits";
        case Verdict::Refusal::Start: return "start";
        case Verdict::Refusal::Time: return "time";
        case Verdict::Refusal::Header: return "header";
        case Verdict::Refusal::Unfinished: return "unfinished";
        case Verdict::Refusal::Challenge: return "challenge";
    }
    // Reached only for a value outside the enum's named cases.
    return "damaged";
}

std::string VerdictJson(const Verdict& v) {
    nlohmann::ordered_json j;
    j["score"] = v.score;
    j["level"] = v.level;
    j["ticks"] = v.ticks;
    j["hash"] = HashText(v.hash);
    j["match"] = v.match;
    j["ended"] = v.ended;
    j["gameMs"] = v.gameMs;
    j["passedMs"] = v.passedMs;
    j["lateTicks"] = v.lateTicks;
    j["focusLosses"] = v.focusLosses;
    // The challenge key is always written, as null when the game took none; its tick and time
    // appear only with it.
    if (v.challenge) {
        j["challenge"] = *v.challenge;
        j["challengeTick"] = v.challengeTick;
        j["challengeMs"] = v.challengeMs;
    } else {
        j["challenge"] = nullptr;
    }
    // A matching verdict carries no firstDiff, refusal or reason.
    if (!v.match) {
        if (v.firstDiff) j["firstDiff"] = *v.firstDiff;
        j["refusal"] = RefusalName(v.refusal);
        j["reason"] = v.reason;
    }
    // Indent -1 keeps it on one line; the replace handler turns invalid UTF-8 in the reason or
    // challenge into replacement characters instead of throwing.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kp::replay
