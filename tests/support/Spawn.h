#pragma once

// posix_spawn takes its arguments and its environment as null-terminated arrays of C strings.

#include <string>
#include <vector>

namespace test_support {

// Pointers into the strings, which must outlive them, followed by the terminating null.
inline std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace test_support
