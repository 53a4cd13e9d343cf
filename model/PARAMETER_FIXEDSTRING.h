#pragma once

#include <array>

#include "model/PARAMETER.h"

// A text of Length bytes, not necessarily terminated (all 16 bytes may be characters). It is
// always the parameter Param::DeviceName, the pedal's name.
class PARAMETER_FIXEDSTRING : public PARAMETER {
public:
    const uint16_t Length = 16;

    explicit PARAMETER_FIXEDSTRING(PARAMETER_MANAGER* manager);

    // Copies Length bytes from data.
    void SetData(const void* data) override;
    // Writes the Length bytes and a terminator, cut to size.
    void Format(char* text, size_t size) override;
    // Takes the text up to its terminator, at most Length bytes, and zero-fills the rest so that
    // nothing of an earlier, longer text stays behind. Returns 0.
    float Parse(const char* text) override;

private:
    std::array<char, 16> Buffer{};
};
