#include "platform/sdl/KeyMap.h"

#include "platform/Event.h"

#include <SDL_keycode.h>

namespace platform::sdl {

uint32_t VirtualKeyFromSdl(int32_t sdlKeycode) {
    SDL_Keycode k = sdlKeycode;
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

} // namespace platform::sdl
