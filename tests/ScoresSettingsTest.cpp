// Config.cfg: what the game writes, how it reads each line back, and that
// neither a damaged file nor a failed write costs the player anything more.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "platform/Cp1252.h"
#include "platform/FontconfigFonts.h"
#include "platform/TextRenderer.h"
#include "scores/Base32Text.h"
#include "scores/SettingsFile.h"
#include "tests/SimHarness.h"

namespace kp {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Opens in binary so CR LF pairs and NUL bytes reach the caller as they are in the file; the whole
// stream buffer is copied into one string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode with truncation makes the file hold exactly these bytes, including NULs, bare LFs
// and any damage a read case needs.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each line of the file decoded; fails the test unless every line ends in CR LF.
std::vector<std::string> DecodedLines(const std::string& file) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < file.size()) {
        // A bare LF is no line end here; only the two-byte CR LF pair is looked for.
        const size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            // Trailing bytes without a CR LF are reported and left undecoded, so a file cut short
            // shows up as a test failure, not as a shorter line list.
            ADD_FAILURE() << "line without CR LF at byte " << at;
            break;
        }
        // Each line is decoded on its own, so an empty line between two CR LF pairs decodes
        // separately from its neighbours.
        lines.push_back(Base32TextDecode(file.substr(at, end - at)));
        // Skips both bytes of the CR LF pair, so the next search starts at the following line's
        // first symbol.
        at = end + 2;
    }
    return lines;
}

// A file made of the given plain lines, each encoded as the game does.
std::string EncodedFile(const std::vector<std::string>& plain) {
    std::string file;
    for (const std::string& line : plain) file += Base32TextEncode(line) + "\r\n";
    return file;
}

std::vector<std::string> DefaultRowLines() {
    // Ten rows, each as a name line then a score line, with each text padded with % to a multiple
    // of five bytes: "ANONYMOUS" (9) becomes 10 bytes, "3000" (4) and "500" (3) become 5.
    return {"ANONYMOUS%", "3000%", "ANONYMOUS%", "2500%", "ANONYMOUS%", "2000%", "ANONYMOUS%", "1500%",
            "ANONYMOUS%", "1000%", "ANONYMOUS%", "500%%", "ANONYMOUS%", "400%%", "ANONYMOUS%", "300%%",
            "ANONYMOUS%", "200%%", "ANONYMOUS%", "100%%"};
}

// The first list is taken by value, so appending to it leaves the caller's list untouched.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ScoresSettings, ExampleFileDecodesLineByLine) {
    test::SimRun run;
    run.sim().EnsureStarted();
    TMainForm& f = run.form();
    f.GameFullScreen = true;
    f.GameMusic = false;
    f.Edit1.Text = "NL";
    f.Edit2.Text = "BOB";
    f.GotoScreen(6);
    f.GotoScreen(2);  // leaving the high-score screen writes the file
    EXPECT_EQ(f.Country, "NL");
    EXPECT_EQ(f.PlayerName, "BOB");
    const std::vector<std::string> expected =
        Concat({"\0true"s, "false", "\0true"s, "NL%%%", "BOB%%"}, DefaultRowLines());
    EXPECT_EQ(DecodedLines(ReadAll(run.Directory() / "Config.cfg")), expected);

    f.HighScores[0] = {"ZED", 12345};  // five digits need no padding
    f.HighScores[1] = {"", 7};         // an empty text is an empty line
    f.GotoScreen(6);
    f.GotoScreen(2);
    const std::string file = ReadAll(run.Directory() / "Config.cfg");
    const std::vector<std::string> lines = DecodedLines(file);
    // Five leading lines plus ten rows of two lines each give 25.
    ASSERT_EQ(lines.size(), 25u);
    // Index 5 is the sixth line, the first row's name; index 6 is its score.
    EXPECT_EQ(lines[5], "ZED%%");
    EXPECT_EQ(lines[6], "12345");
    // The row whose name was set to an empty text is written as an empty line, not padded to five
    // %.
    EXPECT_EQ(lines[7], "");
    // Index 8 is the second row's score.
    EXPECT_EQ(lines[8], "7%%%%");
    // The empty name line shows in the raw file as a CR LF directly after the previous line's CR
    // LF.
    EXPECT_NE(file.find("\r\n\r\n"), std::string::npos);
}

TEST(ScoresSettings, StartWithoutFileWritesTheDefaults) {
    test::SimRun run;
    const auto dump = run.After("tick 1");
    EXPECT_EQ(dump["GameSound"], true);
    EXPECT_EQ(dump["GameMusic"], true);
    // A missing file is not treated as an error: start-up shows no message.
    EXPECT_EQ(dump["messages"].size(), 0u);
    const std::vector<std::string> lines = DecodedLines(ReadAll(run.Directory() / "Config.cfg"));
    // Defaults: full screen off, music and sound on, empty country and name, then the default
    // rows.
    EXPECT_EQ(lines, Concat({"false", "\0true"s, "\0true"s, "", ""}, DefaultRowLines()));
}

struct Expect {
    // Same order as the file's first three lines.
    bool fullScreen, music, sound;
    std::string country, name;
    std::vector<std::pair<int, TLocal_HighScores>> rows;  // rows (from 1) that differ from the defaults
    // 1-based line numbers that ReadSettings reports as damaged.
    std::vector<int> damaged;
};

struct ReadCase {
    const char* what;
    std::string file;
    Expect expect;
};

std::vector<ReadCase> ReadCases() {
    const std::string flagsOff = EncodedFile({"false", "false", "false"});
    return {
        {"an empty file", "", {true, true, true, "", "", {}, {}}},
        {"only the flags: the rest is missing", flagsOff, {false, false, false, "", "", {}, {}}},
        {"a whole file",
         EncodedFile({"\0true"s, "\0true"s, "false", "SE%%%", "ANNA%", "ZED%%", "4000%", "KIM%%", "-1%%%"}),
         {true, true, false, "SE", "ANNA", {{1, {"ZED", 4000}}, {2, {"KIM", -1}}}, {}}},
        {"empty row lines keep the row; a name of only % empties it",
         flagsOff + EncodedFile({"", "", "", "4000%", "%%%%%", ""}),
         {false, false, false, "", "", {{1, {"ANONYMOUS", 4000}}, {2, {"", 2500}}}, {}}},
        {"a score that is no number is skipped and the file is still read",
         flagsOff + EncodedFile({"", "", "ZED%%", "12a%%", "EVE%%", "2147483648", "MAX%%", "2147483647"}),
         {false, false, false, "", "", {{1, {"ZED", 3000}}, {2, {"EVE", 2500}}, {3, {"MAX", 2147483647}}}, {7, 9}}},
        {"a score of only % is no number", flagsOff + EncodedFile({"", "", "", "%%%%%"}),
         {false, false, false, "", "", {}, {7}}},
        {"a text with a NUL in front (written unpadded) is skipped",
         flagsOff + EncodedFile({"SE%%%", "BOB", "AL"}) + EncodedFile({"5%%%%"}),
         {false, false, false, "SE", "", {{1, {"ANONYMOUS", 5}}}, {5, 6}}},
        {"an over-long line is skipped and the next lines are read",
         flagsOff + std::string(5000, 'A') + "\r\n" + EncodedFile({"BOB%%", "ZED%%"}),
         {false, false, false, "", "BOB", {{1, {"ZED", 3000}}}, {4}}},
        {"an over-long line 1 is read as far as the bound: not false, so full screen",
         std::string(300, 'A') + "\r\n" + EncodedFile({"false", "false"}), {true, false, false, "", "", {}, {1}}},
        {"an over-long false followed by foreign characters is still false",
         EncodedFile({"\0true"s}) + Base32TextEncode("false") + std::string(260, '-') + "\r\n" +
             Base32TextEncode("false") + std::string(300, 'A') + "\r\n",
         {true, false, true, "", "", {}, {2, 3}}},
        {"256 symbols and CR LF are not over-long: the line end does not count",
         flagsOff + EncodedFile({std::string(160, 'Q'), "BOB%%"}),
         {false, false, false, std::string(160, 'Q'), "BOB", {}, {}}},
        {"foreign characters are dropped, so a noisy false is still false",
         "MZQ-wy WY4 3F\r\n" + Base32TextEncode("false") + "\n" + "m z q w y 4 3 f\r\n",
         {false, false, true, "", "", {}, {}}},
        {"lines after the 25th are not read",
         EncodedFile(Concat(Concat({"false", "false", "false", "", ""}, DefaultRowLines()), {"X%%%%", "9%%%%"})),
         {false, false, false, "", "", {}, {}}},
        {"binary bytes", "\x00\xff\x01\r\n\x80\x80\n"s, {true, true, true, "", "", {}, {}}},
    };
}

TEST(ScoresSettings, ReadingFollowsEachLinesRule) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.what);
        // The parsed result is checked directly only for the full-screen choice and the damaged
        // lines; the other settings are checked below through a real start-up.
        const SettingsRead read = ReadSettings(c.file);
        EXPECT_EQ(read.switchToFullScreen, c.expect.fullScreen);
        EXPECT_EQ(read.damagedLines, c.expect.damaged);

        test::SimRun run;
        // The same bytes are given to a full game start-up, which reads them from disk.
        WriteAll(run.Directory() / "Config.cfg", c.file);
        const auto dump = run.After("tick 1");
        EXPECT_EQ(dump["GameMusic"], c.expect.music);
        EXPECT_EQ(dump["GameSound"], c.expect.sound);
        EXPECT_EQ(dump["Country"], c.expect.country);
        // The country edit box shows the same value the form holds.
        EXPECT_EQ(dump["Edit1"], c.expect.country);
        EXPECT_EQ(dump["PlayerName"], c.expect.name);
        EXPECT_EQ(dump["Edit2"], c.expect.name);
        HighScoreTable table = DefaultHighScores;
        // Expected rows are the defaults with the case's 1-based rows written over them.
        for (const auto& [row, value] : c.expect.rows) table[static_cast<size_t>(row - 1)] = value;
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(run.form().HighScores[i].name, table[i].name) << "row " << i + 1;
            EXPECT_EQ(run.form().HighScores[i].score, table[i].score) << "row " << i + 1;
        }
        // Damaged lines are skipped without a message to the player.
        EXPECT_EQ(dump["messages"].size(), 0u);
        // Start-up writes the file again, always whole.
        EXPECT_EQ(DecodedLines(ReadAll(run.Directory() / "Config.cfg")).size(), 25u);
    }
}

TEST(ScoresSettings, ALongestCountryIsWrittenBackReadably) {
    // 159 bytes whose first two bits are zero encode in 254 symbols; padded
    // to 160 bytes they are written back as 256 symbols and CR LF.
    std::string country = "0";
    // '0' is 0x30, whose two top bits are zero; 158 more letters make 159 bytes.
    for (int i = 0; i < 158; ++i) country.push_back("KELPMOOR"[i % 8]);
    // Dropping those two leading zero bits leaves 159 × 8 − 2 = 1270 bits, which is exactly 254
    // five-bit symbols.
    const std::string line = BitsToSymbols(TextToBits(country).substr(2));
    ASSERT_EQ(line.size(), 254u);
    const SettingsRead read = ReadSettings(EncodedFile({"false", "false", "false"}) + line + "\r\n");
    // The reader restores the two dropped zero bits and reads back the full 159 bytes.
    ASSERT_EQ(read.country, country);
    SettingsSnapshot s;
    // Only the country is set; the other fields keep the snapshot's defaults.
    s.country = *read.country;
    const std::string written = FormatSettings(s);
    // Padding 159 bytes to 160 gives 1280 bits, or 256 symbols. The leading LF makes the match
    // start at a line's beginning.
    EXPECT_NE(written.find(std::string(1, '\n') + Base32TextEncode(PadWithPercent(country)) + "\r\n"), std::string::npos);
    const SettingsRead again = ReadSettings(written);
    EXPECT_EQ(again.country, country);
    // 256 symbols plus CR LF stay within the line bound, so the rewritten file reads back with no
    // damaged line.
    EXPECT_TRUE(again.damagedLines.empty());
}

// A stream that never ends, as /dev/zero would be.
class EndlessBuffer : public std::streambuf {
public:
    // Fills the block once; every refill hands out the same bytes.
    explicit EndlessBuffer(char fill) { std::fill(std::begin(block_), std::end(block_), fill); }
    // Counts the bytes handed to the reader, so the test can bound how far it read.
    size_t taken = 0;

protected:
    // Each call serves the whole block again and never reports end of file, so only the reader's
    // own limit can stop it.
    int_type underflow() override {
        setg(block_, block_, block_ + sizeof block_);
        taken += sizeof block_;
        return traits_type::to_int_type(block_[0]);
    }

private:
    char block_[4096];
};

TEST(ScoresSettings, ReadingStopsOnAnEndlessInput) {
    for (const char fill : {'A', '\n'}) {
        EndlessBuffer buffer(fill);
        std::istream in(&buffer);
        const SettingsRead read = ReadSettings(in);
        // Blocks are served whole, so the reader may have been given up to one block past the
        // limit it actually used.
        EXPECT_LE(buffer.taken, kMaxSettingsReadBytes + 4096) << int(fill);
        if (fill == 'A') {
            // Every one of the 25 lines is a run of 'A' with no line end, so each is over-long.
            EXPECT_EQ(read.damagedLines.size(), 25u);
            // Line 1 reads as far as the bound, and that is not "false".
            EXPECT_TRUE(read.switchToFullScreen);
            EXPECT_FALSE(read.musicOff);  // lines never reached change nothing
        } else {
            EXPECT_TRUE(read.damagedLines.empty());  // 25 empty lines, then nothing more is read
        }
    }
}

TEST(ScoresSettings, AConfigThatIsNoPlainFileIsNeitherReadNorBlocking) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a named pipe" : "a directory");
        test::SimRun run;
        const fs::path path = run.Directory() / "Config.cfg";
        // Opening a named pipe with no writer would wait forever, so start-up must notice the file
        // is not a plain file before opening it.
        if (fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else
            fs::create_directory(path);
        // Reaching this dump at all shows start-up did not block.
        const auto dump = run.After("tick 1");
        EXPECT_EQ(dump["Screen"], 1);  // start-up went on to the splash
        ASSERT_GE(dump["messages"].size(), 1u);
        // The first message names the file that could not be used.
        EXPECT_NE(dump["messages"][0].get<std::string>().find("Config.cfg"), std::string::npos);
    }
}

// True when nothing but Config.cfg is in the folder, so no temporary or half-written file was left
// beside it; an empty folder also passes.
bool OnlyConfigIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "Config.cfg") return false;
    return true;
}

TEST(ScoresSettings, UnwritableDirectoryShowsAMessageAndTheScreenStillChanges) {
    test::SimRun run;
    run.sim().EnsureStarted();
    TMainForm& f = run.form();
    f.GotoScreen(6);
    // Root ignores permission bits, so the directory is taken away instead.
    fs::remove_all(run.Directory());
    // Drains earlier messages so the count below covers only this save.
    run.sim().Host().TakeMessages();
    f.GotoScreen(2);
    EXPECT_EQ(f.Screen, 2);
    const std::vector<std::string> messages = run.sim().Host().TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Can't save the settings to Config.cfg"), std::string::npos) << messages[0];

    // Permission bits only hold for a user other than root, so the read-only folder case runs only
    // then.
    if (geteuid() != 0) {
        test::SimRun locked;
        locked.sim().EnsureStarted();
        const std::string before = ReadAll(locked.Directory() / "Config.cfg");
        // A folder without write permission keeps its existing files writable but allows no new
        // file or rename inside it.
        chmod(locked.Directory().c_str(), 0555);
        locked.form().Edit2.Text = "ZED";
        locked.form().GotoScreen(6);
        locked.form().GotoScreen(2);
        // Restores write permission before the checks, so an ASSERT failing later cannot leave a
        // folder that cleanup is unable to remove.
        chmod(locked.Directory().c_str(), 0755);
        EXPECT_EQ(locked.form().Screen, 2);
        EXPECT_EQ(locked.sim().Host().TakeMessages().size(), 1u);
        // The failed save leaves the old file byte for byte.
        EXPECT_EQ(ReadAll(locked.Directory() / "Config.cfg"), before);
    }
}

// Lets writes in this process fail past `bytes`, as a full disk would.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
    // process; the old limit and handler are kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores both, so the limit holds only for the scope the object lives in.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

TEST(ScoresSettings, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
    test::SimRun run;
    run.sim().EnsureStarted();
    TMainForm& f = run.form();
    const fs::path path = run.Directory() / "Config.cfg";
    f.Edit2.Text = "BOB";
    f.GotoScreen(6);
    f.GotoScreen(2);
    const std::string before = ReadAll(path);
    // Index 4 is the name line.
    ASSERT_EQ(DecodedLines(before)[4], "BOB%%");
    run.sim().Host().TakeMessages();

    f.Edit2.Text = "ZED";
    f.HighScores[0] = {"ZED", 99999};
    f.GotoScreen(6);
    {
        FileSizeLimit limit(64);  // the new file stops after 64 of its bytes
        f.GotoScreen(2);
    }
    EXPECT_EQ(f.Screen, 2);
    // The earlier file is still there byte for byte, not replaced by the cut-off one.
    EXPECT_EQ(ReadAll(path), before);
    // Exactly one message tells the player the save failed.
    EXPECT_EQ(run.sim().Host().TakeMessages().size(), 1u);
    EXPECT_TRUE(OnlyConfigIn(run.Directory()));  // the half-written file was removed

    f.GotoScreen(6);
    f.GotoScreen(2);  // room again: the next save goes through
    // The name the failed save could not store is written by the next save.
    EXPECT_EQ(DecodedLines(ReadAll(path))[4], "ZED%%");
}

TEST(ScoresSettings, ACrashDuringTheWriteLeavesTheOldFileWhole) {
    test::ScratchDirectory dir;
    std::string error;
    // The old file is made with the same replacing function the child uses.
    ASSERT_TRUE(ReplaceFileContents("Config.cfg", "old contents\r\n", error)) << error;
    // Forking lets the size limit kill only the child, as a crash in the middle of a save would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel kills the writer with SIGXFSZ at byte 32 of the new file.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 32;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The default action for SIGXFSZ ends the process, so the write stops partway and no
        // cleanup runs.
        signal(SIGXFSZ, SIG_DFL);
        std::string e;
        ReplaceFileContents("Config.cfg", std::string(4096, 'N'), e);
        // Reached only if the write somehow finished; the parent then fails on WIFSIGNALED.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // The parent still finds the old contents whole after the child died mid-write.
    EXPECT_EQ(ReadAll("Config.cfg"), "old contents\r\n");
}

TEST(ScoresSettings, SavingThroughALinkWritesItsTargetAndKeepsItsMode) {
    struct Case {
        const char* what;
        // An empty target text stands for the absolute path of the store file.
        std::vector<std::pair<const char*, const char*>> links;  // link -> target, made in order
        bool targetExists;
    } cases[] = {
        {"a link into another folder", {{"Config.cfg", "store/kelpmoor.cfg"}}, true},
        {"a link to a link", {{"store/current.cfg", "kelpmoor.cfg"}, {"Config.cfg", "store/current.cfg"}}, true},
        {"an absolute link", {{"Config.cfg", ""}}, true},
        {"a link to a file not made yet", {{"Config.cfg", "store/kelpmoor.cfg"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SimRun run;
        const fs::path store = run.Directory() / "store", target = store / "kelpmoor.cfg";
        fs::create_directory(store);
        if (c.targetExists) {
            WriteAll(target, EncodedFile({"false", "false", "false", "NL%%%", "BOB%%"}));
            // A mode other than the new-file default shows whether the save keeps the target's
            // mode.
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        }
        for (const auto& [link, to] : c.links)
            fs::create_symlink(*to ? fs::path(to) : target, run.Directory() / link);
        run.sim().EnsureStarted();  // start-up reads through the link, then writes
        // The country comes from the target only when the target exists; otherwise start-up finds
        // an empty setting.
        EXPECT_EQ(run.form().Country, c.targetExists ? "NL" : "");
        run.form().Edit2.Text = "ZED";
        run.form().GotoScreen(6);
        run.form().GotoScreen(2);
        EXPECT_TRUE(run.sim().Host().TakeMessages().empty());

        // The save wrote through the link instead of replacing the link with a plain file.
        EXPECT_TRUE(fs::is_symlink(run.Directory() / "Config.cfg"));
        // symlink_status checks the target itself, so a link left in its place would fail here.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(DecodedLines(ReadAll(target))[4], "ZED%%");
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // An existing target keeps 0600; a target the save creates gets 0644.
        EXPECT_EQ(st.st_mode & 07777, c.targetExists ? 0600u : 0644u);
        // No temporary file is left beside the link or the target.
        size_t files = 0;
        // The current.cfg link is not counted, so exactly one file, the target, must remain in the
        // store.
        for (const auto& entry : fs::directory_iterator(store)) files += entry.path().filename() != "current.cfg";
        EXPECT_EQ(files, 1u);
        for (const auto& entry : fs::directory_iterator(run.Directory()))
            EXPECT_TRUE(entry.path().filename() == "Config.cfg" || entry.path().filename() == "store") << entry.path();
    }
}

// Saving follows a link only where the kernel's protected-symlinks rule
// would, whether or not the system turns that rule on: in a folder everyone
// can write to that has the sticky bit (as /tmp), only a link owned by the
// player or by the folder's owner. Giving files to `nobody` needs root.
TEST(ScoresSettings, SavingFollowsALinkOnlyWhereTheProtectedSymlinksRuleWould) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t other = nobody->pw_uid;
    // followed means the write reaches mine.cfg through the link; the test runs as root, so the
    // player's uid is 0.
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a shared sticky folder", 01777, 0, other, false},
        {"the folder owner's link there", 01777, other, other, true},
        {"the player's own link there", 01777, other, 0, true},
        {"another user's link in a shared folder without the sticky bit", 0777, 0, other, true},
        {"another user's link in a sticky folder only its owner writes", 01775, 0, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDirectory dir;
        WriteAll(dir.Path() / "mine.cfg", "old\r\n");
        const fs::path shared = dir.Path() / "shared", link = shared / "Config.cfg";
        fs::create_directory(shared);
        // A relative link resolves from the shared folder, one level up to mine.cfg.
        fs::create_symlink("../mine.cfg", link);
        // lchown changes the link's own owner, not the file it points to; a group of −1 leaves the
        // group as it is.
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);

        std::string error;
        // Returns whether the contents were replaced and fills the error text on refusal.
        EXPECT_EQ(ReplaceFileContents(link.string(), "new\r\n", error), c.followed) << error;
        EXPECT_EQ(ReadAll(dir.Path() / "mine.cfg"), c.followed ? "new\r\n" : "old\r\n");
        // The link itself stays in place whichever way the save went.
        EXPECT_TRUE(fs::is_symlink(link));
        if (!c.followed) {
            EXPECT_NE(error.find("another user"), std::string::npos) << error;
        }
        // The shared folder holds only the link: no temporary file stays behind after either
        // outcome.
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    }
}

// The game started in such a folder keeps its hands off the file a planted
// Config.cfg points to, and says that it could not save.
TEST(ScoresSettings, AGameInASharedStickyFolderLeavesAPlantedLinksTargetAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    test::ScratchDirectory store;
    const fs::path target = store.Path() / "precious.txt";
    WriteAll(target, "the player's own file\n");
    test::SimRun run;
    // World-writable with the sticky bit set, as a shared temporary folder is.
    ASSERT_EQ(chmod(run.Directory().c_str(), 01777), 0);
    fs::create_symlink(target, run.Directory() / "Config.cfg");
    // The link belongs to another user, while both the player and the folder's owner are root, so
    // the rule refuses to follow it.
    ASSERT_EQ(lchown((run.Directory() / "Config.cfg").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    run.sim().EnsureStarted();  // start-up saves
    run.form().GotoScreen(6);
    run.form().GotoScreen(2);
    // Neither the start-up save nor the screen-change save touched the target.
    EXPECT_EQ(ReadAll(target), "the player's own file\n");
    const std::vector<std::string> messages = run.sim().Host().TakeMessages();
    // Both saves fail, so at least one message about saving is expected, not one exact message.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("Can't save the settings") != std::string::npos; }))
        << ::testing::PrintToString(messages);
}

TEST(ScoresSettings, HighBytesAreWindows1252Characters) {
    const std::pair<std::string, std::string> cases[] = {
        {"BOB 42", "BOB 42"},
        {"\x80", "\u20ac"},       // the euro sign
        {"J\xd8RN", "J\u00d8RN"},  // Latin-1 half: the same numbers
        {"\x9f\xff", "\u0178\u00ff"},
        {"\x8a\x9a", "\u0160\u0161"},
        {"\x81\x8d\x8f\x90\x9d", "\u0081\u008d\u008f\u0090\u009d"},  // unassigned: kept as they are
    };
    // Each byte string is converted as Windows-1252 and compared with its UTF-8 form.
    for (const auto& [bytes, utf8] : cases) EXPECT_EQ(Cp1252ToUtf8(bytes), utf8) << bytes;
}

TEST(ScoresSettings, ANameWithHighBytesIsDrawnAsItsCharactersAndWrittenBackUnchanged) {
    test::SimRun run;
    // The name holds 0x80 and 0x9F, whose characters lie outside Latin-1; the country holds 0x81,
    // which is unassigned.
    const std::string name = "J\xd8RN\x80\x9f", country = "C\xf4TE\x81";
    WriteAll(run.Directory() / "Config.cfg",
             EncodedFile({"false", "false", "false", PadWithPercent(country), "BOB%%", PadWithPercent(name), "4000%"}));
    // Read before the game starts, because start-up writes the file again.
    const std::string file = ReadAll(run.Directory() / "Config.cfg");
    // The driver's dump is JSON whatever the bytes: the texts as the characters drawn.
    const std::vector<nlohmann::ordered_json> dumps = run.Run("tick 1\nkey enter\nmove 600 280\npress left\ntick 1\ndump\n");
    ASSERT_EQ(dumps.size(), 1u);
    const nlohmann::ordered_json& d = dumps[0];
    EXPECT_EQ(d["Screen"], 6);
    // The dump shows the first row's name as the characters drawn, in UTF-8.
    EXPECT_EQ(d["HighScores"][0][0], "J\u00d8RN\u20ac\u0178");
    EXPECT_EQ(d["Country"], "C\u00f4TE\u0081");
    EXPECT_EQ(d["Edit1"], "C\u00f4TE\u0081");
    bool drawn = false;
    for (const auto& t : d["texts"]) drawn = drawn || t["text"] == "J\u00d8RN\u20ac\u0178";
    EXPECT_TRUE(drawn);
    // The form itself still holds the original Windows-1252 bytes.
    EXPECT_EQ(run.form().HighScores[0].name, name);  // the game keeps the bytes
    // Leaving the high-score screen saves.
    run.form().GotoScreen(2);
    // and writes them back unchanged (the rows it did not have follow)
    EXPECT_EQ(ReadAll(run.Directory() / "Config.cfg").substr(0, file.size()), file);

    // Drawn as the characters: an accented letter as wide as its base letter,
    // but not the same picture; a euro sign, not a replacement box.
    Surface& canvas = run.sim().Host().BackBuffer();
    // TextWidth takes Windows-1252 bytes: 0xE9 and 0xC9 are accented letters that should be as
    // wide as their base letters.
    EXPECT_EQ(canvas.TextWidth("Arial", 19, "\xe9\xe9\xe9"), canvas.TextWidth("Arial", 19, "eee"));
    EXPECT_EQ(canvas.TextWidth("Arial", 19, "\xc9"), canvas.TextWidth("Arial", 19, "E"));
    // A euro sign drawn from the font is as wide as a digit here, which a fallback box would not
    // be.
    EXPECT_EQ(canvas.TextWidth("Arial", 19, "\x80"), canvas.TextWidth("Arial", 19, "0"));
    TextRenderer text(FontconfigFont);
    // Same size, yet an accented letter must not render the same pixels as its base letter.
    EXPECT_NE(text.Render("Arial", 19, {0, 0, 0}, "\xe9").Pixels(), text.Render("Arial", 19, {0, 0, 0}, "e").Pixels());
}

TEST(ScoresSettings, ClearingTheTableWritesTheDefaultRows) {
    test::SimRun run;
    WriteAll(run.Directory() / "Config.cfg",
             EncodedFile({"false", "false", "false", "NL%%%", "BOB%%", "ZED%%", "9999%", "KIM%%", "8888%"}));
    run.sim().EnsureStarted();
    // Row 1 comes from the hand-made file.
    EXPECT_EQ(run.form().HighScores[0].score, 9999);
    run.form().GotoScreen(6);
    run.form().ResetHighScores();  // the clear confirmation's Yes
    // Clearing the table does not leave the high-score screen.
    EXPECT_EQ(run.form().Screen, 6);
    const std::vector<std::string> lines = DecodedLines(ReadAll(run.Directory() / "Config.cfg"));
    // The flags, country and name are kept; only the rows go back to their defaults.
    EXPECT_EQ(lines, Concat({"false", "false", "false", "NL%%%", "BOB%%"}, DefaultRowLines()));
}

}  // namespace
}  // namespace kp
