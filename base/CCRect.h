/*
 * Integer rectangle and point arithmetic in half-open coordinates, so two rectangles that merely
 * touch share no point. Nothing here normalises reversed edges; they count as empty.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>

// Window client coordinates; right and bottom are exclusive.
struct CCRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool operator==(const CCRect&) const = default;
};

struct CCPoint {
    int32_t x = 0;
    int32_t y = 0;
    constexpr bool operator==(const CCPoint&) const = default;
};

inline void RectAssign(CCRect& destination, const CCRect& source) { destination = source; }

// (0, 0, 10, 10) contains (9, 9) but not (10, 9).
constexpr bool RectContainsPoint(const CCRect& rect, const CCPoint& point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
           point.y < rect.bottom;
}

// Widens destination to cover other. An empty rectangle still widens it by its corners.
inline void RectUnion(CCRect& destination, const CCRect& other) {
    // A default rectangle is no neutral start: (0, 0, 0, 0) widened by (10, 10, 20, 20) gives (0,
    // 0, 20, 20). Seed the destination with the first rectangle instead.
    destination.left = std::min(destination.left, other.left);
    destination.top = std::min(destination.top, other.top);
    destination.right = std::max(destination.right, other.right);
    destination.bottom = std::max(destination.bottom, other.bottom);
}

// The overlap of two rectangles, or (0, 0, 0, 0) when they share no point.
constexpr CCRect RectIntersect(const CCRect& a, const CCRect& b) {
    // Strict comparisons reject touching edges. A zero-size rectangle strictly inside the other
    // passes and comes back unchanged, so test the result with IsEmpty, not against zeros.
    if (b.bottom > a.top && b.top < a.bottom && b.right > a.left && b.left < a.right)
        return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return {0, 0, 0, 0};
}

inline std::ostream& operator<<(std::ostream& out, const CCRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
