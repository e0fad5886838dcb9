// An add-on for the host tests. Called by run-addon, it writes to the file that PROBE_REPORT
// names what it finds of its host: whether there is an application object and how many
// threads the process has. With PROBE_WINDOW set it shows a window titled "Probe" and returns
// without waiting for it, leaving it to the host.
#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <Window.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>

namespace {

int count_threads()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

} // namespace

extern "C" _EXPORT void process_refs(entry_ref /*dir_ref*/, BMessage* /*message*/,
                                     void* /*reserved*/)
{
    if (const char* report = getenv("PROBE_REPORT")) {
        if (FILE* out = fopen(report, "w")) {
            fprintf(out, "application %s, threads %d\n", be_app != nullptr ? "yes" : "no",
                    count_threads());
            fclose(out);
        }
    }
    if (getenv("PROBE_WINDOW") != nullptr)
        (new BWindow(BRect(100, 100, 300, 200), "Probe", B_TITLED_WINDOW, 0))->Show();
}

// As a program it has nothing to do.
int main() { return 0; }
