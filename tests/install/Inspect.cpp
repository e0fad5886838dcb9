/*
 * Runs readelf, ldd and hardening-check on installed files and cuts the answers out of what they
 * print, split by lines_of for the first two; ELF files are told by their first four bytes.
 */
#include "Inspect.h"

#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>

#include <TestSupport.h>

namespace test {

// A blank line inside the text is kept, but a final line break adds none: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string runpath(const std::string& file)
{
    ProcessResult dynamic = run_process({"/usr/bin/readelf", "-d", file});
    for (const std::string& line : lines_of(dynamic.out)) {
        size_t at = line.find("Library runpath: [");
        // The searched text is 18 characters long; the 19th taken off is the closing bracket.
        if (at != std::string::npos)
            return line.substr(at + 18, line.size() - at - 19);
    }
    return "(none)";
}

std::string kits_of(const std::string& file)
{
    ProcessResult ldd = run_process({"/usr/bin/ldd", file});
    for (const std::string& line : lines_of(ldd.out)) {
        // Without an address in brackets the length, reckoned from npos, overshoots and substr
        // stops at the line's end, giving "not found".
        if (line.find("libkits.so =>") != std::string::npos)
            return line.substr(line.find("=> ") + 3, line.find(" (") - line.find("=> ") - 3);
    }
    return "(not found) " + ldd.out + ldd.err;
}

std::vector<std::string> elf_files(const std::string& root)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // is_regular_file follows links, so links need their own test.
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        // Zeroed, so a file shorter than four bytes cannot match.
        char magic[4] = {};
        std::ifstream(entry.path(), std::ios::binary).read(magic, sizeof(magic));
        if (memcmp(magic, ELFMAG, SELFMAG) == 0)
            found.push_back(entry.path());
    }
    return found;
}

std::string hardening_missing(const std::string& file, bool fortified)
{
    std::vector<std::string> argv = {"/usr/bin/hardening-check", "--nocfprotection", "--quiet"};
    if (!fortified)
        argv.push_back("--nofortify");
    argv.push_back(file);
    ProcessResult check = run_process(argv);
    return check.status == 0 ? "" : check.out + check.err;
}

} // namespace test
