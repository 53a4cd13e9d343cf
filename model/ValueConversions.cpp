/*
 * Turns doubles and typed text into bounded integers or finite reals. Rounding ends in the
 * saturating truncation and integer parsing in the range clamp, so neither narrows an out-of-range
 * value.
 */
#include "model/ValueConversions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// Beyond 2^62 nothing of this program's numbers lies; the bound keeps the conversion defined.
constexpr double SaturationBound = 4611686018427387904.0; // 2^62
} // namespace

int64_t SaturatingTruncate(double value) {
    // NaN fails every comparison below, so without this test it would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= SaturationBound)
        return static_cast<int64_t>(SaturationBound);
    if (value <= -SaturationBound)
        return -static_cast<int64_t>(SaturationBound);
    return static_cast<int64_t>(value);
}

int64_t RoundHalfTowardZero(double value) {
    if (std::isnan(value))
        return 0;
    double whole = 0.0;
    // Both parts carry the sign of value: 2.5 splits into 2 and 0.5 and stays 2, while -2.75
    // becomes -3. An infinity has fraction 0 and saturates below.
    const double fraction = std::modf(value, &whole);
    if (fraction > 0.5)
        whole += 1.0;
    else if (fraction < -0.5)
        whole -= 1.0;
    return SaturatingTruncate(whole);
}

int32_t ParseDecimalInteger(const char* text) {
    if (text == nullptr)
        return 0;
    // strtoll saturates on overflow where atoi is undefined.
    const long long n = std::strtoll(text, nullptr, 10);
    return ClampToRange(n, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
}

std::optional<double> ParseDecimalReal(const char* text) {
    if (text == nullptr)
        return 0.0;
    const double x = std::strtod(text, nullptr);
    // strtod returns an infinity on overflow, so this catches "1e999" too.
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

int32_t ClampToRange(int64_t n, int32_t low, int32_t high) {
    if (n < low)
        return low;
    if (n > high)
        return high;
    return static_cast<int32_t>(n);
}
