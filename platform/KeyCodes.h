#pragma once
// Windows virtual-key codes, the codes the game's key handling is written in.
namespace kp::vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32;
constexpr int Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Key0 = 48, KeyA = 65, KeyP = 80;
constexpr int Numpad0 = 96, Multiply = 106, Add = 107, Separator = 108, Subtract = 109, Decimal = 110, Divide = 111;
constexpr int F1 = 112;
}  // namespace kp::vk
