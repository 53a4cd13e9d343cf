#include "model/RoundScaled.h"

#include "model/ValueConversions.h"

uint8_t RoundScaled(float value, uint8_t range) {
    // The product is formed in single precision, as the stored values are.
    const float product = static_cast<float>(range) * value;
    return static_cast<uint8_t>(RoundHalfTowardZero(product));
}

uint16_t RoundScaled16(float value, uint16_t range) {
    const float product = static_cast<float>(range) * value;
    return static_cast<uint16_t>(RoundHalfTowardZero(product));
}

float RatioToFloat(uint16_t a, uint16_t b) {
    return static_cast<float>(a) / static_cast<float>(NonZeroDivisor(b));
}
