/*
 * Both exports look colours up with color_for_index and build the whole file in memory as a
 * string. The PNG path scales the icon into raw RGBA rows, compresses them and wraps the result in
 * checksummed chunks; the SVG path joins equal neighbours in a row into rectangles and leaves out
 * fully transparent runs.
 */
#include "IconExport.h"

#include <cstdio>

#include <zlib.h>

#include <ColorMap.h>

namespace kit {

namespace {

// Appends value most significant byte first, as PNG stores its integers: 32 becomes the bytes 00
// 00 00 20 in hex.
void put_be32(std::string* out, uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>(value >> shift));
}

void chunk(std::string* png, const char type[4], const std::string& data)
{
    put_be32(png, static_cast<uint32>(data.size()));
    // The checksum covers the type and the data but not the length, so start is taken once the
    // length is in.
    size_t start = png->size();
    png->append(type, 4);
    png->append(data);
    put_be32(png, static_cast<uint32>(crc32(0, reinterpret_cast<const Bytef*>(png->data() + start),
                                            static_cast<uInt>(png->size() - start))));
}

// The picture's rows as a zlib stream, compressed as tightly as zlib can: every pixel of the
// icon is a square block, so rows repeat and runs are long.
std::string zlib_compressed(const std::string& raw)
{
    // size goes in as the room in out, zlib's worst case, and comes back as the bytes used.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                  Z_BEST_COMPRESSION) != Z_OK)
        return "";
    out.resize(size);
    return out;
}

} // namespace

std::string icon_png(const std::vector<uint8>& pixels, int side, int size)
{
    int scale = size / side;
    std::string raw;
    raw.reserve(static_cast<size_t>(size) * (1 + 4 * static_cast<size_t>(size)));
    for (int y = 0; y < size; y++) {
        raw.push_back('\0'); // no filter
        for (int x = 0; x < size; x++) {
            // With side 16 and size 32, scale is 2 and the pixel at x 5, y 3 takes index 1 * 16 +
            // 2 = 18. A size that is no multiple of side would read beyond the row.
            map_color color = color_for_index(pixels[(y / scale) * side + x / scale]);
            raw.push_back(static_cast<char>(color.red));
            raw.push_back(static_cast<char>(color.green));
            raw.push_back(static_cast<char>(color.blue));
            raw.push_back(static_cast<char>(color.alpha));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_be32(&header, static_cast<uint32>(size));
    put_be32(&header, static_cast<uint32>(size));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    std::string data = zlib_compressed(raw);
    if (data.empty())
        return "";
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", data);
    chunk(&png, "IEND", "");
    return png;
}

std::string icon_svg(const std::vector<uint8>& pixels, int side)
{
    char line[160];
    snprintf(line, sizeof(line),
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
             "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
             side, side, side, side);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += line;
    // One rectangle per run of equal pixels in a row.
    for (int y = 0; y < side; y++) {
        // A row of 5 5 5 9 gives runs at x 0, width 3, and x 3, width 1.
        for (int x = 0; x < side;) {
            uint8 index = pixels[y * side + x];
            int end = x + 1;
            while (end < side && pixels[y * side + end] == index)
                end++;
            map_color color = color_for_index(index);
            if (color.alpha != 0) {
                snprintf(
                    line, sizeof(line),
                    "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n",
                    x, y, end - x, color.red, color.green, color.blue);
                svg += line;
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace kit
