// A small image for the image tests. As a program it reports its arguments, whether its
// static constructor ran and how it finds itself among the loaded images, and exits with
// 40 + the number of its arguments; as an add-on it exports a function and a variable.
#include <cstdio>
#include <cstring>

#include <SupportDefs.h>
#include <image.h>

namespace {

bool gConstructed = false;
bool gRanAsProgram = false;

struct Announcer {
    Announcer() { gConstructed = true; }
    ~Announcer()
    {
        if (gRanAsProgram)
            std::printf("static destructor ran\n");
    }
} gAnnouncer;

} // namespace

extern "C" _EXPORT int fixture_add(int a, int b) { return a + b; }

extern "C" _EXPORT bool fixture_constructed() { return gConstructed; }

extern "C" {
_EXPORT int fixture_counter = 7;
}

// Not exported: get_image_symbol must not find it.
extern "C" int fixture_hidden() { return 1; }

int main(int argc, char** argv)
{
    gRanAsProgram = true;
    std::printf("constructed %d\n", gConstructed ? 1 : 0);
    for (int i = 1; i < argc; i++)
        std::printf("arg %d [%s]\n", i, argv[i]);

    image_info info;
    int32 cookie = 0;
    if (get_next_image_info(0, &cookie, &info) == B_OK) {
        auto* text = static_cast<char*>(info.text);
        auto* entry = reinterpret_cast<char*>(&fixture_add);
        bool holdsCode = entry >= text && entry < text + info.text_size;
        std::printf("first image type %d holds its code %d name %s\n", int(info.type),
                    holdsCode ? 1 : 0, info.name);
    }
    return 40 + argc - 1;
}
