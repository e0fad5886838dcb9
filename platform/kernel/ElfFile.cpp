/*
 * Reads parts of a 64-bit little-endian x86-64 ELF file straight from disk without loading it, so
 * no code of the image runs. Open or Read must succeed first: they set the descriptor, size and
 * header that everything else relies on. FindSection looks a section up by name, and image_exports
 * builds on it to search the dynamic symbols, while check_image_file works from the program
 * headers instead. Offsets and sizes found in the file are held against its length before a read
 * uses them.
 */
#include "ElfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <ErrnoStatus.h>

namespace kit {

namespace {

// Bounds that no real image comes near; they keep a damaged file from asking for gigabytes.
constexpr uint64 kMaxSectionCount = 1 << 20;
// 16 MiB, applied to the section name table and to .dynsym and .dynstr alike.
constexpr uint64 kMaxTableSize = 16 << 20;

} // namespace

status_t read_at(int fd, uint64 offset, void* buffer, size_t size)
{
    ssize_t got = read_all_at(fd, off_t(offset), buffer, size);
    if (got < 0)
        return status_t(got);
    // A short read means the file ended early: 40 of 64 wanted bytes answer B_BAD_DATA, while a
    // read error passes through as its own negative status.
    return size_t(got) == size ? B_OK : B_BAD_DATA;
}

status_t ElfFile::Open(const char* path)
{
    struct stat st;
    // The path is asked before it is opened because opening a FIFO for reading would block until a
    // writer comes. Read asks the descriptor again, since the path may name another file by then.
    if (stat(path, &st) != 0)
        return status_from_errno(errno);
    if (!S_ISREG(st.st_mode))
        return B_NOT_AN_EXECUTABLE;
    fOwned.Reset(open(path, O_RDONLY | O_CLOEXEC));
    if (!fOwned.IsValid())
        return status_from_errno(errno);
    return Read(fOwned.Get());
}

status_t ElfFile::Read(int descriptor)
{
    // The descriptor is borrowed: a direct caller of Read must keep it open as long as sections
    // are looked up through this object.
    fIn = descriptor;
    struct stat st;
    if (fstat(fIn, &st) != 0)
        return status_from_errno(errno);
    if (!S_ISREG(st.st_mode))
        return B_NOT_AN_EXECUTABLE;
    fSize = uint64(st.st_size);
    if (fSize < sizeof(fHeader) || read_at(fIn, 0, &fHeader, sizeof(fHeader)) != B_OK)
        return B_NOT_AN_EXECUTABLE;
    const unsigned char* ident = fHeader.e_ident;
    // Headers and tables are read into structs as they lie in the file, without swapping bytes, so
    // a file of another class or byte order has to stop here.
    if (memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 ||
        ident[EI_DATA] != ELFDATA2LSB || ident[EI_VERSION] != EV_CURRENT ||
        fHeader.e_machine != EM_X86_64)
        return B_NOT_AN_EXECUTABLE;
    return B_OK;
}

status_t ElfFile::FindSection(const char* wanted, Elf64_Shdr* found) const
{
    if (fHeader.e_shoff == 0)
        return B_NAME_NOT_FOUND;
    if (fHeader.e_shentsize != sizeof(Elf64_Shdr))
        return B_BAD_DATA;
    // Counts beyond 16 bits live in the first section header.
    Elf64_Shdr first;
    if (!in_file(fHeader.e_shoff, sizeof(first), fSize) ||
        read_at(fIn, fHeader.e_shoff, &first, sizeof(first)) != B_OK)
        return B_BAD_DATA;
    uint64 count = fHeader.e_shnum != 0 ? fHeader.e_shnum : first.sh_size;
    uint64 names = fHeader.e_shstrndx != SHN_XINDEX ? fHeader.e_shstrndx : first.sh_link;
    // The count is bounded before it is multiplied, so the product is at most 2^20 * 64 bytes = 64
    // MiB. Refusing names >= count also refuses a count of 0, so sections[names] below exists.
    if (count > kMaxSectionCount || names >= count ||
        !in_file(fHeader.e_shoff, count * sizeof(Elf64_Shdr), fSize))
        return B_BAD_DATA;
    std::vector<Elf64_Shdr> sections(count);
    if (read_at(fIn, fHeader.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)) != B_OK)
        return B_BAD_DATA;
    const Elf64_Shdr& table = sections[names];
    if (table.sh_type == SHT_NOBITS || table.sh_size > kMaxTableSize ||
        !in_file(table.sh_offset, table.sh_size, fSize))
        return B_BAD_DATA;
    // The extra NUL ends the last name even when the table does not, so a strcmp that starts below
    // sh_size stays inside the buffer.
    std::vector<char> text(table.sh_size + 1, '\0');
    if (read_at(fIn, table.sh_offset, text.data(), table.sh_size) != B_OK)
        return B_BAD_DATA;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name < table.sh_size && strcmp(&text[section.sh_name], wanted) == 0) {
            *found = section;
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t check_image_file(const char* path)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    ElfFile file;
    if (status_t status = file.Open(path); status != B_OK)
        return status;
    const Elf64_Ehdr& header = file.Header();
    // Position-independent programs are ET_DYN too, so a file that passes here can still be
    // refused by dlopen.
    if (header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr) ||
        !in_file(header.e_phoff, uint64(header.e_phnum) * sizeof(Elf64_Phdr), file.Size()))
        return B_NOT_AN_EXECUTABLE;
    // What the loader maps must be in the file: a page of it past the file's end would kill
    // the process with SIGBUS the moment it is touched (a truncated or half-copied image).
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (read_at(file.Descriptor(), header.e_phoff, segments.data(),
                segments.size() * sizeof(Elf64_Phdr)) != B_OK)
        return B_BAD_DATA;
    bool loads = false;
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        loads = loads || segment.p_type == PT_LOAD;
        // The size in the file counts, not p_memsz: memory beyond p_filesz (such as .bss) is
        // zero-filled and has no bytes in the file.
        if (!in_file(segment.p_offset, segment.p_filesz, file.Size()))
            return B_BAD_DATA;
    }
    // A file without a PT_LOAD segment, or with no program headers, has nothing to map.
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
    // Whatever stops either lookup, the answer is the same as for a symbol that is not there.
    if (file.FindSection(".dynsym", &symbols) != B_OK ||
        file.FindSection(".dynstr", &names) != B_OK)
        return B_NAME_NOT_FOUND;
    if (symbols.sh_type == SHT_NOBITS || names.sh_type == SHT_NOBITS ||
        symbols.sh_size > kMaxTableSize || names.sh_size > kMaxTableSize ||
        !in_file(symbols.sh_offset, symbols.sh_size, file.Size()) ||
        !in_file(names.sh_offset, names.sh_size, file.Size()))
        return B_BAD_DATA;
    // The division drops a partial entry at the end: 50 bytes give two symbols of 24 bytes, and
    // only 48 bytes are read.
    std::vector<Elf64_Sym> table(symbols.sh_size / sizeof(Elf64_Sym));
    std::vector<char> text(names.sh_size + 1, '\0');
    if (read_at(file.Descriptor(), symbols.sh_offset, table.data(),
                table.size() * sizeof(Elf64_Sym)) != B_OK ||
        read_at(file.Descriptor(), names.sh_offset, text.data(), names.sh_size) != B_OK)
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
