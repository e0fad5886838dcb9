// What it costs to turn a selection into a command line, beside copying the same bytes, and
// what the whole add-on path costs beside the shell alone.
#include <AppDefs.h>
#include <Node.h>
#include <TypeConstants.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command_line.h"

extern char** environ;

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

// Quotes every name and path, joins the lists and runs the four passes: what the add-on does
// once the file system has given it the names and paths.
BString expand(const selection& s)
{
    selection_lists lists;
    lists.reserve(s.names.size());
    for (size_t i = 0; i < s.names.size(); i++)
        lists.add(s.names[i], s.paths[i]);
    selection_vars vars;
    lists.finish(&vars);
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
BENCHMARK(BM_QuoteAndExpand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_CopySameSize)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int run(const std::vector<std::string>& argv, const char* directory)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// A folder of ten files and a copy of Solvane that holds a trivial command.
struct AddOnSetup {
    AddOnSetup()
    {
        char folder[] = "/tmp/kit-bench-XXXXXX";
        dir = mkdtemp(folder);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        files = dir + "/files";
        mkdir(files.c_str(), 0700);
        for (int i = 0; i < 10; i++) {
            std::string name = "file " + std::to_string(i) + ".txt";
            paths.push_back(name);
            FILE* f = fopen((files + "/" + name).c_str(), "w");
            fclose(f);
        }
        image = dir + "/Solvane";
        std::string copy = "cp -a '" KIT_BUILD_DIR "/bin/Solvane' '" + image + "'";
        if (system(copy.c_str()) != 0)
            abort();
        const char command[] = "true $$$filepathlist$$$";
        BNode node(image.c_str());
        node.WriteAttr("sv:command", B_STRING_TYPE, 0, command, strlen(command));
        expanded = "true";
        for (const std::string& name : paths)
            expanded += " \"" + files + "/" + name + "\"";
    }
    ~AddOnSetup() { system(("rm -rf '" + dir + "'").c_str()); }

    std::string dir, files, image, expanded;
    std::vector<std::string> paths;
};

AddOnSetup& addon()
{
    static AddOnSetup setup;
    return setup;
}

void BM_AddOnPath(benchmark::State& state)
{
    AddOnSetup& s = addon();
    std::vector<std::string> argv = {KIT_BUILD_DIR "/bin/run-addon", s.image};
    argv.insert(argv.end(), s.paths.begin(), s.paths.end());
    for (auto _ : state) {
        if (run(argv, s.files.c_str()) != 0)
            state.SkipWithError("run-addon failed");
    }
}
BENCHMARK(BM_AddOnPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareShell(benchmark::State& state)
{
    AddOnSetup& s = addon();
    std::vector<std::string> argv = {"/bin/sh", "-c", s.expanded};
    for (auto _ : state) {
        if (run(argv, s.files.c_str()) != 0)
            state.SkipWithError("sh failed");
    }
}
BENCHMARK(BM_BareShell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the process: otherwise every iteration of the large cases pays the
    // kernel for fresh pages, which measures the page fault rather than the expansion (the
    // copy it is compared with reuses its buffers as well).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
