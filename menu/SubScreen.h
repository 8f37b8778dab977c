#pragma once
// What the help, options and high-score screens share: the sub-menu panel
// beside the live item column, and their per-tick drawing before the texts.
namespace kp {

class TMainForm;

// The menu tick on a black back buffer; the screen's texts follow it.
void SubScreenFrame(TMainForm& form);

}  // namespace kp
