#pragma once

#include <cstdint>

// Scales value by range and rounds to the nearest integer, exact halves toward zero; the result
// keeps its low 8 (or 16) bits. Values whose product is not finite or does not fit an integer
// saturate before the conversion, so any float gives a defined result (NaN gives 0).
uint8_t RoundScaled(float value, uint8_t range);
uint16_t RoundScaled16(float value, uint16_t range);

// a / b; a zero denominator counts as 1.
float RatioToFloat(uint16_t a, uint16_t b);
