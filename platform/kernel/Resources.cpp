/*
 * Turns a list of resources into one self-contained blob and back, and reads such a blob out of a
 * section of an ELF file. The blob is a header, a table of fixed-size entries, the names, then the
 * data, with offsets counted from the blob's start. A read goes from ElfFile through
 * read_resources to unflatten_resources, which checks the offsets and sizes before it copies
 * anything. embedded_attribute takes the same path and hands out one resource as raw attribute
 * bytes.
 */
#include <Resources.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "ElfFile.h"

namespace kit {

namespace {

constexpr char kMagic[4] = {'K', 'R', 'S', 'C'};
constexpr uint32 kFormatVersion = 1;
// Magic at 0, version at 4, entry count at 8, size of the whole blob at 12. flatten_resources and
// unflatten_resources must agree on this and on the entry layout; a change to either needs a new
// kFormatVersion, as the reader refuses other versions.
constexpr size_t kHeaderSize = 16;
// Type at 0, id at 4, name offset at 8, name size without its NUL at 12, data offset at 16, data
// size at 20.
constexpr size_t kEntrySize = 24;
// A bound that no real image comes near; it keeps a damaged file from asking for gigabytes.
constexpr uint64 kMaxResourceSection = 64 << 20;

// Integers of the embedded form are little-endian whatever the host; they are written byte by
// byte so the code does not depend on the host's order.
void put_u32(std::vector<uint8>& out, size_t at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = uint8(value >> (8 * i));
}

uint32 get_u32(const uint8* in)
{
    return uint32(in[0]) | uint32(in[1]) << 8 | uint32(in[2]) << 16 | uint32(in[3]) << 24;
}

// Rounds up to a multiple of 8: 45 becomes 48, and 48 stays.
size_t align8(size_t value) { return (value + 7) & ~size_t(7); }

} // namespace

std::vector<uint8> flatten_resources(const std::vector<Resource>& resources)
{
    // The first pass only lays out offsets, so the buffer is allocated once at its final size. One
    // resource named "icon" with 5 bytes of data has its name at 16 + 24 = 40, the name's end at
    // 45, its data at 48 and a total of 53.
    size_t at = kHeaderSize + kEntrySize * resources.size();
    std::vector<size_t> nameAt, dataAt;
    for (const Resource& resource : resources) {
        nameAt.push_back(at);
        at += resource.name.size() + 1;
    }
    for (const Resource& resource : resources) {
        at = align8(at);
        dataAt.push_back(at);
        at += resource.data.size();
    }

    // Zero filling supplies the NUL after each name and the padding before aligned data; neither
    // is written later.
    std::vector<uint8> out(at, 0);
    memcpy(out.data(), kMagic, sizeof(kMagic));
    put_u32(out, 4, kFormatVersion);
    put_u32(out, 8, uint32(resources.size()));
    put_u32(out, 12, uint32(out.size()));
    for (size_t i = 0; i < resources.size(); i++) {
        const Resource& resource = resources[i];
        size_t entry = kHeaderSize + kEntrySize * i;
        put_u32(out, entry, resource.type);
        put_u32(out, entry + 4, uint32(resource.id));
        put_u32(out, entry + 8, uint32(nameAt[i]));
        put_u32(out, entry + 12, uint32(resource.name.size()));
        put_u32(out, entry + 16, uint32(dataAt[i]));
        put_u32(out, entry + 20, uint32(resource.data.size()));
        memcpy(&out[nameAt[i]], resource.name.data(), resource.name.size());
        // Empty data may lie at the very end of the buffer, where out[dataAt[i]] would be out of
        // range.
        if (!resource.data.empty())
            memcpy(&out[dataAt[i]], resource.data.data(), resource.data.size());
    }
    return out;
}

status_t unflatten_resources(const void* data, size_t size, std::vector<Resource>* resources)
{
    if (resources == nullptr || (data == nullptr && size > 0))
        return B_BAD_VALUE;
    // From here on a failure leaves the caller's list empty; entries are gathered in result and
    // moved over only when all of them have passed.
    resources->clear();
    const auto* in = static_cast<const uint8*>(data);
    if (size < kHeaderSize || memcmp(in, kMagic, sizeof(kMagic)) != 0 ||
        get_u32(in + 4) != kFormatVersion)
        return B_BAD_DATA;
    uint64 count = get_u32(in + 8);
    uint64 total = get_u32(in + 12);
    // Bytes after total are ignored. Dividing bounds the count before the vector is allocated: a
    // total of 53 leaves room for (53 - 16) / 24 = 1 entry.
    if (total > size || total < kHeaderSize || count > (total - kHeaderSize) / kEntrySize)
        return B_BAD_DATA;

    std::vector<Resource> result(count);
    for (uint64 i = 0; i < count; i++) {
        const uint8* entry = in + kHeaderSize + kEntrySize * i;
        // Held in 64 bits so that nameSize + 1 cannot wrap to 0 when the stored size is the
        // largest 32-bit value.
        uint64 nameAt = get_u32(entry + 8), nameSize = get_u32(entry + 12);
        uint64 dataAt = get_u32(entry + 16), dataSize = get_u32(entry + 20);
        // A name is stored with a NUL after it and holds none inside.
        if (!in_file(nameAt, nameSize + 1, total) || in[nameAt + nameSize] != 0 ||
            memchr(in + nameAt, 0, nameSize) != nullptr || !in_file(dataAt, dataSize, total))
            return B_BAD_DATA;
        Resource& resource = result[i];
        resource.type = get_u32(entry);
        resource.id = int32(get_u32(entry + 4));
        resource.name.assign(reinterpret_cast<const char*>(in + nameAt), nameSize);
        resource.data.assign(in + dataAt, in + dataAt + dataSize);
    }
    *resources = std::move(result);
    return B_OK;
}

// Answers the first match in list order. The pointer leads into the caller's vector and lasts only
// until that vector changes or goes away.
const Resource* find_resource(const std::vector<Resource>& resources, type_code type, int32 id)
{
    for (const Resource& resource : resources) {
        if (resource.type == type && resource.id == id)
            return &resource;
    }
    return nullptr;
}

const Resource* find_resource(const std::vector<Resource>& resources, const char* name)
{
    for (const Resource& resource : resources) {
        if (resource.name == name)
            return &resource;
    }
    return nullptr;
}

namespace {

// The resources of an opened ELF file.
status_t read_resources(const ElfFile& file, std::vector<Resource>* resources)
{
    Elf64_Shdr section;
    if (status_t status = file.FindSection(kResourceSection, &section); status != B_OK)
        return status;
    // A SHT_NOBITS section has a size but no bytes in the file to read.
    if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxResourceSection ||
        !in_file(section.sh_offset, section.sh_size, file.Size()))
        return B_BAD_DATA;
    std::vector<uint8> blob(section.sh_size);
    if (status_t status = read_at(file.Descriptor(), section.sh_offset, blob.data(), blob.size());
        status != B_OK)
        return status;
    return unflatten_resources(blob.data(), blob.size(), resources);
}

} // namespace

status_t read_image_resources(const char* path, std::vector<Resource>* resources)
{
    if (path == nullptr || resources == nullptr)
        return B_BAD_VALUE;
    ElfFile file;
    if (status_t status = file.Open(path); status != B_OK)
        return status;
    return read_resources(file, resources);
}

status_t embedded_attribute(int fd, const char* name, std::vector<char>* raw)
{
    if (name == nullptr || raw == nullptr)
        return B_BAD_VALUE;
    auto derived = [name](const char* stamped) { return strcmp(stamped, name) == 0; };
    // Names outside kStampedResources are turned away before the file is read at all.
    if (std::none_of(std::begin(kStampedResources), std::end(kStampedResources), derived))
        return B_ENTRY_NOT_FOUND;
    ElfFile file;
    std::vector<Resource> resources;
    // Read borrows fd, so the caller still owns it. A file that is no ELF image, has no resources
    // or holds damaged ones simply has no such attribute.
    if (file.Read(fd) != B_OK || read_resources(file, &resources) != B_OK)
        return B_ENTRY_NOT_FOUND;
    const Resource* resource = find_resource(resources, name);
    if (resource == nullptr)
        return B_ENTRY_NOT_FOUND;
    raw->resize(4 + resource->data.size());
    // The type goes first with its highest byte leading, unlike the little-endian blob: 0x01020304
    // is stored as 01 02 03 04, and the data follows from byte 4.
    for (int i = 0; i < 4; i++)
        (*raw)[i] = static_cast<char>(resource->type >> (8 * (3 - i)));
    std::copy(resource->data.begin(), resource->data.end(), raw->begin() + 4);
    return B_OK;
}

} // namespace kit
