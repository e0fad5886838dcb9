// kit-rc: compiles a resource description (docs/resources.md) to the binary form that the
// build embeds in an image.
//
//   kit-rc -o OUTPUT INPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <Resources.h>

#include "ResourceScript.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: kit-rc -o OUTPUT INPUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || strcmp(argv[1], "-o") != 0)
        return usage();
    const std::string output = argv[2];
    const std::string input = argv[3];

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        fprintf(stderr, "kit-rc: %s: cannot be read\n", input.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    std::vector<kit::Resource> resources;
    std::string error;
    if (!kit::parse_resource_script(text.str(), input, &resources, &error)) {
        fprintf(stderr, "kit-rc: %s\n", error.c_str());
        return 1;
    }

    // Written beside the output and renamed, so a failed run never leaves half a file that
    // the build would take as up to date.
    std::vector<uint8> blob = kit::flatten_resources(resources);
    const std::string temporary = output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
        out.close();
        if (!out) {
            fprintf(stderr, "kit-rc: %s: cannot be written\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        fprintf(stderr, "kit-rc: %s: cannot be written\n", output.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
