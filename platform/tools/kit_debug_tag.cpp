// kit-debug-tag: gives an image the dynamic entry DT_DEBUG, where the loader of a program leaves
// the address of its list of loaded libraries for a debugger to find. The linker writes the
// entry into programs only; an image is a shared object that is also started as a program
// (docs/images.md), so without it a debugger sees none of the libraries of a running image and
// shows "??" for every frame of the kits.
//
//   kit-debug-tag IMAGE    turns the first of the spare entries that the linker leaves at the
//                          end of the dynamic section into DT_DEBUG; an image that has the entry
//                          already is left as it is
//
// The file is changed in place, so its attributes stay. The build runs this after linking.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class descriptor {
public:
    explicit descriptor(int fd) : fFd(fd) {}
    ~descriptor()
    {
        if (fFd >= 0)
            close(fFd);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fFd; }

private:
    int fFd;
};

bool read_at(int fd, void* buffer, size_t size, off_t offset)
{
    return pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

int fail(const char* path, const std::string& why)
{
    fprintf(stderr, "kit-debug-tag: %s: %s\n", path, why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: kit-debug-tag IMAGE\n");
        return 2;
    }
    const char* path = argv[1];
    descriptor file(open(path, O_RDWR | O_CLOEXEC));
    if (file.get() < 0)
        return fail(path, strerror(errno));

    Elf64_Ehdr header;
    if (!read_at(file.get(), &header, sizeof(header), 0) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_X86_64 ||
        header.e_phentsize != sizeof(Elf64_Phdr))
        return fail(path, "not an ELF file of this machine");
    if (header.e_type != ET_DYN)
        return fail(path, "not a shared object");

    Elf64_Phdr dynamic{};
    bool found = false;
    for (int i = 0; i < header.e_phnum && !found; i++) {
        Elf64_Phdr segment;
        if (!read_at(file.get(), &segment, sizeof(segment),
                     static_cast<off_t>(header.e_phoff + i * sizeof(segment))))
            return fail(path, "its program headers cannot be read");
        if (segment.p_type == PT_DYNAMIC) {
            dynamic = segment;
            found = true;
        }
    }
    if (!found)
        return fail(path, "has no dynamic section");

    std::vector<Elf64_Dyn> entries(dynamic.p_filesz / sizeof(Elf64_Dyn));
    if (entries.empty() || !read_at(file.get(), entries.data(), entries.size() * sizeof(Elf64_Dyn),
                                    static_cast<off_t>(dynamic.p_offset)))
        return fail(path, "its dynamic section cannot be read");
    size_t end = 0;
    while (end < entries.size() && entries[end].d_tag != DT_NULL) {
        if (entries[end].d_tag == DT_DEBUG)
            return 0;
        end++;
    }
    // The entry after the new one must still be DT_NULL, which ends the list.
    if (end + 1 >= entries.size() || entries[end + 1].d_tag != DT_NULL)
        return fail(path, "its dynamic section has no spare entry (linked with "
                          "--spare-dynamic-tags=0?)");
    Elf64_Dyn debug{};
    debug.d_tag = DT_DEBUG;
    off_t at = static_cast<off_t>(dynamic.p_offset + end * sizeof(Elf64_Dyn));
    ssize_t written = pwrite(file.get(), &debug, sizeof(debug), at);
    if (written != static_cast<ssize_t>(sizeof(debug)))
        return fail(path, written < 0 ? strerror(errno) : "cannot be written");
    return 0;
}
