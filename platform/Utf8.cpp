/*
 * Turns UTF-8 bytes into code points in one forward pass, stepping a single byte past a bad start
 * so that later text is still found.
 */
#include "platform/Utf8.h"

namespace platform {

std::vector<uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> codes;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        // A stray continuation byte gives length 0; a sequence cut off by the end is caught before
        // its missing bytes are read.
        if (length == 0 || i + length > text.size()) {
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits: E2 82 AC starts with 2, then becomes 0x82 and
        // 0x20AC.
        uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
        bool good = true;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                good = false;
                break;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!good) {
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        codes.push_back(code);
        i += length;
    }
    return codes;
}

} // namespace platform
