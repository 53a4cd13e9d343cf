#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Code points of UTF-8 text; a malformed sequence gives U+FFFD and decoding goes on.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

} // namespace platform
