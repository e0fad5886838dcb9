/*
 * Builds both picture formats in memory, without an image library. For PNG, icon_png expands the
 * indices into rows of RGBA bytes, zlib_stored wraps these in a zlib stream, and chunk frames each
 * part with its length and checksum. For SVG, icon_svg writes rectangles directly. Both take their
 * colours from color_for_index.
 */
#include "IconExport.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <ColorMap.h>

namespace kit {

namespace {

void put_be32(std::string* out, uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>(value >> shift));
}

uint32 crc32(const std::string& bytes, size_t from)
{
    // Built by the first call and kept for the later ones; each entry is the remainder of one byte
    // value, worked out bit by bit from the low end.
    static const std::array<uint32, 256> table = [] {
        std::array<uint32, 256> t{};
        for (uint32 n = 0; n < 256; n++) {
            uint32 c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32 c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); i++)
        c = table[(c ^ static_cast<uint8>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void chunk(std::string* png, const char type[4], const std::string& data)
{
    put_be32(png, static_cast<uint32>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts after the four
    // length bytes.
    size_t start = png->size();
    png->append(type, 4);
    png->append(data);
    put_be32(png, crc32(*png, start));
}

// A zlib stream of stored (uncompressed) blocks: icons are small, and this needs no library.
std::string zlib_stored(const std::string& raw)
{
    std::string out = "\x78\x01";
    size_t at = 0;
    // A stored block has a 16-bit length, so longer data is split: 262400 bytes make four full
    // blocks and a last one of 260. The test at the end of the loop gives empty data its one final
    // block too.
    do {
        size_t length = std::min<size_t>(raw.size() - at, 65535);
        bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        // The length is followed by its complement, which a reader compares with it.
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // The Adler-32 checksum of the uncompressed bytes. Reducing at each step keeps both sums below
    // 65521, so they fit into 16 bits each.
    uint32 a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(&out, (b << 16) | a);
    return out;
}

} // namespace

std::string icon_png(const std::vector<uint8>& pixels, int side, int size)
{
    // With side 16 and size 48 the scale is 3, and column 47 reads pixel 15. A size below side
    // would make the scale 0 and divide by it.
    int scale = size / side;
    std::string raw;
    raw.reserve(static_cast<size_t>(size) * (1 + 4 * static_cast<size_t>(size)));
    for (int y = 0; y < size; y++) {
        raw.push_back('\0'); // no filter
        for (int x = 0; x < size; x++) {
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
    // The explicit count keeps the zero bytes, at the first of which a plain literal would end.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", zlib_stored(raw));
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
        // The step is the run's length: indices 5 5 5 9 give rectangles of widths 3 and 1. A
        // transparent run writes nothing, but x still moves past it.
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
