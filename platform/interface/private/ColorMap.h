// The system's 256-colour map, in which icons and other 8-bit pictures give one index per
// pixel: a 6 x 6 x 6 colour cube (index 36 r + 6 g + b, each level a step of 51), then 39
// greys that complete the cube's own greys to an even ramp from black to white, and last
// B_TRANSPARENT_MAGIC_CMAP8, which marks a pixel as transparent.
#pragma once

#include <SupportDefs.h>

#ifndef B_TRANSPARENT_MAGIC_CMAP8
#define B_TRANSPARENT_MAGIC_CMAP8 0xff
#endif

namespace kit {

struct map_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha; // 0 for the transparent index, 255 for every other
};

map_color color_for_index(uint8 index);
// The opaque index nearest to the colour (by squared distance in RGB).
uint8 index_for_color(uint8 red, uint8 green, uint8 blue);

} // namespace kit
