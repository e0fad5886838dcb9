/*
 * A pair of float coordinates that starts at (0, 0); equality is exact, so values that differ only
 * by rounding are unequal.
 */
#pragma once

class BPoint {
public:
    constexpr BPoint() = default;
    constexpr BPoint(float x_, float y_) : x(x_), y(y_) {}
    constexpr bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const BPoint& other) const { return !(*this == other); }
    constexpr BPoint operator+(const BPoint& other) const { return {x + other.x, y + other.y}; }

    float x = 0;
    float y = 0;
};
