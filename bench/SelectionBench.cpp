// bench_selection: a large selection through the whole add-on path against the shell alone.
// For each size a folder of that many files is made; Solvane (a copy holding the command
// ": $$$filepathlist$$$") runs on all of them through run-addon, and /bin/sh runs the same
// expanded line from a file. The two alternate over several rounds and the medians are
// compared. Then strace counts the system calls of one run of 20,000 entries: the
// calls that walk a path per entry are what a selection must not multiply.
//
//   bench_selection [ROUNDS]
#include <AppDefs.h>
#include <Node.h>
#include <TypeConstants.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Rounds.h"
#include "command_line.h"
#include "quoting.h"
#include "selection.h"

namespace {

const std::string kBuild = KIT_BUILD_DIR;

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of count files with names of the usual shapes, the selection of all of them as a
// NUL-separated list, and the line the add-on hands to the shell, ready for /bin/sh.
struct folder_of_files {
    folder_of_files(const std::string& root, size_t count)
    {
        dir = root + "/" + std::to_string(count) + " files";
        mkdir(dir.c_str(), 0700);
        selection_lists lists;
        std::string all;
        for (size_t i = 0; i < count; i++) {
            char name[64];
            snprintf(name, sizeof(name), i % 3 == 0 ? "IMG_%06zu.jpeg" : "Holiday photo %zu.txt",
                     i);
            std::string path = dir + "/" + name;
            close(open(path.c_str(), O_WRONLY | O_CREAT, 0600));
            paths.push_back(path);
            all += path + '\0';
            lists.add(name, path);
        }
        selection = dir + ".selection";
        write_file(selection, all);
        BString names, pathList;
        lists.finish(&names, &pathList);
        script = dir + ".sh";
        write_file(script, ": " + std::string(pathList.String()) + "\n");
    }

    std::string dir, selection, script;
    std::vector<std::string> paths;
};

// 20000 as "20,000".
std::string grouped(size_t count)
{
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

struct figures {
    double add_on = 0, shell = 0;
};

// run-addon and the shell running the same line from a file, side by side: medians.
figures compare(const std::vector<std::string>& add_on, const std::string& in,
                const folder_of_files& files, int rounds)
{
    std::vector<std::vector<double>> times = bench::alternate(
        {{"run-addon", add_on, in}, {"/bin/sh", {"/bin/sh", files.script}}}, rounds);
    return {bench::median(times[0]), bench::median(times[1])};
}

// The system calls of one run, by name, as strace -c -f counts them.
std::map<std::string, long> syscalls(const std::vector<std::string>& argv, const std::string& out)
{
    std::vector<std::string> traced = {"/usr/bin/strace", "-f", "-c", "-o", out};
    traced.insert(traced.end(), argv.begin(), argv.end());
    std::map<std::string, long> counts;
    if (access("/usr/bin/strace", X_OK) != 0 || bench::run_once(traced) < 0)
        return counts;
    std::ifstream table(out);
    std::string line;
    while (std::getline(table, line)) {
        // "% time seconds usecs/call calls [errors] syscall"
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.size() < 5 || words[0].find_first_not_of("0123456789.") != std::string::npos)
            continue;
        counts[words.back()] = std::atol(words[3].c_str());
    }
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 11;
    bench::print_load();
    char root_template[] = "/tmp/bench_selection.XXXXXX";
    std::string root = mkdtemp(root_template);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    std::string solvane = root + "/Solvane";
    if (bench::run_once({"/bin/cp", "-a", kBuild + "/bin/Solvane", solvane}) < 0) {
        fprintf(stderr, "bench_selection: cannot copy Solvane\n");
        return 1;
    }
    const char command[] = ": $$$filepathlist$$$";
    BNode(solvane.c_str()).WriteAttr("sv:command", B_STRING_TYPE, 0, command, strlen(command));
    std::string host = kBuild + "/bin/run-addon";

    printf("Selections through run-addon Solvane with \"%s\" against /bin/sh running the "
           "expanded line\nfrom a file; medians of %d rounds side by side.\n\n",
           command, rounds);
    printf("%-44s %12s %12s %8s\n", "", "run-addon", "/bin/sh", "ratio");
    std::map<size_t, figures> from_file;
    figures twenty_args;
    std::vector<std::string> traced_argv;
    for (size_t count : {10000, 20000, 100000}) {
        folder_of_files files(root, count);
        if (count == 20000) {
            // Within what a command line holds: the paths as arguments, as a file manager
            // passes them.
            std::vector<std::string> add_on = {host, solvane};
            add_on.insert(add_on.end(), files.paths.begin(), files.paths.end());
            twenty_args = compare(add_on, "/dev/null", files, rounds);
            printf("%-44s %9.1f ms %9.1f ms %8.2f   (goal <= 2.50)\n", "20,000 files as arguments",
                   twenty_args.add_on, twenty_args.shell, twenty_args.add_on / twenty_args.shell);
            traced_argv = add_on;
        }
        figures f = compare({host, solvane, "--files0-from=-"}, files.selection, files, rounds);
        from_file[count] = f;
        std::string what = grouped(count) + " files from standard input";
        printf("%-44s %9.1f ms %9.1f ms %8.2f   (goal <= 2.00)\n", what.c_str(), f.add_on, f.shell,
               f.add_on / f.shell);
    }
    double growth = from_file[100000].add_on / from_file[10000].add_on;
    double shell_growth = from_file[100000].shell / from_file[10000].shell;
    printf("%-44s %9.2fx    %9.2fx     (linear: 10x)\n", "growth from 10,000 to 100,000", growth,
           shell_growth);

    std::map<std::string, long> counts = syscalls(traced_argv, root + "/strace.txt");
    if (counts.empty()) {
        printf("\n(no strace: system calls not counted)\n");
    } else {
        long total = 0;
        for (const auto& [name, calls] : counts)
            total += calls;
        printf("\nSystem calls of run-addon and the shell it starts, 20,000 files as arguments "
               "(strace -c -f):\n");
        printf("  %-16s %9s %12s\n", "call", "calls", "per entry");
        for (const char* name : {"readlink", "newfstatat", "statx", "lstat", "stat", "openat",
                                 "getcwd", "getdents64"}) {
            long calls = counts.count(name) ? counts[name] : 0;
            printf("  %-16s %9ld %12.2f\n", name, calls, calls / 20000.0);
        }
        printf("  %-16s %9ld %12.2f\n", "all calls", total, total / 20000.0);
    }
    bench::run_once({"/bin/rm", "-rf", root});
    bench::print_load();
    return 0;
}
