/*
 * Keeps a fixed-length text in a parameter: SetData and Parse fill the buffer, Format copies it
 * out, and Value plays no part.
 */
#include "model/PARAMETER_FIXEDSTRING.h"

#include <algorithm>
#include <cstring>

PARAMETER_FIXEDSTRING::PARAMETER_FIXEDSTRING(PARAMETER_MANAGER* manager)
    : PARAMETER(9, manager, 0.0f, 0, 0, 1, 3) {
    Data = Buffer.data();
}

void PARAMETER_FIXEDSTRING::SetData(const void* data) {
    if (data)
        std::memcpy(Buffer.data(), data, Length);
}

void PARAMETER_FIXEDSTRING::Format(char* text, size_t size) {
    if (text == nullptr || size == 0)
        return;
    // One byte is held back for the terminator: a size of 8 gives 7 characters, a size of 32 all
    // 16.
    const size_t count = std::min<size_t>(Length, size - 1);
    std::memcpy(text, Buffer.data(), count);
    text[count] = '\0';
}

float PARAMETER_FIXEDSTRING::Parse(const char* text) {
    if (text == nullptr)
        return 0.0f;
    Buffer.fill('\0');
    for (size_t i = 0; i < Length && text[i] != '\0'; ++i)
        Buffer[i] = text[i];
    return 0.0f;
}
