// Placeholders until the game screen lands.
#include "app/MainForm.h"

namespace kp {
// With these empty bodies the game screen starts nothing, draws nothing and ignores its keys and
// timers.
void TMainForm::StartGame() {}
void TMainForm::GameTick() {}
// Still does the full cleanup: clears sprites, flags the menu music for restart, stops all sounds
// and reloads the menu graphics.
void TMainForm::LeaveGame() {
    SpriteEngine_.ClearAll();
    RestartMenuMusic = true;
    StopSound("all");
    LoadMenuGraphics();
}
void TMainForm::NextLevel() {}
void TMainForm::Timer_LevelTimer() {}
void TMainForm::PopulateLevel() {}
void TMainForm::CreateEasyFishRow(int) {}
void TMainForm::CreatePilaFish(int) {}
void TMainForm::CreateKonekFish(int) {}
void TMainForm::CreateSkatFish(int) {}
void TMainForm::CreateSharkFish(int) {}
void TMainForm::ByeByeMyCar() {}
void TMainForm::Fire() {}
void TMainForm::GameScreenKeyDown(int, ShiftState) {}
void TMainForm::Timer_NitroTimer() {}
}  // namespace kp

#include "app/StateFields.h"
namespace kp {
// Leaves the table with no game sprites, so none can be created by name.
void RegisterGameSpawners(SpawnTable&) {}
}  // namespace kp
