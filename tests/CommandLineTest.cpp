// The executable's options, where an installed game finds its files, and
// what a one-start display override leaves in the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CommandLine.h"
#include "app/InstallPaths.h"
#include "scores/SettingsFile.h"
#include "tests/SimHarness.h"

namespace kp {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

struct OptionCase {
    std::vector<std::string> args;
    Action action;
    std::string dataDir = {};
    std::optional<bool> fullScreen = {};
    bool perUserDir = false;
    std::string scoreHost = {};
    std::string errorHas = {};  // a part of the message, for errors
    std::string scoreCaFile = {};
};

TEST(CommandLine, OptionTable) {
    const OptionCase cases[] = {
        {{}, Action::Run},
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"-V"}, Action::Version},
        {{"--windowed", "--help"}, Action::Help, "", false},
        {{"--version", "--help"}, Action::Help},
        {{"--data", "/opt/kp"}, Action::Run, "/opt/kp"},
        {{"--data=rel/dir"}, Action::Run, "rel/dir"},
        {{"--windowed"}, Action::Run, "", false},
        {{"--fullscreen"}, Action::Run, "", true},
        {{"--fullscreen", "--fullscreen"}, Action::Run, "", true},
        {{"--user-dir"}, Action::Run, "", {}, true},
        {{"--score-host", "127.0.0.1:8080"}, Action::Run, "", {}, false, "127.0.0.1:8080"},
        {{"--score-host=scores.example.org"}, Action::Run, "", {}, false, "scores.example.org"},
        {{"--score-host", "[::1]:9000"}, Action::Run, "", {}, false, "[::1]:9000"},
        {{"--user-dir", "--windowed", "--data", "d", "--score-host", "h:1"}, Action::Run, "d", false, true, "h:1"},
        {{"--score-host", "https://scores.example.org:8443"}, Action::Run, "", {}, false,
         "https://scores.example.org:8443"},
        {{"--score-host=http://[::1]:9000"}, Action::Run, "", {}, false, "http://[::1]:9000"},
        {{"--score-ca", "ca.pem", "--score-host", "https://h"}, Action::Run, "", {}, false, "https://h", "", "ca.pem"},
        {{"--score-host=https://h", "--score-ca=/etc/kp/ca.pem"}, Action::Run, "", {}, false, "https://h", "",
         "/etc/kp/ca.pem"},
        // Mistakes: a clear message, nothing half-parsed.
        {{"--bogus"}, Action::Error, "", {}, false, "", "unknown option --bogus"},
        {{"-x"}, Action::Error, "", {}, false, "", "unknown option -x"},
        {{"play"}, Action::Error, "", {}, false, "", "unexpected argument \"play\""},
        {{"--data"}, Action::Error, "", {}, false, "", "--data needs a folder"},
        {{"--data="}, Action::Error, "", {}, false, "", "--data needs a folder"},
        {{"--score-host"}, Action::Error, "", {}, false, "", "--score-host needs HOST"},
        {{"--score-host", ""}, Action::Error, "", {}, false, "", "is empty"},
        {{"--score-host", "h:0"}, Action::Error, "", {}, false, "", "port"},
        {{"--score-host", "h:65536"}, Action::Error, "", {}, false, "", "port"},
        {{"--score-host", "h:80x"}, Action::Error, "", {}, false, "", "port"},
        {{"--score-host", "h:"}, Action::Error, "", {}, false, "", "no port"},
        {{"--score-host", ":80"}, Action::Error, "", {}, false, "", "no host name"},
        {{"--score-host", "h/cgi?x"}, Action::Error, "", {}, false, "", "only a host name and a port"},
        {{"--score-host", "a b"}, Action::Error, "", {}, false, "", "only a host name and a port"},
        {{"--score-host", "::1"}, Action::Error, "", {}, false, "", "brackets"},
        {{"--score-host", "[::1"}, Action::Error, "", {}, false, "", "unclosed"},
        {{"--score-host", "ftp://h"}, Action::Error, "", {}, false, "", "scheme \"ftp\""},
        {{"--score-host", "https://h/x"}, Action::Error, "", {}, false, "", "only a host name and a port"},
        {{"--score-host", "https://h", "--score-ca"}, Action::Error, "", {}, false, "", "--score-ca needs a file"},
        {{"--score-host", "https://h", "--score-ca="}, Action::Error, "", {}, false, "", "--score-ca needs a file"},
        // A CA file with plain HTTP would be ignored and the scores sent in the clear.
        {{"--score-host", "h:1", "--score-ca", "ca.pem"}, Action::Error, "", {}, false, "", "is plain HTTP"},
        {{"--score-ca", "ca.pem", "--score-host", "http://h"}, Action::Error, "", {}, false, "", "is plain HTTP"},
        {{"--windowed", "--fullscreen"}, Action::Error, "", {}, false, "", "cannot both"},
        {{"--windowed=yes"}, Action::Error, "", {}, false, "", "--windowed takes no value"},
        {{"--help=1"}, Action::Error, "", {}, false, "", "--help takes no value"},
        {{"--help", "--bogus"}, Action::Error, "", {}, false, "", "unknown option --bogus"},
    };
    for (const OptionCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CommandLine got = ParseCommandLine(c.args);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.dataDir, c.dataDir);
        EXPECT_EQ(got.fullScreen, c.fullScreen);
        EXPECT_EQ(got.perUserDir, c.perUserDir);
        EXPECT_EQ(got.scoreHost, c.scoreHost);
        EXPECT_EQ(got.scoreCaFile, c.scoreCaFile);
        if (c.action == Action::Error)
            EXPECT_NE(got.error.find(c.errorHas), std::string::npos) << got.error;
        else
            EXPECT_EQ(got.error, "");
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionNamesTheBuild) {
    for (const char* option : {"--data DIR", "--windowed", "--fullscreen", "--user-dir", "--score-host HOST[:PORT]",
                               "https://HOST[:PORT]", "--score-ca FILE", "--help", "--version"})
        EXPECT_NE(UsageText().find(option), std::string::npos) << option;
    EXPECT_EQ(VersionText(), std::string("kelpmoor-raid ") + KP_TEST_VERSION + "\n");
}

// A --score-ca file the game cannot use is told at start, not as a refused
// certificate once a score is sent.
TEST(CommandLine, ScoreCaFileIsCheckedAtStart) {
    test::ScratchDirectory scratch;
    const fs::path dir = scratch.Path();
    std::ofstream(dir / "ca.pem") << "# our CA\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    std::ofstream(dir / "key.pem") << "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n";
    std::ofstream(dir / "empty.pem");
    fs::create_directories(dir / "certs");
    struct Case {
        const char* name;
        const char* why;  // nullptr: usable
    } cases[] = {
        {"ca.pem", nullptr},
        {"key.pem", "no PEM certificate"},
        {"empty.pem", "no PEM certificate"},
        {"missing.pem", "cannot be read"},
        {"certs", "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(ReadableCaFile((dir / c.name).string(), why), c.why == nullptr);
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST(InstallPaths, PerUserDirFollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;  // empty: no usable folder
    } cases[] = {
        {"/x/data", "/home/p", "/x/data/kelpmoor-raid"},
        {nullptr, "/home/p", "/home/p/.local/share/kelpmoor-raid"},
        {"", "/home/p", "/home/p/.local/share/kelpmoor-raid"},
        {"relative/data", "/home/p", "/home/p/.local/share/kelpmoor-raid"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"", "relative", ""},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string got = PerUserDir(c.xdg, c.home, why);
        EXPECT_EQ(got, c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
        EXPECT_EQ(why.empty(), !c.expected.empty()) << why;
    }
}

TEST(InstallPaths, DataBesideTheExecutableWinsElseTheInstalledShareFolder) {
    test::ScratchDirectory scratch;
    const fs::path root = scratch.Path();
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/kelpmoor-raid/Data");
    fs::create_directories(root / "build/Data");
    fs::create_directories(root / "empty/bin");
    EXPECT_EQ(FindDataDir((root / "usr/bin").string()), (root / "usr/share/kelpmoor-raid").string());
    EXPECT_EQ(FindDataDir((root / "build").string()), (root / "build").string());
    EXPECT_EQ(FindDataDir((root / "empty/bin").string()), (root / "empty/bin").string());
    fs::create_directories(root / "usr/bin/Data");
    EXPECT_EQ(FindDataDir((root / "usr/bin").string()), (root / "usr/bin").string());

    std::string why;
    ASSERT_TRUE(EnterDirectory((root / "home/.local/share/kelpmoor-raid").string(), why)) << why;
    EXPECT_EQ(fs::current_path(), root / "home/.local/share/kelpmoor-raid");
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(EnterDirectory((root / "file/sub").string(), why));
    EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
}

// --fullscreen / --windowed decide this start; the file keeps its own mode
// through every save until the player switches.
TEST(CommandLine, DisplayOverrideLastsOneStartUnlessThePlayerSwitches) {
    struct Case {
        std::optional<bool> onFile;  // empty: no settings file yet
        bool override;
        int playerSwitches;
        bool shownAfterSwitches;
        bool saved;
    } cases[] = {
        {false, true, 0, true, false},
        {true, false, 0, false, true},
        {std::nullopt, true, 0, true, false},
        {true, true, 0, true, true},    // the file already wanted it: nothing to keep apart
        {false, true, 1, false, false},  // back to a window by hand: saved as such
        {true, false, 1, true, true},    // to full screen by hand
        {false, true, 2, true, true},    // switched twice: the player's last choice is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "file " << (c.onFile ? (*c.onFile ? "full" : "window") : "none")
                                          << ", override " << c.override << ", switches " << c.playerSwitches);
        test::SimRun run;
        if (c.onFile) {
            SettingsSnapshot s;
            s.fullScreen = *c.onFile;
            std::ofstream(run.Directory() / "Config.cfg", std::ios::binary) << FormatSettings(s);
        }
        TMainForm& f = run.form();
        f.StartFullScreen = c.override;
        run.Run("start");
        EXPECT_EQ(f.GameFullScreen, c.override);
        EXPECT_EQ(run.sim().Host().IsFullScreen(), c.override);
        for (int i = 0; i < c.playerSwitches; ++i) run.Run("key enter alt");
        EXPECT_EQ(f.GameFullScreen, c.shownAfterSwitches);
        // Leaving the options screen saves, as start-up already did once.
        f.GotoScreen(5);
        f.GotoScreen(2);
        std::ifstream in(run.Directory() / "Config.cfg", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(ReadSettings(text.str()).switchToFullScreen, c.saved);
    }
}

}  // namespace
}  // namespace kp
