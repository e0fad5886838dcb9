// Turns an image's icon resources (one colour-map index per pixel, square) into the picture
// files a desktop's icon theme takes: PNG at a whole multiple of the icon's size, each pixel a
// square block so the drawing stays sharp, compressed with zlib, and SVG with one square per
// pixel.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit {

// pixels holds side * side colour-map indices, row by row; size is a multiple of side. The PNG is
// "" when it cannot be compressed (out of memory).
std::string icon_png(const std::vector<uint8>& pixels, int side, int size);
std::string icon_svg(const std::vector<uint8>& pixels, int side);

} // namespace kit
