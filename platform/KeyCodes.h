#pragma once
// Windows virtual-key codes, the codes the game's key handling is written in.
// Shift, Ctrl and Alt arrive as the generic codes whichever side was pressed,
// as a window's key-down message carries them.
namespace kp::vk {
constexpr int Back = 8, Tab = 9, Clear = 12, Return = 13, Shift = 16, Control = 17, Menu = 18, Pause = 19,
              Capital = 20, Escape = 27, Space = 32;
constexpr int Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Snapshot = 44, Insert = 45, Delete = 46;
constexpr int Key0 = 48, KeyA = 65, KeyP = 80;
constexpr int LWin = 91, RWin = 92, Apps = 93;
constexpr int Numpad0 = 96, Multiply = 106, Add = 107, Separator = 108, Subtract = 109, Decimal = 110, Divide = 111;
constexpr int F1 = 112, F24 = 135;
constexpr int NumLock = 144, Scroll = 145;
// The punctuation keys of a US layout: ; = , - . / ` [ \ ] ' and the extra
// key left of Z on ISO keyboards.
constexpr int Oem1 = 186, OemPlus = 187, OemComma = 188, OemMinus = 189, OemPeriod = 190, Oem2 = 191, Oem3 = 192;
constexpr int Oem4 = 219, Oem5 = 220, Oem6 = 221, Oem7 = 222, Oem102 = 226;
}  // namespace kp::vk
