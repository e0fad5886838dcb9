// What the install and package tests read off installed files: the loader's view of a program
// (run path, where it finds the kits) and the hardening of every ELF file under a folder.
#pragma once

#include <string>
#include <vector>

namespace test {

// Lines of a text, without their line breaks.
std::vector<std::string> lines_of(const std::string& text);

// The DT_RUNPATH of file as readelf shows it, or "(none)".
std::string runpath(const std::string& file);

// Where the loader finds the kits for file: the libkits.so line of ldd.
std::string kits_of(const std::string& file);

// The regular files under root that are ELF files, in no particular order.
std::vector<std::string> elf_files(const std::string& root);

// What hardening-check finds missing in file (PIE, stack protector, checked functions unless
// the build has none, full RELRO, immediate binding), "" when nothing is. Control-flow marking
// is not asked for: the C library's start files on this system carry none, so no program
// linked here can have it.
std::string hardening_missing(const std::string& file, bool fortified);

} // namespace test
