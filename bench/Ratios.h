// A console reporter that also keeps every repetition of every benchmark, so that a program can
// print the ratios it is about: the medians of one run's repetitions, side by side. Run with the
// repetitions interleaved (interleaved_arguments), a change in the machine's load falls on all
// benchmarks alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            fTimes[name].push_back(seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median time per iteration of a benchmark's repetitions, in seconds; 0 when it did not
    // run.
    double median(const std::string& name) const
    {
        auto it = fTimes.find(name);
        if (it == fTimes.end() || it->second.empty())
            return 0;
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        size_t middle = times.size() / 2;
        return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }

    // One line: what is measured, both times and their ratio against the goal.
    void print_ratio(const char* what, const std::string& measured, const std::string& against,
                     double goal) const
    {
        double a = median(measured), b = median(against);
        if (a == 0 || b == 0)
            return;
        printf("%-58s %10.3f ms %10.3f ms %7.2f   (goal <= %.2f)%s\n", what, a * 1e3, b * 1e3,
               a / b, goal, a / b <= goal ? "" : "  << over");
    }

private:
    std::map<std::string, std::vector<double>> fTimes;
};

// argv with the flag that interleaves the repetitions of all benchmarks put first, so that the
// command line can still turn it off; the strings live as long as the program.
inline std::vector<char*> interleaved_arguments(int argc, char** argv)
{
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + (argc > 0 ? 1 : 0), flag);
    args.push_back(nullptr);
    return args;
}
