#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/CCRect.h"

// A knob's angle of a point in radians: 0 pointing left, pi/2 up, pi right, and below the centre
// running on from -pi/2 (reached from the left) to 3pi/2 (from the right). False at the centre,
// which has no direction. Each knob reckons in its own precision (float or double).
template <typename Real>
bool KnobRadiansFromPoint(const CCRect& frame, int32_t x, int32_t y, Real* angle) {
    const int32_t cx = frame.Width() / 2;
    const int32_t cy = frame.Height() / 2;
    const Real dx = static_cast<Real>(cx - (x - frame.left));
    const Real dy = static_cast<Real>(cy - (y - frame.top));
    const Real r = std::sqrt(dx * dx + dy * dy);
    if (!(r > Real(0)))
        return false;
    Real a = std::acos(std::clamp(dx / r, Real(-1), Real(1)));
    if (dy <= Real(0)) {
        a = -a;
        if (dx <= Real(0))
            a += static_cast<Real>(6.283185307);
    }
    *angle = a;
    return true;
}
