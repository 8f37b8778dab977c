// The desktop behaviours the sim can drive: full screen saved and restored
// at start, a game controller through the `pad` commands, and how the game
// goes on after an error it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/ImageLibrary.h"
#include "scores/SettingsFile.h"
#include "tests/MenuTestSupport.h"

namespace kp::test {
namespace {

namespace fs = std::filesystem;

void SaveFullScreen(const fs::path& directory) {
    SettingsSnapshot saved;
    saved.fullScreen = true;
    std::string error;
    ASSERT_TRUE(ReplaceFileContents((directory / kSettingsFileName).string(), FormatSettings(saved), error)) << error;
}

Json Placement(int x, int y, int width, int height) {
    return Json{{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"maximized", false}};
}

TEST(DesktopSim, FullScreenSavedComesBackAtStartAndLeavesForTheCentredWindow) {
    SimRun run;
    SaveFullScreen(run.Directory());
    const Json desktop = Placement(0, 0, HeadlessPlatform::kDesktopWidth, HeadlessPlatform::kDesktopHeight);
    const Json centred = Placement((HeadlessPlatform::kDesktopWidth - 794) / 2,
                                   (HeadlessPlatform::kDesktopHeight - 600) / 2, 794, 600);
    Json d = run.After("start\ntick 1\n");
    EXPECT_TRUE(d["fullscreen"].get<bool>());
    EXPECT_TRUE(d["GameFullScreen"].get<bool>());
    EXPECT_EQ(d["window"], desktop);
    EXPECT_EQ(d["surface"], Json::array({800, 600}));
    EXPECT_EQ(d["savedWindow"], centred) << "the way back is the first window, not zeros";
    EXPECT_EQ(d["cursor"], "none");
    EXPECT_GT(d["tick"].get<int>(), 0) << "the tick runs";

    // The first Alt+Enter leaves full screen for that window.
    d = run.After("key enter alt\ntick 1\n");
    EXPECT_FALSE(d["fullscreen"].get<bool>());
    EXPECT_EQ(d["window"], centred);
    d = run.After("key enter alt\ntick 1\n");
    EXPECT_TRUE(d["fullscreen"].get<bool>());
    EXPECT_EQ(d["window"], desktop);
    d = run.After("key enter alt\ntick 1\nmaximize\ntick 1\n");
    EXPECT_TRUE(d["fullscreen"].get<bool>()) << "maximizing switches again";
}

TEST(DesktopSim, WithoutFullScreenSavedTheWindowIsCentred) {
    SimRun run;
    const Json d = run.After("start\ntick 1\n");
    EXPECT_FALSE(d["fullscreen"].get<bool>());
    EXPECT_EQ(d["window"], Placement((HeadlessPlatform::kDesktopWidth - 794) / 2,
                                     (HeadlessPlatform::kDesktopHeight - 600) / 2, 794, 600));
    EXPECT_EQ(d["surface"], Json::array({794, 600}));
}

TEST(DesktopSim, APadStartsAGameSteersFiresPausesAndLeaves) {
    SimRun run;
    Json d = run.After("start\npad a down\npad a up\ntick 1\n");
    EXPECT_EQ(d["Screen"], 2) << "A is Enter: the splash gives way";
    d = run.After("pad a down\npad a up\nwait 2100\ntick 1\n");
    ASSERT_EQ(d["Screen"], 3);
    ASSERT_TRUE(d["GameRunning"].get<bool>());

    // The d-pad and the left stick hold the directions the submarine reads.
    struct Steer { const char* press; const char* release; bool Directions::*held; } steers[] = {
        {"pad dpup down", "pad dpup up", &Directions::up},
        {"pad dpdown down", "pad dpdown up", &Directions::down},
        {"pad dpleft down", "pad dpleft up", &Directions::left},
        {"pad dpright down", "pad dpright up", &Directions::right},
        {"pad axis lefty -32768", "pad axis lefty 0", &Directions::up},
        {"pad axis lefty 32767", "pad axis lefty 0", &Directions::down},
        {"pad axis leftx -20000", "pad axis leftx 0", &Directions::left},
        {"pad axis leftx 20000", "pad axis leftx -7000", &Directions::right},  // back inside the dead zone
    };
    for (const Steer& s : steers) {
        run.Run(std::string(s.press) + "\ntick 1\n");
        EXPECT_TRUE(run.form().Keys.*(s.held)) << s.press;
        run.Run(std::string(s.release) + "\ntick 1\n");
        EXPECT_FALSE(run.form().Keys.*(s.held)) << s.release;
    }
    run.Run("pad axis leftx 32767\n");
    const int speed = run.form().Speed;
    d = run.After("tick 100\npad axis leftx 0\n");
    EXPECT_GT(d["Speed"].get<int>(), speed) << "holding right accelerates";
    EXPECT_EQ(d["pad"]["axes"]["leftx"], 0);

    d = run.After("set GunsAmmo 5\nset GunsMounted true\npad x down\n");
    EXPECT_EQ(d["GunsAmmo"], 4) << "X is Ctrl: fire";
    EXPECT_EQ(d["pad"]["buttons"], Json::array({"x"}));
    d = run.After("pad x down\n");
    EXPECT_EQ(d["GunsAmmo"], 4) << "a held button does not press again";
    run.Run("pad x up\n");

    d = run.After("pad start down\npad start up\n");
    EXPECT_TRUE(d["Paused"].get<bool>()) << "Start is P";
    d = run.After("pad start down\npad start up\n");
    EXPECT_FALSE(d["Paused"].get<bool>());

    d = run.After("wait 100\ntick 1\npad b down\npad b up\n");
    EXPECT_TRUE(d["GameMainExit"].get<bool>()) << "B is Escape: the exit question";
}

TEST(DesktopSim, TheRightStickMovesThePointerAndAShoulderClicks) {
    SimRun run;
    run.Run(kToMainMenu);
    run.Run("move 400 145\n");
    Json d = run.After("pad axis rightx 32767\ntick 10\npad axis rightx 0\ntick 5\n");
    EXPECT_EQ(d["pointer"], Json::array({400 + 10 * GamePad::kPointerSpeed, 145}));
    EXPECT_EQ(Highlights(d), std::vector<std::string>{"Start_Game"}) << "moves light the buttons as the mouse does";
    // Near the edge the pointer stops at the surface.
    d = run.After("pad axis righty -32768\ntick 30\npad axis righty 0\n");
    EXPECT_EQ(d["pointer"][1], 0);
    // A small tilt inside the dead zone leaves the pointer where it is.
    d = run.After("move 642 145\npad axis rightx 5000\ntick 10\npad axis rightx 0\n");
    EXPECT_EQ(d["pointer"], Json::array({642, 145}));
    d = run.After("pad rightshoulder down\npad rightshoulder up\n");
    EXPECT_EQ(d["Screen"], 3) << "a shoulder button clicks Start Game";
}

TEST(DesktopSim, BadPadLinesAreReported) {
    const char* bad[] = {"pad z down", "pad a sideways", "pad axis leftz 0", "pad axis leftx 40000", "pad axis leftx",
                         "pad"};
    for (const char* line : bad) {
        ScratchDirectory scratch;
        std::ostringstream out, err;
        Sim sim(DataDir(), out);
        std::istringstream in(line);
        EXPECT_EQ(sim.RunScript(in, err), 2) << line;
        EXPECT_NE(err.str().find("line 1:"), std::string::npos) << err.str();
    }
}

// A data folder whose game library lacks the explosion picture: the first
// bullet that hits fails inside the sprite pass.
class DesktopSimWithoutBoom : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path data = scratch_.Path() / "data";
        fs::create_directories(data / "Data");
        for (const char* file : {"Data/GraphicsMenu.dxg", "Data/Sound.dxw"})
            if (fs::exists(fs::path(DataDir()) / file)) fs::copy_file(fs::path(DataDir()) / file, data / file);
        std::vector<LibraryPicture> pictures = ReadImageLibraryFile(DataDir() + "/Data/GraphicsMain.dxg");
        std::erase_if(pictures, [](const LibraryPicture& p) { return p.name == "boom"; });
        const std::vector<uint8_t> bytes = WriteImageLibrary(pictures);
        std::ofstream(data / "Data/GraphicsMain.dxg", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sim_ = std::make_unique<Sim>(data.string(), out_);
    }
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream errors;
        ASSERT_EQ(sim_->RunScript(in, errors), 0) << errors.str();
    }
    std::string Ahead() {
        const TMainForm& f = sim_->Form();
        return std::to_string(static_cast<int>(f.CarX) + 80) + " " + std::to_string(static_cast<int>(f.CarY) + 14);
    }
    int Killed(const Json& d) {
        int n = 0;
        for (const Json& s : d["sprites"]) n += s["killed"].get<bool>() ? 1 : 0;
        return n;
    }

    ScratchDirectory scratch_;
    std::ostringstream out_;
    std::unique_ptr<Sim> sim_;
};

TEST_F(DesktopSimWithoutBoom, AfterTheMessageDeadSpritesGoAndTheNextScreenDrawsClean) {
    Run("start\npad a down\npad a up\ntick 1\npad a down\npad a up\nwait 2100\ntick 1\n");
    ASSERT_EQ(sim_->Form().Screen, 3);
    Run("spawn TEasyFish " + Ahead() + "\nset GunsAmmo 5\nset GunsMounted true\nkey ctrl\ntick 2\n");
    Json d = sim_->Dump();
    ASSERT_EQ(d["messages"].size(), 1u);
    EXPECT_NE(d["messages"][0].get<std::string>().find("\"boom\""), std::string::npos) << d["messages"][0];

    // The world goes on, and a sprite killed now is freed by the next frame.
    SpriteEngine& engine = sim_->Form().SpriteEngine_;
    const int before = engine.Count();
    Sprite* fish = nullptr;
    for (int i = 0; i < engine.Count(); ++i)
        if (engine.At(i)->ClassName() == "TEasyFish") fish = engine.At(i);
    ASSERT_NE(fish, nullptr);
    fish->Kill();
    Run("hold right\ntick 50\nrelease right\n");
    d = sim_->Dump();
    EXPECT_EQ(Killed(d), 0) << "killed sprites stay in the engine";
    EXPECT_LT(engine.Count(), before);
    EXPECT_GT(d["Distance"].get<int>(), 0);

    // The same fault again is not shown a second time.
    Run("set BulletInFlight false\nspawn TEasyFish " + Ahead() + "\nkey ctrl\ntick 2\n");
    EXPECT_TRUE(sim_->Dump()["messages"].empty());

    // Leaving the game clears it: the main menu holds only its own sprites.
    sim_->Form().GotoScreen(2);
    Run("tick 1\n");
    d = sim_->Dump();
    for (const Json& s : d["sprites"]) {
        EXPECT_FALSE(s["killed"].get<bool>()) << s["class"];
        EXPECT_NE(s["class"], "TEasyFish");
        EXPECT_NE(s["class"], "TCarSprite");
    }
}

TEST(DesktopSim, AnUnknownSoundIsShownOncePerName) {
    SimRun run;
    run.Run("start\n");
    Audio& audio = run.sim().Host().Sound();
    if (audio.HasWave("no such sound")) GTEST_SKIP() << "built without the sound library";
    run.form().PlaySound("no such sound");
    run.form().PlaySound("no such sound");
    run.form().PlaySound("another missing one");
    run.form().PlaySound("pause");
    const Json d = run.sim().Dump();
    ASSERT_EQ(d["messages"].size(), 2u) << d["messages"];
    EXPECT_NE(d["messages"][0].get<std::string>().find("\"no such sound\""), std::string::npos);
    EXPECT_NE(d["messages"][1].get<std::string>().find("\"another missing one\""), std::string::npos);
    EXPECT_EQ(Sounds(d), std::vector<std::string>{"pause"});
    // With sound switched off nothing is looked up, so nothing is reported.
    run.form().GameSound = false;
    run.form().PlaySound("a third");
    EXPECT_TRUE(run.sim().Dump()["messages"].empty());
}

}  // namespace
}  // namespace kp::test
