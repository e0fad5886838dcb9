// A rectangle given by its edges. Right and bottom are inclusive, so a
// rectangle from (100, 100) to (101, 101) is two pixels wide.
#pragma once

#include <Point.h>

class BRect {
public:
    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }

    // The distance between the edges, one less than the pixels covered: edges 100 and 101 give 1
    // for two pixels.
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr BPoint LeftTop() const { return {left, top}; }
    constexpr BPoint RightBottom() const { return {right, bottom}; }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    void OffsetTo(BPoint where)
    {
        // The far edges move first, while left and top still hold the old corner: (10, 10, 30, 20)
        // sent to (0, 5) gets right 20 and bottom 15.
        right += where.x - left;
        bottom += where.y - top;
        left = where.x;
        top = where.y;
    }
    void OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr bool operator==(const BRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const BRect& o) const { return !(*this == o); }

    float left = 0;
    float top = 0;
    // Right and bottom start below left and top, so a default rectangle is not valid, while one
    // whose opposite edges are equal is.
    float right = -1;
    float bottom = -1;
};
