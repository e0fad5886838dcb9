// An image's file read as ELF, without loading it: its header, its sections, the checks that a
// file can be loaded at all and that it exports a function. Only files of this machine pass
// (64-bit, little-endian, x86-64); any object type does.
#pragma once

#include <elf.h>
#include <sys/types.h>

#include <SupportDefs.h>

#include <Posix.h>

namespace kit {

// Whether size bytes at offset lie inside a file of fileSize bytes.
inline bool in_file(uint64 offset, uint64 size, uint64 fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Reads exactly size bytes at offset; a file that ends early is damaged (B_BAD_DATA).
status_t read_at(int fd, uint64 offset, void* buffer, size_t size);

class ElfFile {
public:
    // Opens the file at path and reads its header: B_OK, a status from errno, or
    // B_NOT_AN_EXECUTABLE for what is no ELF file of this machine.
    status_t Open(const char* path);
    // The same through a descriptor that stays the caller's.
    status_t Read(int descriptor);

    // The section of that name: B_OK, B_NAME_NOT_FOUND, or B_BAD_DATA for a damaged table.
    status_t FindSection(const char* wanted, Elf64_Shdr* found) const;

    int Descriptor() const { return fIn; }
    uint64 Size() const { return fSize; }
    const Elf64_Ehdr& Header() const { return fHeader; }

private:
    UniqueFd fOwned;
    int fIn = -1;
    uint64 fSize = 0;
    Elf64_Ehdr fHeader{};
};

// Checks that path names a regular file holding an ELF shared object of this machine, the only
// kind of file that can be loaded as an add-on, and that the file holds all of what loading it
// maps: B_OK, a status from errno, B_NOT_AN_EXECUTABLE, or B_BAD_DATA for a damaged image (one
// that ends before its segments do).
status_t check_image_file(const char* path);

// Whether the ELF file at path defines and exports the function symbol, read from its dynamic
// symbol table without loading it: B_OK, B_NAME_NOT_FOUND, or the status of check_image_file.
status_t image_exports(const char* path, const char* symbol);

} // namespace kit
