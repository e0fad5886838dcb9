// kit-resources: reads back the resources embedded in an image, and stamps the ones the system
// looks up as attributes onto the image file.
//
//   kit-resources IMAGE            one line "TYPE ID NAME SIZE" per resource
//   kit-resources IMAGE TYPE ID    the bytes of one resource, to standard output
//   kit-resources --stamp IMAGE    writes the attributes (the build runs this after linking)
//   kit-resources --icon IMAGE SIZE FILE
//                                  writes the image's icon as a PNG of SIZE pixels (a multiple of
//                                  16 or 32), or as SVG when SIZE is "scalable"
//
// TYPE is printed as its four characters when they are printable, else as 0x and eight hex
// digits; either form is accepted as an argument, with or without single quotes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Resources.h>

#include "IconExport.h"
#include "Stamp.h"
#include "TypeCode.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: kit-resources IMAGE [TYPE ID]\n"
                    "       kit-resources --stamp IMAGE\n"
                    "       kit-resources --icon IMAGE SIZE|scalable FILE\n");
    return 2;
}

const char* describe(status_t status)
{
    switch (status) {
    case B_ENTRY_NOT_FOUND:
        return "no such file";
    case B_PERMISSION_DENIED:
        return "permission denied";
    case B_NOT_AN_EXECUTABLE:
        return "not an ELF file of this machine";
    case B_NAME_NOT_FOUND:
        return "holds no resources";
    case B_BAD_DATA:
        return "its resources are damaged";
    case B_UNSUPPORTED:
        return "the file system keeps no attributes";
    default:
        return "cannot be read or written";
    }
}

std::string format_type(type_code type)
{
    char text[16];
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = uint8(type >> shift);
        printable = printable && c > 0x20 && c < 0x7f;
    }
    if (printable) {
        snprintf(text, sizeof(text), "%c%c%c%c", char(type >> 24), char(type >> 16),
                 char(type >> 8), char(type));
    } else {
        snprintf(text, sizeof(text), "0x%08x", type);
    }
    return text;
}

bool parse_type(std::string text, type_code* type)
{
    if (text.size() == 6 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, 4);
    if (text.size() == 4) {
        *type = kit::type_code_from_chars(text);
        return true;
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] | 0x20) == 'x') {
        char* end = nullptr;
        errno = 0;
        unsigned long value = strtoul(text.c_str() + 2, &end, 16);
        if (errno == 0 && *end == '\0' && value <= UINT32_MAX) {
            *type = type_code(value);
            return true;
        }
    }
    return false;
}

bool parse_id(const char* text, int32* id)
{
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    *id = int32(value);
    return true;
}

int fail(const char* image, status_t status)
{
    fprintf(stderr, "kit-resources: %s: %s\n", image, describe(status));
    return 1;
}

// The large icon (32 x 32) for sizes it divides and for the scalable picture, else the small
// one (16 x 16).
int write_icon(const char* image, const std::string& size, const char* output)
{
    bool scalable = size == "scalable";
    char* end = nullptr;
    long pixels = scalable ? 32 : strtol(size.c_str(), &end, 10);
    if (!scalable &&
        (end == size.c_str() || *end != '\0' || pixels <= 0 || pixels > 1024 || pixels % 16 != 0)) {
        fprintf(stderr, "kit-resources: icon size %s is no multiple of 16 up to 1024\n",
                size.c_str());
        return 2;
    }
    std::vector<kit::Resource> resources;
    if (status_t status = kit::read_image_resources(image, &resources); status != B_OK)
        return fail(image, status);
    int side = pixels % 32 == 0 ? 32 : 16;
    const kit::Resource* icon = kit::find_resource(resources, side == 32 ? 'ICON' : 'MICN', 101);
    if (icon == nullptr || icon->data.size() != size_t(side * side)) {
        fprintf(stderr, "kit-resources: %s: no %d x %d icon\n", image, side, side);
        return 1;
    }
    std::string picture =
        scalable ? kit::icon_svg(icon->data, side) : kit::icon_png(icon->data, side, int(pixels));
    if (picture.empty()) {
        fprintf(stderr, "kit-resources: %s: out of memory\n", output);
        return 1;
    }
    FILE* file = fopen(output, "wb");
    if (file == nullptr) {
        fprintf(stderr, "kit-resources: %s: %s\n", output, strerror(errno));
        return 1;
    }
    bool written = fwrite(picture.data(), 1, picture.size(), file) == picture.size();
    if (fclose(file) != 0 || !written) {
        fprintf(stderr, "kit-resources: %s: cannot be written\n", output);
        remove(output);
        return 1;
    }
    return 0;
}

// One line "TYPE ID NAME SIZE" per resource of the image.
int list_resources(const char* image)
{
    std::vector<kit::Resource> resources;
    if (status_t status = kit::read_image_resources(image, &resources); status != B_OK)
        return fail(image, status);
    for (const kit::Resource& resource : resources) {
        printf("%s %d %s %zu\n", format_type(resource.type).c_str(), resource.id,
               resource.name.c_str(), resource.data.size());
    }
    return fflush(stdout) == 0 ? 0 : 1;
}

// The bytes of one resource of the image, to standard output.
int write_resource(const char* image, const char* typeText, const char* idText)
{
    std::vector<kit::Resource> resources;
    if (status_t status = kit::read_image_resources(image, &resources); status != B_OK)
        return fail(image, status);
    type_code type;
    int32 id;
    if (!parse_type(typeText, &type) || !parse_id(idText, &id))
        return usage();
    const kit::Resource* resource = kit::find_resource(resources, type, id);
    if (resource == nullptr) {
        fprintf(stderr, "kit-resources: %s: no resource %s %d\n", image, format_type(type).c_str(),
                id);
        return 1;
    }
    size_t size = resource->data.size();
    if ((size > 0 && fwrite(resource->data.data(), 1, size, stdout) != size) || fflush(stdout) != 0)
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "--icon") == 0)
        return write_icon(argv[2], argv[3], argv[4]);
    if (argc == 3 && strcmp(argv[1], "--stamp") == 0) {
        status_t status = kit::stamp_image_attributes(argv[2]);
        return status == B_OK ? 0 : fail(argv[2], status);
    }
    if ((argc != 2 && argc != 4) || strncmp(argv[1], "--", 2) == 0)
        return usage();
    return argc == 2 ? list_resources(argv[1]) : write_resource(argv[1], argv[2], argv[3]);
}
