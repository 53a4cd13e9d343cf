#pragma once

// The fault tables (a fault at each report of an operation in turn) strike at every report they
// list in the normal build. Under the sanitizers, whose builds run the same code some ten times
// slower, scripts/test sets BRISKO_FAULT_TABLE_STRIDE=n and each row of a table strikes at every
// n-th of its reports only, each row from another place, so that the rows together still meet
// every kind of report; the normal build has struck at them all.

#include <cstddef>
#include <cstdlib>

namespace faulttable {

inline std::size_t Stride() {
    static const std::size_t stride = [] {
        const char* text = std::getenv("BRISKO_FAULT_TABLE_STRIDE");
        const long n = text ? std::strtol(text, nullptr, 10) : 1;
        return n > 1 ? static_cast<std::size_t>(n) : std::size_t{1};
    }();
    return stride;
}

// Whether a table's row strikes at the i-th report it lists.
inline bool Strikes(std::size_t row, std::size_t i) { return (row + i) % Stride() == 0; }

} // namespace faulttable
