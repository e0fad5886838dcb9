// Runs a program to its end for the image tests, capturing what it writes.
#pragma once

#include <string>
#include <vector>

namespace test {

struct RunResult {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

RunResult run_program(const std::vector<std::string>& argv);

} // namespace test
