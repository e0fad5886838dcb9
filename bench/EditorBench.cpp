// Building the command editor over a folder of many commands, beside merely listing that
// folder.
#include <Window.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

#include "C_win.h"
#include "Rounds.h"
#include "Display.h"
#include "ScriptedDisplay.h"

namespace {

// The settings directories made, one per folder size; removed when the program ends.
struct settings_folders {
    std::map<int64_t, std::string> by_size;
    ~settings_folders()
    {
        for (const auto& [size, folder] : by_size)
            std::filesystem::remove_all(folder);
    }
};

// One settings directory per folder size, made once.
const std::string& settings_with(int64_t commands)
{
    static settings_folders folders;
    std::map<int64_t, std::string>& made = folders.by_size;
    auto it = made.find(commands);
    if (it != made.end())
        return it->second;
    char folder[] = "/tmp/kit-bench-editor-XXXXXX";
    std::string settings = mkdtemp(folder);
    std::string dir = settings + "/Ovelsted-Kestrune";
    mkdir(dir.c_str(), 0700);
    for (int64_t i = 0; i < commands; i++) {
        FILE* f = fopen((dir + "/command " + std::to_string(i)).c_str(), "w");
        fputs("ls -l $$$filepathlist$$$", f);
        fclose(f);
    }
    return made[commands] = settings;
}

void BM_BuildEditor(benchmark::State& state)
{
    const std::string& settings = settings_with(state.range(0));
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    BString names, paths, folder("\"files\""), folder_path("\"/home/user/files\"");
    for (auto _ : state) {
        // Built as "Edit…" builds it, then disposed of before it is ever shown.
        BWindow* window = new c_win(&names, &paths, &folder, &folder_path);
        window->Quit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildEditor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Readdir(benchmark::State& state)
{
    std::string dir = settings_with(state.range(0)) + "/Ovelsted-Kestrune";
    for (auto _ : state) {
        DIR* listing = opendir(dir.c_str());
        size_t count = 0;
        while (dirent* entry = readdir(listing))
            count += entry->d_name[0] != '.';
        closedir(listing);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Readdir)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Windows that are built but not shown need no screen; a silent scripted display stands in.
    kit::install_display(std::make_unique<kit::ScriptedDisplay>(kit::ScriptedDisplay::Options{}));
    bench::print_load();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
