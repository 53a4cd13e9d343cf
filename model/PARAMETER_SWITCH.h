#pragma once

#include "model/PARAMETER.h"

// A value packed into the bits RawMask of a raw byte, RawShift up; the value is those bits
// divided by IntMax.
class PARAMETER_SWITCH : public PARAMETER {
public:
    using PARAMETER::PARAMETER;

    void SetRawValue(uint8_t raw) override;
    void UpdateRawValue() override;
};
