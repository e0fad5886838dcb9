// Moving a window: any position a frame can hold is taken exactly, size kept; a position that
// is no number, infinite or beyond 2^24 (where a float no longer holds every whole pixel) is
// ignored, since only damaged data can hold one.
#include <Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kLimit = 16777216.0f; // 2^24

// A window made as the programs make theirs, never shown, destroyed by Quit.
struct Window {
    Window() : window(new BWindow(BRect(100, 100, 400, 101), "w", B_TITLED_WINDOW, 0)) {}
    ~Window() { window->Quit(); }
    BWindow* window;
};

TEST(WindowMoveTo, TakesEveryPositionAFrameHoldsAndIgnoresTheRest)
{
    struct Case {
        const char* label;
        BPoint where;
        bool taken;
    };
    const Case cases[] = {
        {"on screen", BPoint(-40, 310), true},
        {"far off screen, negative", BPoint(-5000.5f, -12), true},
        {"at the limit", BPoint(kLimit, -kLimit), true},
        {"x is no number", BPoint(kNaN, 10), false},
        {"y is no number", BPoint(10, kNaN), false},
        {"x infinite", BPoint(kInfinity, 10), false},
        {"y negative infinite", BPoint(10, -kInfinity), false},
        {"x just beyond the limit", BPoint(16777218.0f, 0), false},
        {"y just beyond the negative limit", BPoint(0, -16777218.0f), false},
        {"the largest float", BPoint(std::numeric_limits<float>::max(), 0), false},
    };
    for (const Case& c : cases) {
        Window w;
        const BRect before = w.window->Frame();
        w.window->MoveTo(c.where);
        BRect after = w.window->Frame();
        if (c.taken) {
            EXPECT_EQ(after.LeftTop(), c.where) << c.label;
            EXPECT_EQ(after.Width(), before.Width()) << c.label;
            EXPECT_EQ(after.Height(), before.Height()) << c.label;
        } else {
            EXPECT_EQ(after, before) << c.label;
        }
    }
}

TEST(WindowMoveTo, AMoveByThatLeadsBeyondTheLimitIsIgnored)
{
    Window w;
    w.window->MoveTo(kLimit - 100, 0);
    const BRect before = w.window->Frame();
    w.window->MoveBy(kLimit, 0);
    EXPECT_EQ(w.window->Frame(), before);
    w.window->MoveBy(kNaN, 0);
    EXPECT_EQ(w.window->Frame(), before);
    w.window->MoveBy(-100, 5);
    EXPECT_EQ(w.window->Frame().LeftTop(), BPoint(kLimit - 200, 5));
}

} // namespace
