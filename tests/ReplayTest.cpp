// Replays: every game recorded, played back to the same end, kept for the
// player, and a reader that refuses every kind of bad file by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/HeadlessPlatform.h"
#include "replay/GameState.h"
#include "scores/SettingsFile.h"
#include "replay/InputStream.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayStore.h"
#include "replay/Verify.h"
#include "replay/Viewer.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

namespace fs = std::filesystem;
using namespace kp::replay;

// KP_SOURCE_DIR must be defined by the build; the golden replays and their .sim scripts live under
// tests/replays.
const fs::path kGoldenDir = fs::path(KP_SOURCE_DIR) / "tests" / "replays";

// Reads the whole file as raw bytes. If the file cannot be opened, the stream fails and the result
// is an empty string, not an exception.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Default verify options with only the data directory set; the cases below change draw,
// refreshRate or maxTicks on a copy.
VerifyOptions Options() {
    VerifyOptions o;
    o.dataDir = DataDir();
    return o;
}

// A sim script has the same base name as its replay, with ".sim" in place of the replay extension.
std::string SimScript(const std::string& name) { return ReadBytes(kGoldenDir / (name + ".sim")); }

// Each golden replay must still end exactly as recorded, drawn or not.
TEST(ReplayTest, GoldenReplaysEndAsRecorded) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(kGoldenDir)) {
        // Other files in the folder, such as the .sim scripts, are skipped.
        if (entry.path().extension() != kFileExtension) continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = ReadBytes(entry.path());
        const Verdict quiet = Verify(bytes, Options());
        EXPECT_TRUE(quiet.match) << quiet.reason
                                 << "\nIf the game was meant to change, record the golden replays again with "
                                    "tests/replays/record.sh BUILD_DIR and say why in the commit.";
        // The hash that verification reaches must equal the end hash stored in the file.
        EXPECT_EQ(quiet.hash, quiet.file.end.endHash);
        // Every tick drawn, and only those a 60 Hz display shows.
        for (const int hz : {0, 60}) {
            VerifyOptions drawn = Options();
            drawn.draw = true;
            drawn.refreshRate = hz;
            const Verdict full = Verify(bytes, drawn);
            EXPECT_TRUE(full.match) << full.reason;
            // Drawing must be free of side effects on the game: the hash with drawing, at either
            // rate, must equal the hash without it.
            EXPECT_EQ(full.hash, quiet.hash) << "drawing the pictures at " << hz << " Hz changed the game";
        }
    }
    // The exact count means adding or removing a golden replay requires changing this number.
    EXPECT_EQ(seen, 5);
}

// The sim records what it plays; the recording verifies, and playing it into
// another sim reaches the very state the game was left in.
TEST(ReplayTest, ASimGameIsKeptAndPlaysBackToTheSameState) {
    for (const char* name : {"exit-question", "controller"}) {
        SCOPED_TRACE(name);
        SimRun played;
        const auto end = played.After(SimScript(name));
        ASSERT_TRUE(end["replay"].is_string());
        const fs::path file = played.Directory() / end["replay"].get<std::string>();
        const Verdict v = Verify(ReadBytes(file), Options());
        EXPECT_TRUE(v.match) << v.reason;
        // The verified score must equal the dump's Score, and the hash must equal the state the
        // played form was left in.
        EXPECT_EQ(v.score, end["Score"].get<int>());
        EXPECT_EQ(v.hash, StateHash(played.form()));

        SimRun watched;
        // A second sim watches the kept file through the "replay" script command. The listed
        // fields and the sprite count must then match the first sim's end.
        const auto again = watched.After("start\nreplay " + file.string());
        for (const char* field : {"Screen", "Score", "Level", "Lives", "Distance", "CarX", "CarY", "Speed"})
            EXPECT_EQ(again[field], end[field]) << field;
        EXPECT_EQ(again["sprites"].size(), end["sprites"].size());
        EXPECT_TRUE(again["replay"].is_null()) << "watching a replay records no new game";
    }
}

TEST(ReplayTest, AGameChangedByTestCommandsIsMarkedAndRefused) {
    SimRun run;
    // The "set Score" command changes the game in the middle of play. The verifier must refuse the
    // replay as Altered, and the reason names the test commands.
    const auto end = run.After(
        "seed 4\nstart\nkey enter\nkey enter\ntick 300\nset Score 5000\ntick 10\nkey escape\ntick 5\nmove 300 360\npress left");
    ASSERT_TRUE(end["replay"].is_string());
    const Verdict v = Verify(ReadBytes(run.Directory() / end["replay"].get<std::string>()), Options());
    EXPECT_FALSE(v.match);
    EXPECT_EQ(v.refusal, Verdict::Refusal::Altered);
    EXPECT_NE(v.reason.find("set, spawn"), std::string::npos) << v.reason;
}

// The stream codec gives back exactly what was written, predicted or not:
// every call and every kind of read, runs of stretches without ticks merged.
TEST(ReplayTest, TheInputStreamReadsBackWhatWasWritten) {
    // The fixed seed gives the same 5000 steps on every run, so a failure repeats.
    std::mt19937 random(7);
    StreamWriter w;
    // One expected entry: either a call, when read is empty, or a read with its kind and its
    // value.
    struct Expect { Call call; std::optional<ReadKind> read; ReadValue value; };
    std::vector<Expect> wrote;
    auto call = [&](Call c) {
        w.WriteCall(c);
        // Stretches that follow each other read back as one.
        if (c.kind == Call::Pass && !wrote.empty() && !wrote.back().read && wrote.back().call.kind == Call::Pass) {
            wrote.back().call.value += c.value;
            return;
        }
        // The false only fills the value slot; call entries never compare it.
        wrote.push_back({c, std::nullopt, false});
    };
    auto read = [&](ReadKind k, ReadValue v) {
        w.Read(k, v);
        wrote.push_back({{}, k, v});
    };
    for (int i = 0; i < 5000; ++i) {
        // About one draw in four gives a value other than the usual one, so the stream holds both
        // repeated and changed values.
        const bool change = random() % 4 == 0;
        switch (random() % 8) {
            case 0: call(Call{Call::Tick, 1 + static_cast<int>(random() % 3), {}}); break;
            case 1: call(Call{Call::Pass, 1 + static_cast<int>(random() % 500), {}}); break;
            case 2: {
                // The low four bits become the four direction flags; without a change all four are
                // off.
                const uint64_t bits = change ? random() % 16 : 0;
                read(ReadKind::Directions, Directions{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
                break;
            }
            case 3: {
                // x runs from -5 to 794 and y is 600 - x, so coordinates may be negative or exceed
                // 600: x = -5 gives y = 605.
                const int x = static_cast<int>(random() % 800) - 5;
                call(Call{Call::Event, 0, ev::MouseDown{1, x, 600 - x}});
                break;
            }
            // The changed seed joins two 32-bit draws into 64 bits; otherwise it is 42.
            case 4: read(ReadKind::ClockSeed, change ? (uint64_t{random()} << 32 | random()) : uint64_t{42}); break;
            case 5: read(ReadKind::Placement, WindowPlacement{change ? -7 : 3, 4, 794, 600, change}); break;
            // Challenges are 54 characters, all 'x' or all 'Y'.
            case 6: call(Call{Call::Event, 0, ev::Challenge::Of(std::string(54, change ? 'x' : 'Y'))}); break;
            // Cases 7 and up end here, with a CanDraw or Maximized flag that is true about one
            // time in five.
            default: read(change ? ReadKind::CanDraw : ReadKind::Maximized, random() % 5 == 0); break;
        }
    }
    // Reads everything back in the order written, using the kind each entry says it should be.
    StreamReader r(w.Bytes());
    for (const Expect& e : wrote) {
        if (e.read) {
            // On a mismatch, EntryOf names the kind of read that failed.
            ASSERT_TRUE(SameRead(r.Read(*e.read), e.value)) << EntryOf(*e.read).what;
            continue;
        }
        const Call c = r.NextCall();
        ASSERT_EQ(c.kind, e.call.kind);
        ASSERT_EQ(c.value, e.call.value);
        ASSERT_EQ(c.event.index(), e.call.event.index());
        if (const auto* m = std::get_if<ev::MouseDown>(&c.event)) {
            const auto& want = std::get<ev::MouseDown>(e.call.event);
            ASSERT_EQ(m->x, want.x);
            ASSERT_EQ(m->y, want.y);
        }
        if (const auto* ch = std::get_if<ev::Challenge>(&c.event)) {
            ASSERT_EQ(ch->Text(), std::get<ev::Challenge>(e.call.event).Text());
        }
    }
    // Nothing may be left after the last expected entry.
    EXPECT_TRUE(r.AtEnd());
    // A read the stream does not hold next is named, not guessed.
    StreamWriter calls;
    calls.WriteCall(Call{Call::Tick, 1, {}});
    StreamReader wrong(calls.Bytes());
    // The stream's next record is a tick, so asking for directions must throw and not return a
    // default value.
    EXPECT_THROW(wrong.Read(ReadKind::Directions), ReplayError);
    // Records of the retired kinds (a timer's firing, clock reads) are no longer taken.
    for (const char retired : {'\x03', '\x14', '\x15', '\x16'}) {
        // Each code is followed by one byte, and reading it as a call must throw ReplayError.
        const std::string bytes = std::string(1, retired) + '\x01';
        StreamReader old(bytes);
        EXPECT_THROW(old.NextCall(), ReplayError) << int(retired);
    }
}

// Every kind of bad file gets a message that names its fault.
TEST(ReplayTest, DamagedFilesAreRefusedByName) {
    const std::string good = ReadBytes(kGoldenDir / "paused.kpreplay");
    const ReplayFile parsed = Decode(good);
    // Decodes a copy, applies one change and encodes it again, so the file is well formed and
    // differs only in what the case tests.
    auto reencoded = [&](auto change) {
        ReplayFile f = parsed;
        change(f);
        return Encode(f);
    };
    // Writes the format number little-endian into bytes 8 and 9: format 7 gives byte 8 = 7 and
    // byte 9 = 0.
    auto withFormat = [&](uint16_t format) {
        std::string b = good;
        b[8] = static_cast<char>(format & 0xFF);
        b[9] = static_cast<char>(format >> 8);
        return b;
    };
    std::string flipped = good;
    // Flips bit 4 of the middle byte, which the checksum must catch.
    flipped[good.size() / 2] ^= 0x10;
    // A million and a half calls after the game ended, compressed small.
    const std::string endless = reencoded([](ReplayFile& f) {
        StreamWriter w;
        for (int i = 0; i < 1500000; ++i) w.WriteCall(Call{Call::Event, 0, ev::Resize{}});
        f.stream += w.Bytes();
    });
    // A header that claims a short game over a long stream.
    const std::string understated = reencoded([](ReplayFile& f) {
        f.end.ticks = 100;
        f.end.checkpoints.clear();
    });
    // Exceeds the size cap by the original file's size.
    const std::string oversized = good + std::string(kMaxFileBytes, 'x');

    struct Case {
        const char* name;
        std::string bytes;
        Verdict::Refusal refusal;
        const char* says;
        // Left at kMaxTicks unless a case lowers it, as the two 1000-tick cases do.
        uint32_t maxTicks = kMaxTicks;
    };
    const Case cases[] = {
        {"empty", "", Verdict::Refusal::Damaged, "not a Kelpmoor Raid replay"},
        {"another kind of file", "\x89PNG\r\n\x1a\n and more", Verdict::Refusal::Damaged, "not a Kelpmoor Raid replay"},
        {"truncated", good.substr(0, good.size() - 40), Verdict::Refusal::Damaged, "checksum"},
        {"truncated header", good.substr(0, 12), Verdict::Refusal::Damaged, "cut short"},
        {"bit-flipped", flipped, Verdict::Refusal::Damaged, "checksum"},
        {"newer format", withFormat(7), Verdict::Refusal::Damaged, "format 7"},
        {"oversized", oversized, Verdict::Refusal::Damaged, "more than a replay may be"},
        {"other game version", reencoded([](ReplayFile& f) { f.gameVersion = "1.9"; }), Verdict::Refusal::Version,
         "version 1.9"},
        {"other rules", reencoded([](ReplayFile& f) { f.rulesVersion += 1; }), Verdict::Refusal::Version, "rules"},
        {"other data", reencoded([](ReplayFile& f) { f.dataFingerprint ^= 1; }), Verdict::Refusal::Data,
         "other game data"},
        {"edited score", reencoded([](ReplayFile& f) { f.end.score += 1000; }), Verdict::Refusal::Score, "points"},
        {"another game's end", reencoded([](ReplayFile& f) { f.end.endHash ^= 1; }), Verdict::Refusal::Desync,
         "otherwise"},
        {"endless stream", endless, Verdict::Refusal::Desync, "after its game ended"},
        {"longer than allowed", good, Verdict::Refusal::Limits, "longer than 1000 ticks", 1000},
        {"a header that claims a shorter game", understated, Verdict::Refusal::Desync, "at checkpoint 1", 1000},
        {"start state off the game screen", reencoded([](ReplayFile& f) {
             // The game-screen check is made on the start fields, not on the stream.
             for (auto& [name, value] : f.start.fields)
                 if (name == "Screen") value = "5";
         }),
         Verdict::Refusal::Start, "Screen is 5"},
        {"stream cut inside a record",
         reencoded([](ReplayFile& f) { f.stream.resize(f.stream.size() - 1); }), Verdict::Refusal::Desync,
         "stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifyOptions options = Options();
        options.maxTicks = c.maxTicks;
        const Verdict v = Verify(c.bytes, options);
        EXPECT_FALSE(v.match);
        EXPECT_EQ(RefusalName(v.refusal), std::string(RefusalName(c.refusal))) << v.reason;
        EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
    }
    EXPECT_LT(endless.size(), kMaxFileBytes) << "the endless stream must get past the size cap to test the player";
}

TEST(ReplayTest, TheLastGameAndTheTenBestAreKept) {
    ScratchDirectory scratch;
    ReplayFile f = Decode(ReadBytes(kGoldenDir / "paused.kpreplay"));
    ReplayStore store;
    std::string error, newest;
    // Fourteen scores; the last saved, 7, would not make the best ten on its own.
    const int scores[] = {50, 900, 10, 300, 700, 20, 650, 80, 120, 400, 30, 999, 5, 7};
    for (size_t i = 0; i < std::size(scores); ++i) {
        f.end.score = scores[i];
        // Each save gets a recorded time one higher than the last, so every file is distinct and
        // the last one is the newest.
        f.recordedAt = 1765600000 + static_cast<int64_t>(i);
        newest = store.Save(f, error);
        ASSERT_FALSE(newest.empty()) << error;
    }
    const std::vector<StoredReplay> kept = store.List();
    // Eleven kept: the newest game plus the ten best of the rest. The scores 20, 10 and 5 are
    // dropped.
    ASSERT_EQ(kept.size(), 11u);
    EXPECT_EQ(kept.front().path, newest) << "the last game is always kept";
    EXPECT_EQ(kept.front().score, 7);
    std::vector<int> best;
    for (const StoredReplay& r : kept)
        if (r.path != newest) best.push_back(r.score);
    std::sort(best.rbegin(), best.rend());
    EXPECT_EQ(best, (std::vector<int>{999, 900, 700, 650, 400, 300, 120, 80, 50, 30}));
    // The file name carries the score.
    EXPECT_NE(newest.find("_score-7.kpreplay"), std::string::npos) << newest;

    // A folder that cannot be written costs the replay and says why; nothing throws.
    fs::create_directory("locked");
    ::chmod("locked", 0500);
    ReplayStore locked("locked/Replays");
    // Root ignores the permission bits, so the locked case is checked only for other users.
    const bool root = ::geteuid() == 0;
    if (!root) {
        EXPECT_TRUE(locked.Save(f, error).empty());
        EXPECT_NE(error.find("cannot"), std::string::npos) << error;
    }
    ReplayStore onAFile("paused.txt/Replays");
    // The file is written after the store is made but before Save, so Save finds a file where it
    // needs a folder.
    std::ofstream("paused.txt") << "a file, not a folder";
    error.clear();
    EXPECT_TRUE(onAFile.Save(f, error).empty());
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
}

// The viewer plays a replay to its end card, writes nothing and sends nothing.
TEST(ReplayTest, WatchingAReplayShowsItsScoreAndLeavesNoTrace) {
    ScratchDirectory scratch;
    HeadlessPlatform host;
    std::ostringstream said;
    const fs::path file = kGoldenDir / "exit-question.kpreplay";
    const ReplayFile f = Decode(ReadBytes(file));
    // A return of 0 means the replay played to its end; the end card text goes to the stream
    // passed in.
    EXPECT_EQ(WatchReplay(host, DataDir(), file.string(), said), 0);
    EXPECT_NE(said.str().find("replay over: " + std::to_string(f.end.score) + " points"), std::string::npos)
        << said.str();
    // The host's clock must reach at least the recorded game time, which shows the replay was not
    // fast-forwarded.
    EXPECT_GE(host.NowMs(), f.end.gameMs) << "played at the game's own pace";
    // These names are relative, so they refer to the scratch directory set up above.
    EXPECT_FALSE(fs::exists(kSettingsFileName)) << "watching writes no Config.cfg";
    EXPECT_FALSE(fs::exists(kReplayFolder));
    // Watching opens nothing and makes no request.
    EXPECT_TRUE(host.TakeOpened().empty());
    EXPECT_TRUE(host.TakeRequests().empty());

    // The file begins like a replay but ends at once. The viewer must return 1, say it cannot play
    // the replay, and post exactly one message.
    std::ofstream("broken.kpreplay") << "KPREPLAY but nothing more";
    HeadlessPlatform other;
    std::ostringstream refused;
    EXPECT_EQ(WatchReplay(other, DataDir(), "broken.kpreplay", refused), 1);
    EXPECT_NE(refused.str().find("Cannot play the replay"), std::string::npos) << refused.str();
    EXPECT_EQ(other.TakeMessages().size(), 1u);
}

}  // namespace
}  // namespace kp::test
