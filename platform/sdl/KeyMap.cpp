/*
 * Turns keyboard input as SDL gives it into what the program's own events carry. SdlBackend passes
 * a key's code through VirtualKeyFromSdl for its key events, and typed text through DecodeUtf8 for
 * one character event per code point.
 */
#include "platform/sdl/KeyMap.h"

#include "platform/Event.h"

#include <SDL_keycode.h>

namespace platform::sdl {

// Unbroken runs of SDL codes are shifted by their offset and the rest go through the switch; the
// backend drops a key that gives 0.
uint32_t VirtualKeyFromSdl(int32_t sdlKeycode) {
    SDL_Keycode k = sdlKeycode;
    // SDL's letter codes are the lower-case characters, the virtual keys the upper-case ones:
    // SDLK_c is 2 past SDLK_a and gives 'C'.
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<uint32_t>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<uint32_t>('0' + (k - SDLK_0));
    // The keypad digits come as the digit characters.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<uint32_t>('1' + (k - SDLK_KP_1));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return vk::F1 + static_cast<uint32_t>(k - SDLK_F1);
    switch (k) {
    // SDL numbers keypad 0 after keypad 9, so the range from 1 to 9 above cannot take it.
    case SDLK_KP_0:
        return '0';
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return vk::Return;
    case SDLK_ESCAPE:
        return vk::Escape;
    case SDLK_BACKSPACE:
        return vk::Back;
    case SDLK_TAB:
        return vk::Tab;
    case SDLK_SPACE:
        return vk::Space;
    case SDLK_DELETE:
        return vk::Delete;
    case SDLK_INSERT:
        return vk::Insert;
    case SDLK_HOME:
        return vk::Home;
    case SDLK_END:
        return vk::End;
    case SDLK_PAGEUP:
        return vk::Prior;
    case SDLK_PAGEDOWN:
        return vk::Next;
    case SDLK_LEFT:
        return vk::Left;
    case SDLK_UP:
        return vk::Up;
    case SDLK_RIGHT:
        return vk::Right;
    case SDLK_DOWN:
        return vk::Down;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return vk::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return vk::Control;
    case SDLK_LALT:
    case SDLK_RALT:
        return vk::Menu;
    case SDLK_KP_PERIOD:
        return vk::Decimal;
    case SDLK_KP_PLUS:
        return vk::Add;
    case SDLK_KP_MINUS:
        return vk::Subtract;
    case SDLK_KP_MULTIPLY:
        return vk::Multiply;
    case SDLK_KP_DIVIDE:
        return vk::Divide;
    case SDLK_SEMICOLON:
        return 0xBA;
    case SDLK_EQUALS:
        return 0xBB;
    case SDLK_COMMA:
        return 0xBC;
    case SDLK_MINUS:
        return 0xBD;
    case SDLK_PERIOD:
        return 0xBE;
    case SDLK_SLASH:
        return 0xBF;
    case SDLK_BACKQUOTE:
        return 0xC0;
    case SDLK_LEFTBRACKET:
        return 0xDB;
    case SDLK_BACKSLASH:
        return 0xDC;
    case SDLK_RIGHTBRACKET:
        return 0xDD;
    case SDLK_QUOTE:
        return 0xDE;
    default:
        return 0;
    }
}

std::vector<uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> codes;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence,
        // such as a stray continuation byte.
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + length > text.size()) {
            codes.push_back(0xFFFD);
            // Only one byte is skipped, so what follows is tried afresh: E2 82 at the end of the
            // text gives U+FFFD twice.
            ++i;
            continue;
        }
        // The mask drops the length bits, 0x1F for two bytes: C3 A9 leaves 3, and (3 << 6) | 0x29
        // is U+00E9.
        uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
        bool good = true;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                good = false;
                break;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!good) {
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        codes.push_back(code);
        i += length;
    }
    return codes;
}

} // namespace platform::sdl
