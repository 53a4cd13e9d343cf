#pragma once

#include <string>

#include "model/PARAMETER.h"

// A signed integer kept as the value itself (a pedal value of 50 is stored as 50.0), shown either
// as the integer or, with a display format, as the integer times Scale ("%.1f" with 0.1 shows a
// stored 125 as 12.5).
class PARAMETER_GENERIC_INT32s : public PARAMETER {
public:
    uint8_t HasFormat = 0;
    float Scale = 1.0f;
    std::string DisplayFormat;

    PARAMETER_GENERIC_INT32s(int32_t index, PARAMETER_MANAGER* manager, float defaultValue);

    // Values beyond the 32-bit range are clamped to it; a value that is not finite is refused.
    void SetValue(float value) override;
    void Format(char* text, size_t size) override;
    // Typed text is clamped to [IntMin, IntMax]; a text that names no finite number gives the
    // current value back.
    float Parse(const char* text) override;
    // Takes the low 16 bits as the pedal's signed 16-bit number.
    virtual void SetIntValue(int32_t value);

    // The format must hold exactly one floating-point conversion (such as "%.2f"), since it is
    // handed the scaled value as a double; any other format is refused and false returned, and
    // the parameter keeps what it had.
    bool SetDisplayFormat(float scale, const char* format);
};
