// Programs timed side by side: each round runs every program once, in turn, so that a change
// in what else the machine is doing falls on all of them alike; the figures are the medians of
// the rounds. Also the machine's load, which the benchmarks print beside their figures.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct program {
    std::string label;
    std::vector<std::string> argv;
    std::string input = "/dev/null"; // standard input; standard output and error go to /dev/null
};

// Runs argv once in directory (or the current one); answers its wall time in milliseconds, or
// -1 when it did not end with status 0.
double run_once(const std::vector<std::string>& argv, const std::string& input = "/dev/null",
                const std::string& directory = "");

// Runs one round of every program first (to have the files in the cache), then rounds rounds,
// in turn; answers the times of each program. Exits with a message when one fails.
std::vector<std::vector<double>> alternate(const std::vector<program>& programs, int rounds,
                                           const std::string& directory = "");

double median(std::vector<double> values);

// "load average 3.10 on 15 cores", and a warning when the load is above the number of cores.
void print_load();

} // namespace bench
