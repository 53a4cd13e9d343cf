#pragma once

#include <cstdint>
#include <optional>

// Conversions that every path from outside numbers (typed text, pedal ranges) goes through, so
// that no float outside the integer range ever reaches a float-to-integer conversion.

// Truncates toward zero; NaN gives 0 and values beyond the range give its nearest end.
int64_t SaturatingTruncate(double value);

// Rounds to the nearest integer with exact halves toward zero, saturating like SaturatingTruncate.
int64_t RoundHalfTowardZero(double value);

// The leading decimal integer of a text the way atoi reads it (leading blanks, optional sign,
// digits up to the first other character; no digits gives 0), saturated to the 32-bit range.
int32_t ParseDecimalInteger(const char* text);

// The leading decimal number of a text the way atof reads it; no number gives 0. Empty when the
// text names a value that is not finite ("nan", "inf", or beyond the double range).
std::optional<double> ParseDecimalReal(const char* text);

// n clamped to [low, high]: below low gives low, else above high gives high.
int32_t ClampToRange(int64_t n, int32_t low, int32_t high);

// A divisor that is safe to divide by: 0 counts as 1.
constexpr int64_t NonZeroDivisor(int64_t divisor) {
    return divisor == 0 ? 1 : divisor;
}
