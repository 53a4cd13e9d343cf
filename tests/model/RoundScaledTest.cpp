/*
 * Fixes the edge cases of scaling a float by an integer range into 8 or 16 bits, of dividing with
 * a zero denominator, and of reading numbers from text. The cases concentrate on halves,
 * wrap-around, overflow and input that is not a number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/RoundScaled.h"
#include "model/ValueConversions.h"

namespace {

// Expected holds the low eight bits of the rounded product. For 37 x 200 that is 7400 = 28 x 256 +
// 232, so 232, and -1 appears as 255.
struct RoundCase {
    float Value;
    uint8_t Range;
    uint8_t Expected;
};

// A product ending in exactly one half goes toward zero: 2.5 gives 2, -1.5 gives -1, and 0.5 x 127
// = 63.5 gives 63, while 0.504 x 127 = 64.008 gives 64.
TEST(RoundScaled, RoundsToNearestWithHalvesTowardZero) {
    const RoundCase cases[] = {
        {0.5f, 1, 0},     {0.51f, 1, 1}, {-0.5f, 1, 0},   {-0.51f, 1, 255},
        {1.0f, 127, 127}, {1.5f, 1, 1},  {2.5f, 1, 2},    {2.51f, 1, 3},
        {-1.5f, 1, 255},  {0.25f, 2, 0}, {0.75f, 2, 1},   {37.0f, 200, 232},
        {1.0f, 255, 255}, {0.0f, 0, 0},  {0.5f, 127, 63}, {0.504f, 127, 64},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(RoundScaled(c.Value, c.Range), c.Expected) << c.Value << " x " << int(c.Range);
}

TEST(RoundScaled, SixteenBitRangeKeepsLowSixteenBits) {
    EXPECT_EQ(RoundScaled16(0.5f, 1), 0);
    EXPECT_EQ(RoundScaled16(1.0f, 65535), 65535);
    // 80000 - 65536 leaves 14464.
    EXPECT_EQ(RoundScaled16(2.0f, 40000), 80000 & 0xFFFF);
    EXPECT_EQ(RoundScaled16(-0.51f, 1), 0xFFFF);
}

TEST(RoundScaled, ValuesOutsideEveryIntegerRangeGiveADefinedResult) {
    // Under the sanitizers these would trap if they reached a plain float-to-integer cast.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(RoundScaled(std::nanf(""), 200), 0);
    EXPECT_EQ(RoundScaled16(std::nanf(""), 200), 0);
    // Infinite products saturate at a multiple of 2^16, whose low bits are all zero.
    EXPECT_EQ(RoundScaled(inf, 255), 0);
    EXPECT_EQ(RoundScaled(-inf, 255), 0);
    // The factor is finite, but the product is far outside the integer ranges, so it ends like
    // infinity.
    EXPECT_EQ(RoundScaled(3.0e38f, 255), 0);
    EXPECT_EQ(RoundScaled16(-3.0e38f, 65535), 0);
}

TEST(RatioToFloat, DividesAndTreatsAZeroDenominatorAsOne) {
    EXPECT_FLOAT_EQ(RatioToFloat(1, 4), 0.25f);
    EXPECT_FLOAT_EQ(RatioToFloat(7, 0), 7.0f);
}

// Text without leading digits, empty text and a null pointer all read as 0, so a caller cannot
// tell them from a real zero.
TEST(ValueConversions, ReadsIntegersLikeAtoiButSaturates) {
    EXPECT_EQ(ParseDecimalInteger("  42abc"), 42);
    EXPECT_EQ(ParseDecimalInteger("-7"), -7);
    EXPECT_EQ(ParseDecimalInteger("+3"), 3);
    EXPECT_EQ(ParseDecimalInteger("abc"), 0);
    EXPECT_EQ(ParseDecimalInteger(""), 0);
    EXPECT_EQ(ParseDecimalInteger(nullptr), 0);
    EXPECT_EQ(ParseDecimalInteger("99999999999999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ParseDecimalInteger("-99999999999"), std::numeric_limits<int32_t>::min());
}

// Text that is no number reads as 0.0, but NaN, infinity and a value too large for a double, such
// as 1e400, give no value at all.
TEST(ValueConversions, RefusesRealTextThatIsNotFinite) {
    EXPECT_EQ(ParseDecimalReal("0.5"), 0.5);
    EXPECT_EQ(ParseDecimalReal("x"), 0.0);
    EXPECT_FALSE(ParseDecimalReal("nan").has_value());
    EXPECT_FALSE(ParseDecimalReal("-inf").has_value());
    EXPECT_FALSE(ParseDecimalReal("1e400").has_value());
}

} // namespace
