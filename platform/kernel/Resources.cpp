#include <Resources.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include <ErrnoStatus.h>
#include <Posix.h>

namespace kit {

namespace {

constexpr char kMagic[4] = {'K', 'R', 'S', 'C'};
constexpr uint32 kFormatVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 24;
// Bounds that no real image comes near; they keep a damaged file from asking for gigabytes.
constexpr uint64 kMaxSectionCount = 1 << 20;
constexpr uint64 kMaxTableSize = 16 << 20;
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

size_t align8(size_t value) { return (value + 7) & ~size_t(7); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fFd(fd) {}
    ~FileDescriptor()
    {
        if (fFd >= 0)
            close(fFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fFd; }

private:
    int fFd;
};

// Reads exactly size bytes at offset; a file that ends early is damaged.
status_t read_at(int fd, uint64 offset, void* buffer, size_t size)
{
    ssize_t got = read_all_at(fd, off_t(offset), buffer, size);
    if (got < 0)
        return status_t(got);
    return size_t(got) == size ? B_OK : B_BAD_DATA;
}

bool in_file(uint64 offset, uint64 size, uint64 fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// An ELF file of this machine: 64-bit, little-endian, x86-64. Any object type passes.
struct ElfFile {
    status_t Open(const char* path)
    {
        struct stat st;
        if (stat(path, &st) != 0)
            return status_from_errno(errno);
        if (!S_ISREG(st.st_mode))
            return B_NOT_AN_EXECUTABLE;
        fd = std::make_unique<FileDescriptor>(open(path, O_RDONLY | O_CLOEXEC));
        if (fd->get() < 0)
            return status_from_errno(errno);
        return Read(fd->get());
    }

    // Reads the header through a descriptor that stays the caller's.
    status_t Read(int descriptor)
    {
        in = descriptor;
        struct stat st;
        if (fstat(in, &st) != 0)
            return status_from_errno(errno);
        if (!S_ISREG(st.st_mode))
            return B_NOT_AN_EXECUTABLE;
        size = uint64(st.st_size);
        if (size < sizeof(header) || read_at(in, 0, &header, sizeof(header)) != B_OK)
            return B_NOT_AN_EXECUTABLE;
        const unsigned char* ident = header.e_ident;
        if (memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 ||
            ident[EI_DATA] != ELFDATA2LSB || ident[EI_VERSION] != EV_CURRENT ||
            header.e_machine != EM_X86_64)
            return B_NOT_AN_EXECUTABLE;
        return B_OK;
    }

    status_t FindSection(const char* wanted, Elf64_Shdr* found) const
    {
        if (header.e_shoff == 0)
            return B_NAME_NOT_FOUND;
        if (header.e_shentsize != sizeof(Elf64_Shdr))
            return B_BAD_DATA;
        // Counts beyond 16 bits live in the first section header.
        Elf64_Shdr first;
        if (!in_file(header.e_shoff, sizeof(first), size) ||
            read_at(in, header.e_shoff, &first, sizeof(first)) != B_OK)
            return B_BAD_DATA;
        uint64 count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
        uint64 names = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
        if (count > kMaxSectionCount || names >= count ||
            !in_file(header.e_shoff, count * sizeof(Elf64_Shdr), size))
            return B_BAD_DATA;
        std::vector<Elf64_Shdr> sections(count);
        if (read_at(in, header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)) != B_OK)
            return B_BAD_DATA;
        const Elf64_Shdr& table = sections[names];
        if (table.sh_type == SHT_NOBITS || table.sh_size > kMaxTableSize ||
            !in_file(table.sh_offset, table.sh_size, size))
            return B_BAD_DATA;
        std::vector<char> text(table.sh_size + 1, '\0');
        if (read_at(in, table.sh_offset, text.data(), table.sh_size) != B_OK)
            return B_BAD_DATA;
        for (const Elf64_Shdr& section : sections) {
            if (section.sh_name < table.sh_size && strcmp(&text[section.sh_name], wanted) == 0) {
                *found = section;
                return B_OK;
            }
        }
        return B_NAME_NOT_FOUND;
    }

    std::unique_ptr<FileDescriptor> fd;
    int in = -1;
    uint64 size = 0;
    Elf64_Ehdr header{};
};

} // namespace

std::vector<uint8> flatten_resources(const std::vector<Resource>& resources)
{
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
        if (!resource.data.empty())
            memcpy(&out[dataAt[i]], resource.data.data(), resource.data.size());
    }
    return out;
}

status_t unflatten_resources(const void* data, size_t size, std::vector<Resource>* resources)
{
    if (resources == nullptr || (data == nullptr && size > 0))
        return B_BAD_VALUE;
    resources->clear();
    const auto* in = static_cast<const uint8*>(data);
    if (size < kHeaderSize || memcmp(in, kMagic, sizeof(kMagic)) != 0 ||
        get_u32(in + 4) != kFormatVersion)
        return B_BAD_DATA;
    uint64 count = get_u32(in + 8);
    uint64 total = get_u32(in + 12);
    if (total > size || total < kHeaderSize || count > (total - kHeaderSize) / kEntrySize)
        return B_BAD_DATA;

    std::vector<Resource> result(count);
    for (uint64 i = 0; i < count; i++) {
        const uint8* entry = in + kHeaderSize + kEntrySize * i;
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
    if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxResourceSection ||
        !in_file(section.sh_offset, section.sh_size, file.size))
        return B_BAD_DATA;
    std::vector<uint8> blob(section.sh_size);
    if (status_t status = read_at(file.in, section.sh_offset, blob.data(), blob.size());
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
    if (std::none_of(std::begin(kStampedResources), std::end(kStampedResources), derived))
        return B_ENTRY_NOT_FOUND;
    ElfFile file;
    std::vector<Resource> resources;
    if (file.Read(fd) != B_OK || read_resources(file, &resources) != B_OK)
        return B_ENTRY_NOT_FOUND;
    const Resource* resource = find_resource(resources, name);
    if (resource == nullptr)
        return B_ENTRY_NOT_FOUND;
    raw->resize(4 + resource->data.size());
    for (int i = 0; i < 4; i++)
        (*raw)[i] = static_cast<char>(resource->type >> (8 * (3 - i)));
    std::copy(resource->data.begin(), resource->data.end(), raw->begin() + 4);
    return B_OK;
}

status_t check_image_file(const char* path)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    ElfFile file;
    if (status_t status = file.Open(path); status != B_OK)
        return status;
    const Elf64_Ehdr& header = file.header;
    if (header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr) ||
        !in_file(header.e_phoff, uint64(header.e_phnum) * sizeof(Elf64_Phdr), file.size))
        return B_NOT_AN_EXECUTABLE;
    // What the loader maps must be in the file: a page of it past the file's end would kill
    // the process with SIGBUS the moment it is touched (a truncated or half-copied image).
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (read_at(file.in, header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)) !=
        B_OK)
        return B_BAD_DATA;
    bool loads = false;
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        loads = loads || segment.p_type == PT_LOAD;
        if (!in_file(segment.p_offset, segment.p_filesz, file.size))
            return B_BAD_DATA;
    }
    return loads ? B_OK : B_NOT_AN_EXECUTABLE;
}

status_t image_exports(const char* path, const char* symbol)
{
    if (path == nullptr || symbol == nullptr)
        return B_BAD_VALUE;
    ElfFile file;
    if (status_t status = file.Open(path); status != B_OK)
        return status;
    Elf64_Shdr symbols, names;
    if (file.FindSection(".dynsym", &symbols) != B_OK ||
        file.FindSection(".dynstr", &names) != B_OK)
        return B_NAME_NOT_FOUND;
    if (symbols.sh_type == SHT_NOBITS || names.sh_type == SHT_NOBITS ||
        symbols.sh_size > kMaxTableSize || names.sh_size > kMaxTableSize ||
        !in_file(symbols.sh_offset, symbols.sh_size, file.size) ||
        !in_file(names.sh_offset, names.sh_size, file.size))
        return B_BAD_DATA;
    std::vector<Elf64_Sym> table(symbols.sh_size / sizeof(Elf64_Sym));
    std::vector<char> text(names.sh_size + 1, '\0');
    if (read_at(file.in, symbols.sh_offset, table.data(), table.size() * sizeof(Elf64_Sym)) !=
            B_OK ||
        read_at(file.in, names.sh_offset, text.data(), names.sh_size) != B_OK)
        return B_BAD_DATA;
    for (const Elf64_Sym& entry : table) {
        // Defined here (not merely needed from elsewhere), a function, and visible.
        if (entry.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(entry.st_info) == STT_FUNC &&
            ELF64_ST_BIND(entry.st_info) != STB_LOCAL && entry.st_name < names.sh_size &&
            strcmp(&text[entry.st_name], symbol) == 0)
            return B_OK;
    }
    return B_NAME_NOT_FOUND;
}

} // namespace kit
