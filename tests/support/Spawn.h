#pragma once

// posix_spawn takes its arguments and its environment as null-terminated arrays of C strings.

#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// This process's environment with the given "NAME=value" entries in place of any inherited
// ones of the same names, and without the variables named in drop.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                                const std::vector<std::string>& drop = {}) {
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& s : set)
            replaced = replaced || named(entry, s.substr(0, s.find('=')));
        for (const std::string& name : drop)
            replaced = replaced || named(entry, name);
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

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
