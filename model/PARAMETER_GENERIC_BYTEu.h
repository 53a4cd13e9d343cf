#pragma once

#include "model/PARAMETER.h"

// An unsigned byte over Divisor: the value is raw / Divisor and the integer view the value
// scaled back by Divisor. A Divisor of 0 counts as 1.
class PARAMETER_GENERIC_BYTEu : public PARAMETER {
public:
    using PARAMETER::PARAMETER;

    void SetValue(float value) override;
    void SetRawValue(uint8_t raw) override;
    void Format(char* text, size_t size) override;
    float Parse(const char* text) override;
};
