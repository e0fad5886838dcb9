/*
 * Times child processes by wall clock and reduces the samples to medians. alternate calls run_once
 * for each program in turn and collects its milliseconds in a vector at the program's own index,
 * which callers can pass to median. The functions share no state; print_load stands apart and only
 * prints.
 */
#include "Rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bench {

double run_once(const std::vector<std::string>& argv, const std::string& input,
                const std::string& directory)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so a relative input path is opened from the
    // new directory.
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    // Stays -1 when the spawn fails, which WIFEXITED does not take for a normal exit, so that case
    // also answers -1.
    int status = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::vector<std::vector<double>> alternate(const std::vector<program>& programs, int rounds,
                                           const std::string& directory)
{
    std::vector<std::vector<double>> times(programs.size());
    // Round -1 is run and checked like the others but not recorded: 11 rounds start each program
    // 12 times.
    for (int round = -1; round < rounds; round++) {
        for (size_t i = 0; i < programs.size(); i++) {
            double ms = run_once(programs[i].argv, programs[i].input, directory);
            if (ms < 0) {
                fprintf(stderr, "bench: %s failed\n", programs[i].label.c_str());
                exit(1);
            }
            if (round >= 0)
                times[i].push_back(ms);
        }
    }
    return times;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Sorts the by-value copy, so the caller's order stays. For 4, 1, 3, 2 middle is 2 and the
    // answer (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print_load()
{
    // Printed as -1.00 when the load cannot be read, and too low to give the warning.
    double load = -1;
    if (FILE* file = fopen("/proc/loadavg", "r")) {
        if (fscanf(file, "%lf", &load) != 1)
            load = -1;
        fclose(file);
    }
    unsigned cores = std::thread::hardware_concurrency();
    printf("load average %.2f on %u cores", load, cores);
    if (load > cores)
        printf(": the machine is busy, take the ratios with care");
    printf("\n");
}

} // namespace bench
