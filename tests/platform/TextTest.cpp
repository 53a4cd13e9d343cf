#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Typed text comes from the desktop as UTF-8 and reaches the program one code point at a time.
TEST(TypedText, DecodesEveryLengthAndReplacesWhatIsMalformed) {
    struct Case {
        std::string Text;
        std::vector<uint32_t> Codes;
    };
    const Case cases[] = {
        {"a5", {'a', '5'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC3", {0xFFFD}},
        {"\xC3(", {0xFFFD, '('}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},
        {"\xFF"
         "b",
         {0xFFFD, 'b'}},
        {"\x80", {0xFFFD}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::DecodeUtf8(c.Text), c.Codes) << c.Text;
}
