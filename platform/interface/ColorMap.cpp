/*
 * Builds a palette of 256 colours at compile time and searches it for the nearest match. A cube of
 * 216 colours comes first, then 39 greys, then one transparent entry.
 */
#include <ColorMap.h>

#include <array>

namespace kit {

namespace {

constexpr int kCubeSize = 6 * 6 * 6;
constexpr int kGreys = B_TRANSPARENT_MAGIC_CMAP8 - kCubeSize;
constexpr int kRampSteps = 44;

// The greys fill a ramp of 44 steps between black and white, leaving out the steps next to
// the cube's own greys, so that no colour appears twice in the map.
constexpr int ramp_level(int step) { return (step * 255 + kRampSteps / 2) / kRampSteps; }

constexpr bool next_to_cube_grey(int level)
{
    // Rounds to the nearest multiple of 51: 104 gives 129 / 51 * 51 = 102 and is left out, while
    // 99 is 3 away and stays. Of the 43 inner steps four drop out, which leaves 39.
    int cubeGrey = (level + 25) / 51 * 51;
    return level - cubeGrey <= 2 && cubeGrey - level <= 2;
}

constexpr int count_ramp_greys()
{
    int count = 0;
    for (int step = 1; step < kRampSteps; step++)
        count += next_to_cube_grey(ramp_level(step)) ? 0 : 1;
    return count;
}

static_assert(count_ramp_greys() == kGreys, "the grey ramp must fill the map");

constexpr std::array<map_color, 256> make_map()
{
    std::array<map_color, 256> map{};
    // Red counts in 36s, green in 6s and blue in ones: index 43 is 36 + 6 + 1, the grey 51, 51,
    // 51.
    for (int i = 0; i < kCubeSize; i++)
        map[i] = {uint8(51 * (i / 36)), uint8(51 * (i / 6 % 6)), uint8(51 * (i % 6)), 255};
    int next = kCubeSize;
    for (int step = 1; step < kRampSteps; step++) {
        int level = ramp_level(step);
        if (!next_to_cube_grey(level))
            map[next++] = {uint8(level), uint8(level), uint8(level), 255};
    }
    map[B_TRANSPARENT_MAGIC_CMAP8] = {255, 255, 255, 0};
    return map;
}

constexpr std::array<map_color, 256> kMap = make_map();

} // namespace

map_color color_for_index(uint8 index) { return kMap[index]; }

uint8 index_for_color(uint8 red, uint8 green, uint8 blue)
{
    int best = 0;
    long bestDistance = -1;
    // Stops before the transparent entry, which is also 255, 255, 255, so white gives 215 from the
    // cube. On a tie the lower index wins.
    for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
        long dr = long(kMap[i].red) - red;
        long dg = long(kMap[i].green) - green;
        long db = long(kMap[i].blue) - blue;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return uint8(best);
}

} // namespace kit
