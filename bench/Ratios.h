// A console reporter that also keeps the fastest repetition of every benchmark, so that a
// program can print the ratios it is about: figures of one run, side by side. The fastest
// repetition is the one least disturbed by whatever else the machine was doing.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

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
            auto [it, added] = fBest.emplace(name, seconds);
            if (!added)
                it->second = std::min(it->second, seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The fastest time per iteration of a benchmark, in seconds; 0 when it did not run.
    double best(const std::string& name) const
    {
        auto it = fBest.find(name);
        return it == fBest.end() ? 0 : it->second;
    }

    // One line: what is measured, both times and their ratio against the goal.
    void print_ratio(const char* what, const std::string& measured, const std::string& against,
                     double goal) const
    {
        double a = best(measured), b = best(against);
        if (a == 0 || b == 0)
            return;
        printf("%-58s %10.3f ms %10.3f ms %7.2f   (goal <= %.2f)%s\n", what, a * 1e3, b * 1e3,
               a / b, goal, a / b <= goal ? "" : "  << over");
    }

private:
    std::map<std::string, double> fBest;
};
