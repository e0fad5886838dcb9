// The system colour map that icons index into.
#include <ColorMap.h>

#include <gtest/gtest.h>

namespace {

// Checks the colour map in both directions, from index to colour and from colour to index. The
// first test takes every opaque index there and back, the second pins down the layout of the map,
// and the third looks up colours that the map does not hold.
TEST(ColorMapTest, EveryOpaqueIndexIsItsOwnNearestColour)
{
    for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
        kit::map_color color = kit::color_for_index(uint8(i));
        EXPECT_EQ(color.alpha, 255) << i;
        // This also proves that no two opaque indices share a colour, since the lookup gives one
        // index for a colour.
        EXPECT_EQ(kit::index_for_color(color.red, color.green, color.blue), i) << i;
    }
    EXPECT_EQ(kit::color_for_index(B_TRANSPARENT_MAGIC_CMAP8).alpha, 0);
}

TEST(ColorMapTest, CubeThenGreysBetweenBlackAndWhite)
{
    struct Entry {
        uint8 index, red, green, blue;
    };
    // The index is 36 * red + 6 * green + blue in steps of 51. The colour 51, 102, 204 has steps
    // 1, 2 and 4, so 36 + 12 + 4 = 52.
    const Entry cube[] = {
        {0, 0, 0, 0},         {5, 0, 0, 255},     {30, 0, 255, 0},    {180, 255, 0, 0},
        {215, 255, 255, 255}, {52, 51, 102, 204}, {198, 255, 153, 0},
    };
    for (const Entry& e : cube) {
        kit::map_color color = kit::color_for_index(e.index);
        EXPECT_EQ(color.red, e.red) << int(e.index);
        EXPECT_EQ(color.green, e.green) << int(e.index);
        EXPECT_EQ(color.blue, e.blue) << int(e.index);
    }
    // Starting from black's 0 makes the first grey brighter than black and each later one brighter
    // than the one before.
    int previous = 0;
    for (int i = 216; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
        kit::map_color grey = kit::color_for_index(uint8(i));
        EXPECT_EQ(grey.red, grey.green) << i;
        EXPECT_EQ(grey.red, grey.blue) << i;
        EXPECT_GT(grey.red, previous) << i;
        previous = grey.red;
    }
    EXPECT_LT(previous, 255);
}

TEST(ColorMapTest, OtherColoursFindTheirNearestIndex)
{
    struct Case {
        uint8 red, green, blue, index;
    };
    const Case cases[] = {
        {250, 5, 3, 180},     // red
        {1, 1, 1, 0},         // black
        {254, 254, 254, 215}, // white
        {101, 101, 101, 86},  // the cube's grey of 102
        {24, 24, 24, 219},    // a grey of the ramp
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::index_for_color(c.red, c.green, c.blue), c.index)
            << int(c.red) << "," << int(c.green) << "," << int(c.blue);
}

} // namespace
