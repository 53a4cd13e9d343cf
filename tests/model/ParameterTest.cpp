/*
 * Checks the parameter kinds one by one: how a number passes between the raw byte, the float
 * value, the integer and the displayed text. A test typically sets one of these forms and reads
 * the others back. The edge cases are numbers that are not finite, integers that do not fit,
 * divisors and scales of zero, and text buffers that are too short. Parsing a number returns a
 * value without storing it, while parsing a fixed string stores the text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_GENERIC_BYTEu.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/PARAMETER_SWITCH.h"
#include "model/ParameterIndex.h"

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();

// The buffer is filled with "x" so that a missing terminator would show as trailing letters.
// Reading it back relies on Format writing a terminator, so size must lie between 1 and 64.
std::string Formatted(PARAMETER& parameter, size_t size = 32) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    parameter.Format(text, size);
    return text;
}

// The manager is a member, so it exists before the parameters a test body creates and outlives
// them. Each test gets a fresh fixture, which is why index 20 can be used again and again.
class ParameterTest : public ::testing::Test {
protected:
    PARAMETER_MANAGER Manager{Param::Capacity};
};

// ---- PARAMETER_GENERIC_INT32s ----

TEST_F(ParameterTest, Int32sKeepsThePedalsIntegerAsTheValue) {
    PARAMETER_GENERIC_INT32s p(20, &Manager, 0.0f);
    // The range limits Parse but not SetValue: 50 lies outside -12..12 and is still kept.
    p.IntMin = -12;
    p.IntMax = 12;
    // The value keeps its fraction, while the integer and the text drop it toward zero: -3.7 reads
    // as -3, not -4.
    const struct {
        float Set;
        float Value;
        int32_t Int;
        const char* Text;
    } cases[] = {
        {50.0f, 50.0f, 50, "50"},     {-3.7f, -3.7f, -3, "-3"}, {3.7f, 3.7f, 3, "3"},
        {-12.0f, -12.0f, -12, "-12"}, {0.0f, 0.0f, 0, "0"},
    };
    for (const auto& c : cases) {
        p.SetValue(c.Set);
        EXPECT_FLOAT_EQ(p.GetValue(), c.Value) << c.Set;
        EXPECT_EQ(p.GetIntValue(), c.Int) << c.Set;
        EXPECT_EQ(Formatted(p), c.Text) << c.Set;
    }
}

TEST_F(ParameterTest, Int32sParseClampsToTheIntegerRange) {
    PARAMETER_GENERIC_INT32s p(20, &Manager, 0.0f);
    p.IntMin = -12;
    p.IntMax = 12;
    // Parse skips leading blanks, reads as far as the number goes and ignores the rest, so " -5x"
    // is -5. Text without a number counts as 0, and a number too long for an integer stops at the
    // range instead of wrapping.
    const struct {
        const char* Text;
        float Expected;
    } cases[] = {
        {"99", 12.0f},
        {"-99", -12.0f},
        {"abc", 0.0f},
        {"7", 7.0f},
        {" -5x", -5.0f},
        {"", 0.0f},
        {"99999999999999", 12.0f},
        {"-99999999999999", -12.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(p.Parse(c.Text), c.Expected) << c.Text;
}

TEST_F(ParameterTest, Int32sDisplayFormatScalesBothWays) {
    PARAMETER_GENERIC_INT32s hundredths(36, &Manager, 0.0f);
    hundredths.IntMin = 0;
    hundredths.IntMax = 2000;
    ASSERT_TRUE(hundredths.SetDisplayFormat(0.01f, "%.2f"));
    // Format multiplies by the scale and Parse divides by it: 1234 * 0.01 shows "12.34", and "0.5"
    // / 0.01 gives 50. The range applies after the division, so "25" becomes 2500 and stops at
    // 2000.
    hundredths.SetValue(1234.0f);
    EXPECT_EQ(Formatted(hundredths), "12.34");
    EXPECT_FLOAT_EQ(hundredths.Parse("0.5"), 50.0f);
    EXPECT_FLOAT_EQ(hundredths.Parse("25"), 2000.0f);
    EXPECT_FLOAT_EQ(hundredths.Parse("-1"), 0.0f);

    PARAMETER_GENERIC_INT32s tenths(24, &Manager, 0.0f);
    tenths.IntMin = -500;
    tenths.IntMax = 500;
    ASSERT_TRUE(tenths.SetDisplayFormat(0.1f, "%.1f"));
    tenths.SetValue(125.0f);
    EXPECT_EQ(Formatted(tenths), "12.5");
    EXPECT_FLOAT_EQ(tenths.Parse("12.5"), 125.0f);
    tenths.SetValue(-35.0f);
    EXPECT_EQ(Formatted(tenths), "-3.5");
    // The parsed value is not rounded to a whole step.
    EXPECT_FLOAT_EQ(tenths.Parse("1.25"), 12.5f);
}

TEST_F(ParameterTest, Int32sNeverTurnsOutsideNumbersIntoIntegers) {
    PARAMETER_GENERIC_INT32s p(20, &Manager, 0.0f);
    p.IntMin = -100;
    p.IntMax = 100;
    p.SetValue(42.0f);
    // A number that is not finite is ignored, and the earlier 42 stays as both value and integer.
    for (float bad : {std::nanf(""), Inf, -Inf}) {
        p.SetValue(bad);
        EXPECT_FLOAT_EQ(p.GetValue(), 42.0f);
        EXPECT_EQ(p.GetIntValue(), 42);
    }
    // A huge finite number is accepted, and the integer is clamped. The upper bound is 2147483520,
    // the largest float below 2^31, since floats are 128 apart there; the lower bound -2^31 is
    // itself a float.
    p.SetValue(1.0e30f);
    EXPECT_EQ(p.GetIntValue(), std::numeric_limits<int32_t>::max() - 127);
    p.SetValue(-1.0e30f);
    EXPECT_EQ(p.GetIntValue(), std::numeric_limits<int32_t>::min());

    // The value is put back to 42 because the failed parses below return the current value, and
    // without scaling it.
    p.SetValue(42.0f);
    ASSERT_TRUE(p.SetDisplayFormat(0.1f, "%.1f"));
    // Text that names no finite number gives the current value back; huge finite text clamps.
    for (const char* text : {"nan", "inf", "-inf", "1e400"})
        EXPECT_FLOAT_EQ(p.Parse(text), 42.0f) << text;
    // "1e40" is too large for a float but not for a double, so it still counts as finite and
    // clamps. "1e400" above overflows a double too and counts as infinity.
    EXPECT_FLOAT_EQ(p.Parse("1e40"), 100.0f);
    EXPECT_FLOAT_EQ(p.Parse("-1e300"), -100.0f);
    // A scale of 0 never divides.
    p.Scale = 0.0f;
    // The parsed number is used as it stands when there is nothing to divide by.
    EXPECT_FLOAT_EQ(p.Parse("7"), 7.0f);
}

TEST_F(ParameterTest, Int32sRefusesADisplayFormatThatIsNotOneRealConversion) {
    PARAMETER_GENERIC_INT32s p(20, &Manager, 0.0f);
    p.SetValue(5.0f);
    // A format must hold exactly one conversion for a double. In printf terms "%s" and "%n" would
    // take the number for a pointer, and "%Lf" expects a long double. Other text and "%%" may
    // stand beside the conversion, as the accepted formats below show.
    for (const char* bad : {"%s", "%d", "%.1f %f", "%n", "plain", "%", "%Lf", "%.1f%s"})
        EXPECT_FALSE(p.SetDisplayFormat(0.1f, bad)) << bad;
    // A refused format changes nothing, so the plain integer output stays in use.
    EXPECT_EQ(p.HasFormat, 0);
    EXPECT_EQ(Formatted(p), "5");
    EXPECT_TRUE(p.SetDisplayFormat(1.0f, "%+.1f dB"));
    EXPECT_EQ(Formatted(p), "+5.0 dB");
    EXPECT_TRUE(p.SetDisplayFormat(1.0f, "%.0f%%"));
    EXPECT_EQ(Formatted(p), "5%");
    // Width and precision stay within 0..32: a larger one would make every Format run for
    // seconds through gigabytes.
    for (const char* huge :
         {"%.888888888E", "%33f", "%.33f", "%-0100.1f", "%.99999999999999999999f"})
        EXPECT_FALSE(p.SetDisplayFormat(1.0f, huge)) << huge;
    // The format accepted last is still in force after the refusals.
    EXPECT_EQ(Formatted(p), "5%");
    EXPECT_TRUE(p.SetDisplayFormat(1.0f, "%032.32f"));
    // "5." and 32 decimals make 34 characters, more than the default size of 32 would hold.
    EXPECT_EQ(Formatted(p, 64), "5.00000000000000000000000000000000");
}

TEST_F(ParameterTest, Int32sSetIntValueReadsTheLowSixteenBitsAsSigned) {
    PARAMETER_GENERIC_INT32s p(20, &Manager, 0.0f);
    // The low 16 bits are taken as a signed number: 0xFFFF becomes -1, and 0x12345 loses its top
    // digit and becomes 0x2345.
    const struct {
        int32_t Set;
        int32_t Expected;
    } cases[] = {{-1, -1}, {0xFFFF, -1}, {300, 300}, {0x12345, 0x2345}, {-32768, -32768}};
    for (const auto& c : cases) {
        p.SetIntValue(c.Set);
        EXPECT_EQ(p.GetIntValue(), c.Expected) << c.Set;
        EXPECT_FLOAT_EQ(p.GetValue(), static_cast<float>(c.Expected)) << c.Set;
    }
}

TEST_F(ParameterTest, TextOutputIsBoundedByTheBuffer) {
    PARAMETER_GENERIC_INT32s p(20, &Manager, 0.0f);
    p.SetValue(-123456.0f);
    // The size includes the terminator: 4 leaves room for three characters, and 1 for none.
    EXPECT_EQ(Formatted(p, 4), "-12");
    EXPECT_EQ(Formatted(p, 1), "");
    ASSERT_TRUE(p.SetDisplayFormat(1.0f, "%.6f"));
    EXPECT_EQ(Formatted(p, 8), "-123456");

    PARAMETER_GENERIC_BYTEu b(6, &Manager, 0.0f, 0, 255, 1, 0);
    b.SetRawValue(200);
    EXPECT_EQ(Formatted(b, 3), "20");

    // With a size of 0 not even a terminator may be written.
    char untouched[2] = {'q', 'q'};
    p.Format(untouched, 0);
    EXPECT_EQ(untouched[0], 'q');
}

// ---- PARAMETER_GENERIC_BYTEu ----

TEST_F(ParameterTest, ByteuConvertsBetweenRawValueAndText) {
    PARAMETER_GENERIC_BYTEu p(6, &Manager, 0.0f, 0, 100, 1, 0);
    // The value is the raw byte over the divisor, 50 / 100 = 0.5, and the integer is the value
    // times the divisor, which gives 50 back.
    p.Divisor = 100;
    const struct {
        uint8_t Raw;
        float Value;
        int32_t Int;
        const char* Text;
    } cases[] = {
        {0, 0.0f, 0, "0"}, {50, 0.5f, 50, "50"}, {100, 1.0f, 100, "100"}, {1, 0.01f, 1, "1"}};
    for (const auto& c : cases) {
        p.SetRawValue(c.Raw);
        EXPECT_EQ(p.RawValue, c.Raw);
        EXPECT_FLOAT_EQ(p.GetValue(), c.Value) << int(c.Raw);
        EXPECT_EQ(p.GetIntValue(), c.Int) << int(c.Raw);
        EXPECT_EQ(Formatted(p), c.Text);
        EXPECT_FLOAT_EQ(p.Parse(c.Text), c.Value);
    }
    // The number is clamped to 0..100 before the division, so "250" yields 100 / 100 = 1.0.
    EXPECT_FLOAT_EQ(p.Parse("250"), 1.0f);
    EXPECT_FLOAT_EQ(p.Parse("-3"), 0.0f);
    EXPECT_FLOAT_EQ(p.Parse("junk"), 0.0f);
}

TEST_F(ParameterTest, ByteuSetValueScalesByTheDivisorAndLeavesTheRawByte) {
    PARAMETER_GENERIC_BYTEu p(8, &Manager, 0.0f, 0, 0, 1, 0);
    p.Divisor = 200;
    p.SetValue(37.0f);
    EXPECT_FLOAT_EQ(p.GetValue(), 37.0f);
    // 37 * 200 = 7400 = 28 * 256 + 232, so 232 remains.
    EXPECT_EQ(p.GetIntValue(), 232); // 7400 keeps its low byte
    // SetValue does not touch the raw byte of this kind, unlike PARAMETER_SWITCH, which encodes it
    // anew.
    EXPECT_EQ(p.RawValue, 0);
    p.SetValue(0.5f);
    EXPECT_EQ(p.GetIntValue(), 100);
    p.SetValue(Inf);
    EXPECT_FLOAT_EQ(p.GetValue(), 0.5f);
    EXPECT_EQ(p.GetIntValue(), 100);
}

TEST_F(ParameterTest, ByteuWithAZeroDivisorNeverDivides) {
    // A pedal range of exactly 0 or 256 leaves a divisor of 0.
    PARAMETER_GENERIC_BYTEu p(6, &Manager, 0.0f, 0, 255, 1, 0);
    p.Divisor = 0;
    // Without a divisor the raw byte itself becomes the value, and Parse likewise returns the
    // number unscaled.
    p.SetRawValue(7);
    EXPECT_FLOAT_EQ(p.GetValue(), 7.0f);
    EXPECT_TRUE(std::isfinite(p.Parse("9")));
    EXPECT_FLOAT_EQ(p.Parse("9"), 9.0f);
}

// ---- PARAMETER_SWITCH ----

TEST_F(ParameterTest, SwitchTakesItsBitsFromTheRawByte) {
    PARAMETER_SWITCH p(2, &Manager, 0.0f, 0, 3, 1, 0);
    // Mask 0x30 and shift 4 pick two bits, a number from 0 to 3, which is divided by the maximum
    // of 3. For 0x2F the mask leaves 0x20, the shift gives 2, and the value is 2/3. RawValue then
    // holds just the masked bits, so 0xFF is kept as 0x30.
    p.RawMask = 0x30;
    p.RawShift = 4;
    const struct {
        uint8_t Raw;
        float Value;
        uint8_t ReEncoded;
    } cases[] = {
        {0x00, 0.0f, 0x00}, {0x10, 1.0f / 3, 0x10}, {0x2F, 2.0f / 3, 0x20}, {0xFF, 1.0f, 0x30}};
    for (const auto& c : cases) {
        p.SetRawValue(c.Raw);
        EXPECT_FLOAT_EQ(p.GetValue(), c.Value) << int(c.Raw);
        EXPECT_EQ(p.RawValue, c.ReEncoded) << int(c.Raw);
    }
}

TEST_F(ParameterTest, SwitchWholeByteRoundTrips) {
    PARAMETER_SWITCH p(2, &Manager, 0.0f, 0, 127, 1, 0);
    // The raw byte is computed back from the float and rounded toward zero, so a quotient slightly
    // too small would lose one step. The samples cover both ends and the middle.
    for (uint8_t raw : {0, 1, 63, 64, 126, 127}) {
        p.SetRawValue(raw);
        EXPECT_FLOAT_EQ(p.GetValue(), raw / 127.0f);
        EXPECT_EQ(p.RawValue, raw);
    }
    p.SetValue(0.5f); // 63.5 rounds toward zero
    EXPECT_EQ(p.RawValue, 63);
}

TEST_F(ParameterTest, SwitchWithZeroMaximumOrWideShiftStaysFinite) {
    PARAMETER_SWITCH p(2, &Manager, 0.0f, 0, 0, 1, 0);
    // A maximum of 0 cannot divide, so the number from the raw byte is the value.
    p.SetRawValue(5);
    EXPECT_FLOAT_EQ(p.GetValue(), 5.0f);
    p.IntMax = 1;
    // Shifting a 32-bit integer by 40 is undefined in C++; this kind must give 0 in both
    // directions instead.
    p.RawShift = 40;
    p.SetRawValue(0xFF);
    EXPECT_FLOAT_EQ(p.GetValue(), 0.0f);
    EXPECT_EQ(p.RawValue, 0);
}

// ---- PARAMETER_FIXEDSTRING ----

TEST_F(ParameterTest, FixedStringIsAlwaysIndexNine) {
    PARAMETER_FIXEDSTRING p(&Manager);
    EXPECT_EQ(p.Index, 9);
    EXPECT_EQ(p.Kind, 3);
    EXPECT_EQ(Manager.GetParameter(9), &p);
    EXPECT_EQ(Formatted(p), "");
}

TEST_F(ParameterTest, FixedStringShowsAllSixteenBytes) {
    PARAMETER_FIXEDSTRING p(&Manager);
    p.SetData("ABCDEFGHIJKLMNOPQRST"); // only the first 16 bytes are taken
    // A name of 16 characters leaves no room for a terminator among its own bytes, so Format has
    // to add one in the caller's buffer.
    EXPECT_EQ(Formatted(p), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Formatted(p, 5), "ABCD");
    EXPECT_EQ(std::memcmp(p.GetData(), "ABCDEFGHIJKLMNOP", 16), 0);
}

TEST_F(ParameterTest, FixedStringParseOfAShorterNameLeavesNothingOfTheOldOne) {
    PARAMETER_FIXEDSTRING p(&Manager);
    p.Parse("Brisko Pedal 1");
    const char shortName[] = "Bob"; // a buffer shorter than 16 bytes is read only to its end
    // The text is stored and the returned 0 carries no meaning, so a caller must not take it for a
    // new value as with the numeric kinds.
    EXPECT_FLOAT_EQ(p.Parse(shortName), 0.0f);
    // The bytes after "Bob" are zero by initialization. Comparing all 16 proves that the rest of
    // the longer name was cleared, which the formatted text alone would not show.
    const char expected[16] = {'B', 'o', 'b'};
    EXPECT_EQ(std::memcmp(p.GetData(), expected, 16), 0);
    EXPECT_EQ(Formatted(p), "Bob");

    p.Parse("0123456789abcdefXYZ");
    EXPECT_EQ(Formatted(p), "0123456789abcdef");
}

// ---- PARAMETER base ----

TEST_F(ParameterTest, BaseParameterAnswersNeutrally) {
    // The base class stores a float and its default, while integer, text, data and parsing stay
    // neutral until a derived kind supplies them.
    PARAMETER p(40, &Manager, 0.25f, 0, 10, 1, 0);
    EXPECT_FLOAT_EQ(p.GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(p.GetDefaultValue(), 0.25f);
    EXPECT_EQ(p.GetIntValue(), 0);
    EXPECT_EQ(Formatted(p), "");
    EXPECT_FLOAT_EQ(p.Parse("5"), 0.0f);
    // An existing parameter has an empty name here, whereas the manager returns null for an index
    // without a parameter.
    EXPECT_STREQ(p.GetName(), "");
    EXPECT_EQ(p.GetData(), nullptr);
    // The base class already refuses NaN and keeps the earlier value.
    p.SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(p.GetValue(), 0.25f);
}

} // namespace
