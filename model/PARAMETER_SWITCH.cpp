#include "model/PARAMETER_SWITCH.h"

#include "model/RoundScaled.h"
#include "model/ValueConversions.h"

void PARAMETER_SWITCH::SetRawValue(uint8_t raw) {
    RawValue = raw;
    const unsigned bits = RawShift < 8 ? static_cast<unsigned>(raw & RawMask) >> RawShift : 0u;
    // A pedal that reports a maximum of 0 must not make the value infinite.
    SetValue(static_cast<float>(bits) / static_cast<float>(NonZeroDivisor(IntMax)));
}

void PARAMETER_SWITCH::UpdateRawValue() {
    const unsigned scaled = RoundScaled(Value, static_cast<uint8_t>(IntMax & 0xFF));
    RawValue = RawShift < 8 ? static_cast<uint8_t>((scaled << RawShift) & 0xFF) : 0;
}
