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

#include <ElfFile.h>
#include <Posix.h>

namespace {

// Where the dynamic section of the file lies, from its program headers; "" or why not.
std::string find_dynamic(const kit::ElfFile& file, Elf64_Phdr* dynamic)
{
    const Elf64_Ehdr& header = file.Header();
    if (header.e_type != ET_DYN)
        return "not a shared object";
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        return "its program headers cannot be read";
    for (uint64 i = 0; i < header.e_phnum; i++) {
        Elf64_Phdr segment;
        if (kit::read_at(file.Descriptor(), header.e_phoff + i * sizeof(segment), &segment,
                         sizeof(segment)) != B_OK)
            return "its program headers cannot be read";
        if (segment.p_type == PT_DYNAMIC) {
            *dynamic = segment;
            return "";
        }
    }
    return "has no dynamic section";
}

// Writes DT_DEBUG into the first spare entry of the dynamic section, unless it has the entry
// already; "" or why not.
std::string tag(const kit::ElfFile& file, const Elf64_Phdr& dynamic)
{
    std::vector<Elf64_Dyn> entries(dynamic.p_filesz / sizeof(Elf64_Dyn));
    if (entries.empty() || kit::read_at(file.Descriptor(), dynamic.p_offset, entries.data(),
                                        entries.size() * sizeof(Elf64_Dyn)) != B_OK)
        return "its dynamic section cannot be read";
    size_t end = 0;
    while (end < entries.size() && entries[end].d_tag != DT_NULL) {
        if (entries[end].d_tag == DT_DEBUG)
            return "";
        end++;
    }
    // The entry after the new one must still be DT_NULL, which ends the list.
    if (end + 1 >= entries.size() || entries[end + 1].d_tag != DT_NULL)
        return "its dynamic section has no spare entry (linked with --spare-dynamic-tags=0?)";
    Elf64_Dyn debug{};
    debug.d_tag = DT_DEBUG;
    off_t at = static_cast<off_t>(dynamic.p_offset + end * sizeof(Elf64_Dyn));
    ssize_t written = pwrite(file.Descriptor(), &debug, sizeof(debug), at);
    if (written != static_cast<ssize_t>(sizeof(debug)))
        return written < 0 ? strerror(errno) : "cannot be written";
    return "";
}

// Tags the image at path; "" or why not.
std::string tag_image(const char* path)
{
    kit::UniqueFd descriptor(open(path, O_RDWR | O_CLOEXEC));
    if (!descriptor.IsValid())
        return strerror(errno);
    kit::ElfFile file;
    if (file.Read(descriptor.Get()) != B_OK)
        return "not an ELF file of this machine";
    Elf64_Phdr dynamic{};
    std::string why = find_dynamic(file, &dynamic);
    return why.empty() ? tag(file, dynamic) : why;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: kit-debug-tag IMAGE\n");
        return 2;
    }
    std::string why = tag_image(argv[1]);
    if (why.empty())
        return 0;
    fprintf(stderr, "kit-debug-tag: %s: %s\n", argv[1], why.c_str());
    return 1;
}
