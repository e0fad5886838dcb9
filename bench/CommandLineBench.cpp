// What it costs to turn a selection into a command line, beside copying the same bytes. Each
// benchmark runs several times, the repetitions of all of them interleaved; the ratios at the
// end are taken between the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "Ratios.h"
#include "Rounds.h"
#include "command_line.h"
#include "long_text.h"
#include "quoting.h"
#include "selection.h"

namespace {

// File names as a file manager shows them: mostly plain, some with blanks and the characters
// the quoting must escape.
std::vector<std::string> names(size_t count)
{
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; i < count; i++) {
        std::string name = "Holiday photo " + std::to_string(i);
        if (i % 7 == 0)
            name += " \"best\"";
        if (i % 11 == 0)
            name += " $5 `x` \\";
        out.push_back(name + ".jpeg");
    }
    return out;
}

const char kCommand[] = "cp $$$filepathlist$$$ /backup/$$$foldername$$$ && echo $$$filenamelist$$$";

struct selection {
    std::vector<std::string> names;
    std::vector<std::string> paths;
};

selection selection_of(size_t count)
{
    selection s;
    s.names = names(count);
    for (const std::string& name : s.names)
        s.paths.push_back("/home/user/Pictures/" + name);
    return s;
}

// Quotes every name and path and writes the line with the lists in it: what the add-on does
// once the file system has given it the names and paths.
BString expand(const selection& s)
{
    selection_vars vars;
    vars.entries.reserve(s.names.size());
    for (size_t i = 0; i < s.names.size(); i++)
        vars.entries.add(s.names[i], s.paths[i]);
    vars.folder_name = "Pictures";
    vars.folder_path = "/home/user/Pictures";
    makeFolderSafe(&vars.folder_name);
    makeFolderSafe(&vars.folder_path);
    BString command(kCommand);
    insert_variables(&command, vars);
    return command;
}

void BM_QuoteAndExpand(benchmark::State& state)
{
    selection chosen = selection_of(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        BString line = expand(chosen);
        bytes = static_cast<size_t>(line.Length());
        benchmark::DoNotOptimize(line.String());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["line_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QuoteAndExpand)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);

// Copying a line of the same size: the floor that expansion is measured against.
void BM_CopySameSize(benchmark::State& state)
{
    size_t bytes =
        static_cast<size_t>(expand(selection_of(static_cast<size_t>(state.range(0)))).Length());
    std::vector<char> from(bytes, 'x');
    std::vector<char> to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CopySameSize)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);

// The least that building the two lists item by item costs: each name and path copied between
// quotes, with nothing looked at and no line made. Only a yardstick for the figures above.
void BM_CopyItemByItem(benchmark::State& state)
{
    selection chosen = selection_of(static_cast<size_t>(state.range(0)));
    size_t count = chosen.names.size();
    std::string names(count * 64, 'x'), paths(count * 128, 'x');
    for (auto _ : state) {
        char* n = names.data();
        char* p = paths.data();
        for (size_t i = 0; i < count; i++) {
            *n++ = '"';
            memcpy(n, chosen.names[i].data(), chosen.names[i].size());
            n += chosen.names[i].size();
            *n++ = '"';
            *n++ = ' ';
            *p++ = '"';
            memcpy(p, chosen.paths[i].data(), chosen.paths[i].size());
            p += chosen.paths[i].size();
            *p++ = '"';
            *p++ = ' ';
        }
        benchmark::DoNotOptimize(names.data());
        benchmark::DoNotOptimize(paths.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyItemByItem)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Copies an item between quotes, with its blank, and answers where it ends.
char* put_copy(char* to, const std::string& item)
{
    *to++ = '"';
    memcpy(to, item.data(), item.size());
    to += item.size();
    *to++ = '"';
    *to++ = ' ';
    return to;
}

// The least that the add-on's two steps cost with no byte looked at: each name and path copied
// between quotes into two new strings, as the selection's lists are made, then the lists copied
// into a new line around the command's text, as the expansion does. Only a yardstick.
void BM_CopyListsThenLine(benchmark::State& state)
{
    selection chosen = selection_of(static_cast<size_t>(state.range(0)));
    size_t count = chosen.names.size();
    for (auto _ : state) {
        BString names, paths;
        char* n = lock_room(&names, count * 32);
        char* p = lock_room(&paths, count * 96);
        for (size_t i = 0; i < count; i++) {
            n = put_copy(n, chosen.names[i]);
            p = put_copy(p, chosen.paths[i]);
        }
        names.UnlockBuffer(static_cast<int32>(n - names.String()) - 1);
        paths.UnlockBuffer(static_cast<int32>(p - paths.String()) - 1);
        const std::string_view parts[] = {"cp ", text_of(paths), " /backup/\"Pictures\" && echo ",
                                          text_of(names)};
        size_t length = 0;
        for (std::string_view part : parts)
            length += part.size();
        BString line;
        char* out = lock_room(&line, length);
        for (std::string_view part : parts) {
            memcpy(out, part.data(), part.size());
            out += part.size();
        }
        line.UnlockBuffer(static_cast<int32>(length));
        benchmark::DoNotOptimize(line.String());
    }
}
BENCHMARK(BM_CopyListsThenLine)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the process: otherwise every iteration of the large cases pays the
    // kernel for fresh pages, which measures the page fault rather than the expansion (the
    // copy it is compared with reuses its buffers as well).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<char*> args = interleaved_arguments(argc, argv);
    int given = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&given, args.data());
    bench::print_load();
    ratio_reporter report;
    benchmark::RunSpecifiedBenchmarks(&report);
    printf("\n%-58s %13s %13s %7s\n", "medians of the repetitions", "measured", "against", "ratio");
    for (const char* count : {"1000", "10000", "100000"}) {
        std::string what = std::string("quoting and expansion of ") + count + " names / copy";
        report.print_ratio(what.c_str(), std::string("BM_QuoteAndExpand/") + count,
                           std::string("BM_CopySameSize/") + count, 6.0);
    }
    report.print_ratio("  (yardstick) item-by-item copy of 100000 / copy",
                       "BM_CopyItemByItem/100000", "BM_CopySameSize/100000", 6.0);
    report.print_ratio("  (floor) lists copied item by item, then the line / copy",
                       "BM_CopyListsThenLine/100000", "BM_CopySameSize/100000", 6.0);
    bench::print_load();
    benchmark::Shutdown();
    return 0;
}
