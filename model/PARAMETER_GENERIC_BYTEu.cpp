/*
 * Converts between a byte, its fraction of Divisor and decimal text; Parse only returns the
 * fraction and leaves storing it to the caller.
 */
#include "model/PARAMETER_GENERIC_BYTEu.h"

#include <cmath>
#include <cstdio>

#include "model/RoundScaled.h"
#include "model/ValueConversions.h"

void PARAMETER_GENERIC_BYTEu::SetValue(float value) {
    if (!std::isfinite(value))
        return;
    Value = value;
    IntValue = RoundScaled(value, Divisor);
}

void PARAMETER_GENERIC_BYTEu::SetRawValue(uint8_t raw) {
    RawValue = raw;
    IntValue = raw;
    SetValue(static_cast<float>(raw) / static_cast<float>(NonZeroDivisor(Divisor)));
}

void PARAMETER_GENERIC_BYTEu::Format(char* text, size_t size) {
    if (text == nullptr || size == 0)
        return;
    std::snprintf(text, size, "%d", GetIntValue());
}

float PARAMETER_GENERIC_BYTEu::Parse(const char* text) {
    // Clamping precedes the division: with a range of 0 to 127 and Divisor 128, a typed 200 gives
    // 127 / 128 = 0.9921875.
    const int32_t n = ClampToRange(ParseDecimalInteger(text), IntMin, IntMax);
    return static_cast<float>(n) / static_cast<float>(NonZeroDivisor(Divisor));
}
