// Help: three pages (the game, the controls, about) on the sub-menu panel.
#include "app/MainForm.h"
#include "scores/OnlineScores.h"
#include "menu/Highlights.h"
#include "menu/SubScreen.h"

namespace kp {

namespace {

// Page texts are drawn in black on the panel, and the screen's title in white above it.
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Page 1 is a 16-point heading, then thirteen 11-point lines from y 190, 20 apart, so the last one
// sits at 190 + 12 * 20 = 430.
void DrawHelpOverview(TMainForm& f) {
    static const char* const kLines[] = {
        "It's been years that the underwater monster gives no rest",
        "to people. It's sinking submarines, commercial crafts,",
        "and even comes out of the sea on land with no one to stop it.",
        "You and your submarine are the stronghold for the whole",
        "humankind. The craft is equipped with high-tech devices and",
        "you're the only one to save the world! The very best humans",
        "have been racking their brains over the creation of your",
        "weapons, and you're chosen as the most experienced, brave and",
        "responsible captain on Earth. The underwater world is full of",
        "dangers and adventures, you're a stranger here, and the monster",
        "is in his home, and not alone. The best defense is an attack!",
        "Go ahead, brave captain!",
        "Welcome to the underwater world!",
    };
    f.DrawText("GAME OVERVIEW AND OBJECTIVES", 16, kBlack, 80, 162);
    int y = 190;
    for (const char* line : kLines) {
        f.DrawText(line, 11, kBlack, 40, y);
        y += 20;
    }
}

void DrawHelpControls(TMainForm& f) {
    struct Line {
        const char* text;
        int x, y, size;
    };
    // The page tells the controls as players think of them; the real key and
    // mouse rules differ in places (there is no menu cursor, for one).
    static const Line kLines[] = {
        {"CONTROLS", 197, 162, 16},
        {"MENU NAVIGATIONS", 40, 190, 16},
        {"Use the cursor keys or mouse to move the menu cursor up and down", 40, 220, 10},
        {"Press the \"Enter\" key or any mouse button to enter menu options.", 40, 240, 10},
        {"Press the \"Left Arrow\", \"Right Arrow\" keys or any mouse button", 40, 260, 10},
        {"to change a menu option.", 40, 280, 10},
        {"Press \"Escape\" to back from the submenu to Main Menu.", 40, 300, 10},
        {"GAME NAVIGATIONS", 40, 380, 16},
        {"Use the keys \"Up Arrow\",\"Down Arrow\",\"Left Arrow\" and \"Right Arrow\"", 40, 400, 10},
        {"to move your submarine.", 40, 420, 10},
        {"Use the key \"Control\" to fire with your weapons. [bonus]", 40, 440, 10},
        {"Use the keys \"P\" to pause or resume the game.", 40, 460, 10},
        {"Use \"Escape\" key to quit the game to Main Menu.", 40, 480, 10},
        {"Use \"Alt\"+\"Enter\" keys to change window/full screen modes.", 40, 500, 10},
    };
    // The order of the table does not matter, since every line is placed by its own coordinates.
    for (const Line& line : kLines) f.DrawText(line.text, line.size, kBlack, line.x, line.y);
}

// Page 3 draws only text; its logo picture is a sprite that DrawHelpScreen adds.
void DrawHelpAbout(TMainForm& f) {
    f.DrawText("ABOUT", 16, kBlack, 224, 162);
    f.DrawText("Kelpmoor Raid v.2.0", 12, kBlack, 231, 290);
    f.DrawText("Copyright (c) Kelpmoor Studio", 10, kBlack, 231, 310);
    f.DrawText("Published by Kelpmoor Studio", 10, kBlack, 231, 330);
    f.DrawText(HomePageUrl(), 10, kBlack, 231, 360);
}

}  // namespace

// Clearing AboutLogoShown lets the about page make its logo again on this visit, because the new
// screen has cleared all sprites.
void TMainForm::BuildHelpScreen() {
    ParkPointer();
    AboutLogoShown = false;
    // The panel sits at layer 0, and the three page buttons sit at layer 1 above it.
    MakePicture(SpriteEngine_, "menuPodmenu", 17, 117, 0);
    MakePicture(SpriteEngine_, "Help_prev", 38, 523, 1);
    MakePicture(SpriteEngine_, "Help_back_n", 186, 523, 1);
    MakePicture(SpriteEngine_, "Help_next", 336, 523, 1);
    MakeItemColumn(SpriteEngine_);
    MakeLogo(SpriteEngine_);
    MakeMenuBackground(SpriteEngine_);
}

// Draws the text of whichever page HelpPage names, over the sprites. Values other than 1 to 3 draw
// no page, only the frame and the title.
void TMainForm::DrawHelpScreen() {
    SubScreenFrame(*this);
    // The about page's logo is a sprite, made once per visit to the page,
    // and it stays even while the exit question hides the page's texts.
    if (HelpPage == 3 && !AboutLogoShown) {
        // Layer 15 keeps the logo above the panel and the buttons. Without the flag, a new sprite
        // would pile up on every draw.
        MakePicture(SpriteEngine_, "qzt_active", 100, 300, 15);
        AboutLogoShown = true;
    }
    // While the exit question is open, the page text is skipped so it does not show through the
    // panel.
    if (!GameMainExit) {
        switch (HelpPage) {
            case 1: DrawHelpOverview(*this); break;
            case 2: DrawHelpControls(*this); break;
            case 3: DrawHelpAbout(*this); break;
            default: break;
        }
    }
    // The title is drawn last and is always drawn, even while the exit question is open.
    DrawText("HELP", 20, kWhite, 218, 120);
}

}  // namespace kp
