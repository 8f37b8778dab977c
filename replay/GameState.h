#pragma once
// The game's state as a replay sees it: the named values it restores at the
// start of a game, and one hash of everything a game consists of, compared
// at checkpoints to prove two runs went the same way.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"

namespace kp::replay {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Every value of the form that may matter to a game (the named fields, the
// hidden edits, the timers, the controller), as text that reads back exactly.
NamedValues TakeValues(const TMainForm& form);
// Sets them back; throws ReplayError naming a value it does not know or
// cannot parse.
void PutValues(TMainForm& form, const NamedValues& values);

// The player's own surroundings among the values (settings, the table, the
// pointer...): is `name` one of them?
bool IsSurrounding(const std::string& name);
// Sets the surroundings among `values`; throws ReplayError naming one that no
// real game can hold.
void PutSurroundings(TMainForm& form, const NamedValues& values);
// After a game started as a fresh one does, why its values are not the
// recorded ones (the first that differs, by name); empty when they are.
std::string StartDifference(const TMainForm& form, const NamedValues& recorded);

// Hash of the values above, the generator and every sprite. Leaves out what
// belongs to the viewer's desktop (full screen, the music's position).
uint64_t StateHash(const TMainForm& form);

std::string HashText(uint64_t hash);

}  // namespace kp::replay
