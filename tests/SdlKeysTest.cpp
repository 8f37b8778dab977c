// The SDL backend's key translation over synthetic key events: every key of
// a PC keyboard reaches the game with its Windows code, the keypad follows
// NumLock, and the shift state is the event's own.
#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
#include "platform/SdlKeys.h"

namespace kp {
namespace {

SDL_KeyboardEvent KeyEvent(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint32 type = SDL_KEYDOWN) {
    SDL_KeyboardEvent e{};
    e.type = type;
    e.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.keysym.scancode = scancode;
    e.keysym.sym = sym;
    e.keysym.mod = mod;
    return e;
}

// The key as SDL reports it on a US layout (the symbols do not matter
// outside the letters).
SDL_KeyboardEvent UsKey(SDL_Scancode scancode, Uint16 mod = KMOD_NUM) {
    const SDL_Keycode sym = scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z
                                ? SDLK_a + (scancode - SDL_SCANCODE_A)
                                : SDL_SCANCODE_TO_KEYCODE(scancode);
    return KeyEvent(scancode, sym, mod);
}

int CodeOf(const SDL_KeyboardEvent& e) {
    const auto key = TranslateKeyDown(e);
    return key ? key->vk : 0;
}

TEST(SdlKeysTest, EveryKeyOfAPcKeyboardHasItsWindowsCode) {
    struct Case { SDL_Scancode scancode; int vk; } cases[] = {
        {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_M, 'M'}, {SDL_SCANCODE_Z, 'Z'},
        {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_F1, vk::F1}, {SDL_SCANCODE_F11, vk::F1 + 10}, {SDL_SCANCODE_F12, vk::F1 + 11},
        {SDL_SCANCODE_F13, vk::F1 + 12}, {SDL_SCANCODE_F24, vk::F24},
        {SDL_SCANCODE_RETURN, vk::Return}, {SDL_SCANCODE_ESCAPE, vk::Escape}, {SDL_SCANCODE_BACKSPACE, vk::Back},
        {SDL_SCANCODE_TAB, vk::Tab}, {SDL_SCANCODE_SPACE, vk::Space},
        {SDL_SCANCODE_INSERT, vk::Insert}, {SDL_SCANCODE_DELETE, vk::Delete}, {SDL_SCANCODE_HOME, vk::Home},
        {SDL_SCANCODE_END, vk::End}, {SDL_SCANCODE_PAGEUP, vk::Prior}, {SDL_SCANCODE_PAGEDOWN, vk::Next},
        {SDL_SCANCODE_LEFT, vk::Left}, {SDL_SCANCODE_UP, vk::Up}, {SDL_SCANCODE_RIGHT, vk::Right},
        {SDL_SCANCODE_DOWN, vk::Down},
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
        {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
        {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
        {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
        // Both sides of Shift, Ctrl and Alt give the generic codes the game compares with.
        {SDL_SCANCODE_LSHIFT, vk::Shift}, {SDL_SCANCODE_RSHIFT, vk::Shift},
        {SDL_SCANCODE_LCTRL, vk::Control}, {SDL_SCANCODE_RCTRL, vk::Control},
        {SDL_SCANCODE_LALT, vk::Menu}, {SDL_SCANCODE_RALT, vk::Menu},
        {SDL_SCANCODE_PAUSE, vk::Pause}, {SDL_SCANCODE_PRINTSCREEN, vk::Snapshot},
        {SDL_SCANCODE_CAPSLOCK, vk::Capital}, {SDL_SCANCODE_NUMLOCKCLEAR, vk::NumLock},
        {SDL_SCANCODE_SCROLLLOCK, vk::Scroll}, {SDL_SCANCODE_APPLICATION, vk::Apps},
        {SDL_SCANCODE_LGUI, vk::LWin}, {SDL_SCANCODE_RGUI, vk::RWin},
        // Keys a PC keyboard lacks stay out.
        {SDL_SCANCODE_AC_BACK, 0}, {SDL_SCANCODE_MUTE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(UsKey(c.scancode)), c.vk) << SDL_GetScancodeName(c.scancode);
}

TEST(SdlKeysTest, TheKeypadFollowsNumLock) {
    struct Case { SDL_Scancode scancode; int on, off; } cases[] = {
        {SDL_SCANCODE_KP_0, vk::Numpad0, vk::Insert},     {SDL_SCANCODE_KP_1, vk::Numpad0 + 1, vk::End},
        {SDL_SCANCODE_KP_2, vk::Numpad0 + 2, vk::Down},   {SDL_SCANCODE_KP_3, vk::Numpad0 + 3, vk::Next},
        {SDL_SCANCODE_KP_4, vk::Numpad0 + 4, vk::Left},   {SDL_SCANCODE_KP_5, vk::Numpad0 + 5, vk::Clear},
        {SDL_SCANCODE_KP_6, vk::Numpad0 + 6, vk::Right},  {SDL_SCANCODE_KP_7, vk::Numpad0 + 7, vk::Home},
        {SDL_SCANCODE_KP_8, vk::Numpad0 + 8, vk::Up},     {SDL_SCANCODE_KP_9, vk::Numpad0 + 9, vk::Prior},
        {SDL_SCANCODE_KP_PERIOD, vk::Decimal, vk::Delete},
        // The operators and Enter do not change with NumLock.
        {SDL_SCANCODE_KP_DIVIDE, vk::Divide, vk::Divide}, {SDL_SCANCODE_KP_MULTIPLY, vk::Multiply, vk::Multiply},
        {SDL_SCANCODE_KP_MINUS, vk::Subtract, vk::Subtract}, {SDL_SCANCODE_KP_PLUS, vk::Add, vk::Add},
        {SDL_SCANCODE_KP_ENTER, vk::Return, vk::Return},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf(UsKey(c.scancode, KMOD_NUM)), c.on) << SDL_GetScancodeName(c.scancode) << " NumLock on";
        EXPECT_EQ(CodeOf(UsKey(c.scancode, KMOD_NONE)), c.off) << SDL_GetScancodeName(c.scancode) << " NumLock off";
    }
}

TEST(SdlKeysTest, ShiftStateComesFromTheEventItself) {
    struct Case { Uint16 mod; bool shift, ctrl, alt; } cases[] = {
        {KMOD_NONE, false, false, false},
        {KMOD_LSHIFT, true, false, false}, {KMOD_RSHIFT, true, false, false},
        {KMOD_LCTRL, false, true, false},  {KMOD_RCTRL, false, true, false},
        {KMOD_LALT, false, false, true},   {KMOD_RALT, false, false, true},
        {KMOD_LCTRL | KMOD_LALT | KMOD_RSHIFT, true, true, true},
        // The locks are no part of it.
        {KMOD_NUM | KMOD_CAPS | KMOD_SCROLL, false, false, false},
    };
    for (const Case& c : cases) {
        // F5: a key outside the old short table, which Ctrl must still fire with.
        const auto key = TranslateKeyDown(UsKey(SDL_SCANCODE_F5, c.mod));
        ASSERT_TRUE(key);
        EXPECT_EQ(key->shift.shift, c.shift) << c.mod;
        EXPECT_EQ(key->shift.ctrl, c.ctrl) << c.mod;
        EXPECT_EQ(key->shift.alt, c.alt) << c.mod;
    }
    // A short Ctrl tap: by the time the event is read the key is up again,
    // but its own key-down still says Ctrl.
    const auto tap = TranslateKeyDown(KeyEvent(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE));
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->vk, vk::Control);
    EXPECT_TRUE(tap->shift.ctrl);
    // Alt+Enter, the full-screen switch.
    const auto altEnter = TranslateKeyDown(UsKey(SDL_SCANCODE_RETURN, KMOD_LALT));
    ASSERT_TRUE(altEnter);
    EXPECT_TRUE(altEnter->shift.alt);
    // Key-ups are not key-downs.
    EXPECT_FALSE(TranslateKeyDown(KeyEvent(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, SDL_KEYUP)));
}

TEST(SdlKeysTest, LettersFollowTheLayout) {
    // French layout: the key in the place of Q types A, and Windows calls it A.
    EXPECT_EQ(CodeOf(KeyEvent(SDL_SCANCODE_Q, SDLK_a)), 'A');
    EXPECT_EQ(CodeOf(KeyEvent(SDL_SCANCODE_SEMICOLON, SDLK_m)), 'M');
    // Its digit row types symbols but keeps the digit codes.
    EXPECT_EQ(CodeOf(KeyEvent(SDL_SCANCODE_1, SDLK_AMPERSAND)), '1');
    // A layout without Latin letters keeps the letter of the key's place.
    EXPECT_EQ(CodeOf(KeyEvent(SDL_SCANCODE_F, 0x0430)), 'F');
}

}  // namespace
}  // namespace kp
