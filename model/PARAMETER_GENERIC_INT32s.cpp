#include "model/PARAMETER_GENERIC_INT32s.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/ValueConversions.h"

namespace {

// Widths and precisions beyond this make one value cost seconds and gigabytes to format.
constexpr int MaxFieldDigits = 32;

// Reads the digits at p; false when their number exceeds MaxFieldDigits.
bool SkipFieldNumber(const char*& p) {
    int number = 0;
    while (*p >= '0' && *p <= '9') {
        number = number * 10 + (*p - '0');
        if (number > MaxFieldDigits)
            return false;
        ++p;
    }
    return true;
}

// True when format holds exactly one conversion, and that one is of a double
// (flags, a width and a precision of 0..32 allowed; "%%" is literal text).
bool IsSingleRealFormat(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        if (!SkipFieldNumber(p))
            return false;
        if (*p == '.') {
            ++p;
            if (!SkipFieldNumber(p))
                return false;
        }
        if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// The largest floats on either side that still convert to a 32-bit integer.
constexpr float Int32FloatMin = -2147483648.0f;
constexpr float Int32FloatMax = 2147483520.0f;

} // namespace

PARAMETER_GENERIC_INT32s::PARAMETER_GENERIC_INT32s(int32_t index, PARAMETER_MANAGER* manager,
                                                   float defaultValue)
    : PARAMETER(index, manager, defaultValue, 0, 0, 1, 0) {}

void PARAMETER_GENERIC_INT32s::SetValue(float value) {
    if (!std::isfinite(value))
        return;
    if (value < Int32FloatMin)
        value = Int32FloatMin;
    else if (value > Int32FloatMax)
        value = Int32FloatMax;
    Value = value;
    IntValue = static_cast<int32_t>(value);
}

void PARAMETER_GENERIC_INT32s::Format(char* text, size_t size) {
    if (text == nullptr || size == 0)
        return;
    const int32_t i = GetIntValue();
    if (HasFormat)
        std::snprintf(text, size, DisplayFormat.c_str(),
                      static_cast<double>(Scale) * static_cast<double>(i));
    else
        std::snprintf(text, size, "%i", i);
}

float PARAMETER_GENERIC_INT32s::Parse(const char* text) {
    if (!HasFormat)
        return static_cast<float>(ClampToRange(ParseDecimalInteger(text), IntMin, IntMax));
    const std::optional<double> typed = ParseDecimalReal(text);
    if (!typed)
        return Value;
    const double scale = Scale != 0.0f ? static_cast<double>(Scale) : 1.0;
    double x = *typed / scale;
    if (!std::isfinite(x))
        return Value;
    if (x < static_cast<double>(IntMin))
        x = static_cast<double>(IntMin);
    else if (x > static_cast<double>(IntMax))
        x = static_cast<double>(IntMax);
    return static_cast<float>(x);
}

void PARAMETER_GENERIC_INT32s::SetIntValue(int32_t value) {
    IntValue = static_cast<int16_t>(value & 0xFFFF);
    SetValue(static_cast<float>(IntValue));
}

bool PARAMETER_GENERIC_INT32s::SetDisplayFormat(float scale, const char* format) {
    if (format == nullptr || !IsSingleRealFormat(format) || !std::isfinite(scale))
        return false;
    DisplayFormat = format;
    Scale = scale;
    HasFormat = 1;
    return true;
}
