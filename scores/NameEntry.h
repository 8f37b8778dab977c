#pragma once
// The name-entry panel of the game-over screen, its send tick box, and the
// caret that blinks in the name and country fields.
#include "app/MainForm.h"
#include "menu/MenuSprites.h"

namespace kp {

// The panel, centred on the 800 by 600 display mode.
class TEnter_Name : public TMenu {
public:
    explicit TEnter_Name(SpriteEngine& engine);
    std::string ClassName() const override { return "TEnter_Name"; }
};

// The tick in the send box, present while the score is to be sent.
class TEnter_Name_Send : public TMenu {
public:
    explicit TEnter_Name_Send(SpriteEngine& engine);
    std::string ClassName() const override { return "TEnter_Name_Send"; }
};

// The caret. A new one is stacked every tick of the shown phase; each follows
// the end of the text it belongs to.
class Palka : public TImageSprite {
public:
    explicit Palka(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "Palka"; }
};

// Where p of the commit lands: the first row, from the top, whose score is not
// above `score`; 10 when none is. Rows are numbered from 1.
int NameEntryRow(const HighScoreTable& table, int32_t score);

}  // namespace kp
