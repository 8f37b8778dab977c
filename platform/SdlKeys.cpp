/*
 * Maps SDL key events to Windows virtual-key codes plus a shift state for the game's key handling.
 * TranslateKeyDown drops anything that is not a key-down and any key without a code. It takes the
 * code from VirtualKey and sets Shift, Ctrl and Alt from the event's modifiers. VirtualKey tries,
 * in order, the layout's letter, the keypad's NumLock-off navigation meaning, and then the key's
 * physical place through ByPlace.
 */
#include "platform/SdlKeys.h"

#include "platform/KeyCodes.h"

namespace kp {

namespace {

// The keypad's digits and point with NumLock off: the navigation keys printed
// beneath them (5 becomes Clear).
int KeypadWithoutNumLock(SDL_Scancode sc) {
    // Only KP_0 to KP_9 and KP_PERIOD have a navigation meaning; 0 for any other key tells
    // VirtualKey to fall through to ByPlace.
    switch (sc) {
        case SDL_SCANCODE_KP_0: return vk::Insert;
        case SDL_SCANCODE_KP_1: return vk::End;
        case SDL_SCANCODE_KP_2: return vk::Down;
        case SDL_SCANCODE_KP_3: return vk::Next;
        case SDL_SCANCODE_KP_4: return vk::Left;
        case SDL_SCANCODE_KP_5: return vk::Clear;
        case SDL_SCANCODE_KP_6: return vk::Right;
        case SDL_SCANCODE_KP_7: return vk::Home;
        case SDL_SCANCODE_KP_8: return vk::Up;
        case SDL_SCANCODE_KP_9: return vk::Prior;
        case SDL_SCANCODE_KP_PERIOD: return vk::Delete;
        default: return 0;
    }
}

// Each range check adds the key's offset within an SDL scancode run to the first virtual key of
// that run, e.g. SDL_SCANCODE_C is A plus 2, so it gives vk::KeyA + 2.
int ByPlace(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return vk::KeyA + (sc - SDL_SCANCODE_A);
    // SDL counts the digit row from 1 with 0 last.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return vk::Key0 + 1 + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::F1 + (sc - SDL_SCANCODE_F1);
    // F13 to F24 form a separate scancode run, so they restart at F1 + 12: F13 gives vk::F1 + 12.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return vk::F1 + 12 + (sc - SDL_SCANCODE_F13);
    // Keypad 1 to 9 start at Numpad0 + 1; keypad 0 comes after 9, as on the digit row, so it is
    // matched in the switch below.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return vk::Numpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_0: return vk::Key0;
        // All the Enter keys share Return, and the left and right Ctrl, Shift and Alt keys below
        // share one code each, so the game cannot tell the sides apart.
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_RETURN2: case SDL_SCANCODE_KP_ENTER: return vk::Return;
        case SDL_SCANCODE_ESCAPE: return vk::Escape;
        case SDL_SCANCODE_BACKSPACE: return vk::Back;
        case SDL_SCANCODE_TAB: return vk::Tab;
        case SDL_SCANCODE_SPACE: return vk::Space;
        case SDL_SCANCODE_MINUS: return vk::OemMinus;
        case SDL_SCANCODE_EQUALS: return vk::OemPlus;
        case SDL_SCANCODE_LEFTBRACKET: return vk::Oem4;
        case SDL_SCANCODE_RIGHTBRACKET: return vk::Oem6;
        case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return vk::Oem5;
        case SDL_SCANCODE_SEMICOLON: return vk::Oem1;
        case SDL_SCANCODE_APOSTROPHE: return vk::Oem7;
        case SDL_SCANCODE_GRAVE: return vk::Oem3;
        case SDL_SCANCODE_COMMA: return vk::OemComma;
        case SDL_SCANCODE_PERIOD: return vk::OemPeriod;
        case SDL_SCANCODE_SLASH: return vk::Oem2;
        case SDL_SCANCODE_NONUSBACKSLASH: return vk::Oem102;
        case SDL_SCANCODE_CAPSLOCK: return vk::Capital;
        case SDL_SCANCODE_PRINTSCREEN: return vk::Snapshot;
        case SDL_SCANCODE_SCROLLLOCK: return vk::Scroll;
        case SDL_SCANCODE_PAUSE: return vk::Pause;
        case SDL_SCANCODE_INSERT: return vk::Insert;
        case SDL_SCANCODE_HOME: return vk::Home;
        case SDL_SCANCODE_PAGEUP: return vk::Prior;
        case SDL_SCANCODE_DELETE: return vk::Delete;
        case SDL_SCANCODE_END: return vk::End;
        case SDL_SCANCODE_PAGEDOWN: return vk::Next;
        case SDL_SCANCODE_RIGHT: return vk::Right;
        case SDL_SCANCODE_LEFT: return vk::Left;
        case SDL_SCANCODE_DOWN: return vk::Down;
        case SDL_SCANCODE_UP: return vk::Up;
        case SDL_SCANCODE_NUMLOCKCLEAR: return vk::NumLock;
        case SDL_SCANCODE_KP_DIVIDE: return vk::Divide;
        case SDL_SCANCODE_KP_MULTIPLY: return vk::Multiply;
        case SDL_SCANCODE_KP_MINUS: return vk::Subtract;
        case SDL_SCANCODE_KP_PLUS: return vk::Add;
        case SDL_SCANCODE_KP_COMMA: return vk::Separator;
        case SDL_SCANCODE_KP_0: return vk::Numpad0;
        case SDL_SCANCODE_KP_PERIOD: return vk::Decimal;
        case SDL_SCANCODE_APPLICATION: case SDL_SCANCODE_MENU: return vk::Apps;
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return vk::Control;
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return vk::Shift;
        // Alt maps to the Menu virtual key, following the Windows naming.
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return vk::Menu;
        case SDL_SCANCODE_LGUI: return vk::LWin;
        case SDL_SCANCODE_RGUI: return vk::RWin;
        // 0 marks a key with no virtual key; TranslateKeyDown drops it.
        default: return 0;
    }
}

}  // namespace

int VirtualKey(const SDL_Keysym& key) {
    // A letter follows the layout, as the key's own code does on Windows; a
    // key that types no Latin letter keeps the letter of its place.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return vk::KeyA + (key.sym - SDLK_a);
    // With NumLock off, keypad digits become navigation keys before ByPlace is reached, e.g. KP_8
    // gives vk::Up without NumLock and vk::Numpad8 with it.
    if (!(key.mod & KMOD_NUM)) {
        if (const int nav = KeypadWithoutNumLock(key.scancode)) return nav;
    }
    return ByPlace(key.scancode);
}

ShiftState ShiftFromModifiers(Uint16 mod) {
    // Either side of each modifier counts, since KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the
    // left and right keys.
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
}

std::optional<ev::KeyDown> TranslateKeyDown(const SDL_KeyboardEvent& e) {
    // Key-ups give nothing; auto-repeated presses are still SDL_KEYDOWN and pass through.
    if (e.type != SDL_KEYDOWN) return std::nullopt;
    const int code = VirtualKey(e.keysym);
    // An unmapped key yields no event rather than an event with code 0.
    if (code == 0) return std::nullopt;
    ShiftState shift = ShiftFromModifiers(e.keysym.mod);
    // A modifier's own key-down carries its state even where the window
    // system reports the modifiers as they were just before the press.
    if (code == vk::Shift) shift.shift = true;
    if (code == vk::Control) shift.ctrl = true;
    if (code == vk::Menu) shift.alt = true;
    return ev::KeyDown{code, shift};
}

}  // namespace kp
