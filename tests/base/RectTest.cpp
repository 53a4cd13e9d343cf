/*
 * Fixes the edge rules of the rectangle helpers, above all for empty rectangles.
 */
#include <gtest/gtest.h>

#include "base/CCRect.h"

TEST(Rect, RightAndBottomEdgesAreOutside) {
    const CCRect r{10, 10, 20, 20};
    struct Case {
        CCPoint p;
        bool inside;
    } cases[] = {{{10, 10}, true}, {{19, 19}, true}, {{20, 15}, false},
                 {{15, 20}, false}, {{9, 15}, false}, {{15, 9}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(RectContainsPoint(r, c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(RectContainsPoint(CCRect{5, 5, 5, 9}, {5, 6}));
}

TEST(Rect, UnionWidensEvenByAnEmptyRectangle) {
    CCRect d{10, 10, 20, 20};
    RectUnion(d, CCRect{30, 5, 30, 5}); // empty, but its corner still counts
    EXPECT_EQ(d, (CCRect{10, 5, 30, 20}));
    // A zero rectangle is no neutral start for a union: its corner at 0,0 stays in the result,
    // giving 0,0,8,8 instead of 4,4,8,8.
    CCRect e{0, 0, 0, 0};
    RectUnion(e, CCRect{4, 4, 8, 8});
    EXPECT_EQ(e, (CCRect{0, 0, 8, 8}));
}

TEST(Rect, IntersectGivesZeroRectangleWhenTheyDoNotOverlap) {
    // An empty result alone does not mean no overlap. Touching edges give left and right both 10
    // and must become zero, while the empty rectangle inside gives 2 and 2 and must be kept.
    struct Case {
        CCRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},  // touching edges share no point
        {{0, 0, 10, 10}, {2, 2, 2, 8}, {2, 2, 2, 8}},     // empty inside stays empty
        {{-5, -5, 5, 5}, {-10, -10, 0, 0}, {-5, -5, 0, 0}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectIntersect(c.a, c.b), c.expected);
}
