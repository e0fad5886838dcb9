// bench_add_on_path [ROUNDS]: the add-on path that shows nothing (run-addon Solvane with a
// stored command, on ten files) beside a bare /bin/sh -c of the same line, and beside the floors
// of any program in between: a C program that only hands the line to the shell, and the same
// from a program linked with the kits. Side by side, medians of the rounds.
#include <AppDefs.h>
#include <Node.h>
#include <TypeConstants.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Rounds.h"

namespace {

const std::string kBuild = KIT_BUILD_DIR;

// A folder of ten files and a copy of Solvane that holds a trivial command.
struct add_on_setup {
    add_on_setup()
    {
        char folder[] = "/tmp/kit-bench-add-on-XXXXXX";
        dir = mkdtemp(folder);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        files = dir + "/files";
        mkdir(files.c_str(), 0700);
        for (int i = 0; i < 10; i++) {
            std::string name = "file " + std::to_string(i) + ".txt";
            names.push_back(name);
            fclose(fopen((files + "/" + name).c_str(), "w"));
        }
        image = dir + "/Solvane";
        if (bench::run_once({"/bin/cp", "-a", kBuild + "/bin/Solvane", image}) < 0)
            abort();
        const char command[] = "true $$$filepathlist$$$";
        BNode node(image.c_str());
        node.WriteAttr("sv:command", B_STRING_TYPE, 0, command, strlen(command));
        expanded = "true";
        for (const std::string& name : names)
            expanded += " \"" + files + "/" + name + "\"";
    }
    ~add_on_setup() { bench::run_once({"/bin/rm", "-rf", dir}); }

    std::string dir, files, image, expanded;
    std::vector<std::string> names;
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 300;
    add_on_setup s;
    std::vector<std::string> addOn = {kBuild + "/bin/run-addon", s.image};
    addOn.insert(addOn.end(), s.names.begin(), s.names.end());
    const std::vector<bench::program> programs = {
        {"run-addon Solvane, 10 files", addOn},
        {"a C program handing the line to the shell",
         {kBuild + "/bench/bench_shell_starter", s.expanded}},
        {"the same, linked with the kits",
         {kBuild + "/bench/bench_kits_shell_starter", s.expanded}},
        {"bare /bin/sh -c", {"/bin/sh", "-c", s.expanded}},
    };
    bench::print_load();
    std::vector<std::vector<double>> times = bench::alternate(programs, rounds, s.files);
    double shell = bench::median(times.back());
    printf("Add-on path with nothing shown, %d rounds side by side, medians:\n", rounds);
    printf("%-52s %10s %8s\n", "", "median", "/ sh -c");
    for (size_t i = 0; i < programs.size(); i++) {
        double ms = bench::median(times[i]);
        const char* role = i == 0 ? "" : i + 1 < programs.size() ? "  (floor) " : "  ";
        printf("%s%-*s %7.3f ms %8.2f%s\n", role, static_cast<int>(52 - strlen(role)),
               programs[i].label.c_str(), ms, ms / shell,
               i == 0 ? (ms / shell <= 2.5 ? "   (goal <= 2.50)" : "   (goal <= 2.50)  << over")
                      : "");
    }
    bench::print_load();
    return 0;
}
