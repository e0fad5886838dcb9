// Resources of an image file: typed, numbered, named blocks of bytes (signature, flags,
// version records, icons). The build embeds them in the image's own section, so every copy of
// the file keeps them, whether or not its attributes came along; "kit-resources --stamp" turns
// the ones the system looks up as attributes into attributes of the file (tools/Stamp.h). The
// embedded form is described in docs/resources.md.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit {

struct Resource {
    type_code type = 0;
    int32 id = 0;
    std::string name;
    std::vector<uint8> data;
};

// The ELF section of an image that holds its resources.
inline constexpr char kResourceSection[] = ".kit_resources";

// The resources that stamping writes as attributes of the same name and type.
inline constexpr const char* kStampedResources[] = {"BEOS:APP_SIG", "BEOS:TYPE"};

std::vector<uint8> flatten_resources(const std::vector<Resource>& resources);
// Checks every count, offset and length against the size: B_BAD_DATA for damaged input.
status_t unflatten_resources(const void* data, size_t size, std::vector<Resource>* resources);

const Resource* find_resource(const std::vector<Resource>& resources, type_code type, int32 id);
const Resource* find_resource(const std::vector<Resource>& resources, const char* name);

// Reads the resources embedded in the image file at path. Answers a status from errno when the
// file cannot be read, B_NOT_AN_EXECUTABLE when it is not an ELF object of this machine,
// B_NAME_NOT_FOUND when it embeds no resources and B_BAD_DATA when they are damaged.
status_t read_image_resources(const char* path, std::vector<Resource>* resources);

// The attribute called name as the file open on fd derives it from its embedded resources, for
// a file that lacks the attribute itself: raw holds the type code (4 bytes, big-endian) and the
// resource's bytes, as the attribute would. Only the attributes in kStampedResources are
// derived; any other name, and a file that embeds no such resource, answer B_ENTRY_NOT_FOUND.
status_t embedded_attribute(int fd, const char* name, std::vector<char>* raw);

} // namespace kit
