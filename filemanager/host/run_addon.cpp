// run-addon IMAGE [--folder DIR] [PATH... | --files0-from=FILE]: what the file manager does with
// an add-on. It loads IMAGE, hands it the folder and the selected entries, and waits until the
// add-on is done.
#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "HostArguments.h"
#include "ImageLoader.h"
#include "LoopOnDemand.h"
#include "Selection.h"

namespace {

using process_refs_t = void (*)(entry_ref, BMessage*, void*);

const char kUsage[] = "usage: run-addon IMAGE [--folder DIR] [PATH...]\n"
                      "       run-addon IMAGE [--folder DIR] --files0-from=FILE\n";

const char kHelp[] =
    "usage: run-addon IMAGE [--folder DIR] [PATH...]\n"
    "       run-addon IMAGE [--folder DIR] --files0-from=FILE\n"
    "\n"
    "Loads the add-on IMAGE as a file manager does, hands it the folder DIR and the selected\n"
    "entries PATH... in their order, and waits until the add-on is done.\n"
    "\n"
    "  --folder DIR          the folder the selection is in (default: the folder of the first\n"
    "                        PATH, or the working directory when nothing is selected)\n"
    "  --files0-from=FILE    read the selection from FILE instead of the command line: paths\n"
    "                        separated (and optionally ended) by NUL bytes; FILE - is standard\n"
    "                        input. For selections beyond the limit of a command line;\n"
    "                        at most 10000000 names, 512 MiB of them.\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "  --                    everything after it is IMAGE or a PATH, even when it starts with -\n"
    "\n"
    "IMAGE, DIR, FILE and each PATH may be a path or a file:// URI (file:///tmp/a%20b names\n"
    "/tmp/a b); a URI of a remote folder (sftp://, smb://, ...) stands for the local path that\n"
    "the desktop's virtual file system (GIO) gives it once mounted, and is refused when it has\n"
    "none. A file URI for another host is refused. Nothing is loaded when\n"
    "an entry does not exist. The exit status is 0 once the add-on has returned, 2 when the\n"
    "command line or an entry is refused.\n";

int refuse(const std::string& what)
{
    fprintf(stderr, "run-addon: %s\n", what.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // A large selection is read, turned into references and then into the add-on's command
    // line, each step freeing what the one before it made. With one allocation arena for all
    // threads and freed memory kept in the process, every step reuses the pages of the last
    // one instead of asking the kernel for fresh ones (and giving them back) each time.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    host::Arguments arguments;
    kit::Result parsed = host::parse_arguments(argc, argv, &arguments);
    if (arguments.help) {
        fputs(kHelp, stdout);
        return 0;
    }
    if (arguments.version) {
        printf("run-addon %s\n", KIT_VERSION);
        return 0;
    }
    if (parsed.is_fail())
        return refuse(parsed.reason() + "\n" + kUsage + "Try 'run-addon --help' for more.");
    const std::string& image = arguments.image;

    // Everything is checked before anything is loaded: a file manager never passes an entry
    // that does not exist.
    struct stat st;
    if (stat(image.c_str(), &st) != 0)
        return refuse(image + ": " + strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(image + ": not a file");
    BMessage message(B_REFS_RECEIVED);
    std::string first_folder;
    if (kit::Result added = host::add_selection(arguments.paths, &message, &first_folder);
        added.is_fail())
        return refuse(added.reason());
    // The references hold the selection now; its memory goes to what the add-on makes.
    arguments.paths.clear();
    entry_ref folderRef;
    std::string folder = arguments.folder.empty() ? first_folder : arguments.folder;
    if (folder.empty())
        folder = std::string(".");
    if (stat(folder.c_str(), &st) != 0)
        return refuse(folder + ": " + strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return refuse(folder + ": not a directory");
    if (get_ref_for_path(folder.c_str(), &folderRef) != B_OK)
        return refuse(folder + ": cannot be named");

    // The host has its application, as a file manager has, but its loop starts only when the
    // add-on shows something: one that shows nothing costs no thread and no display.
    BApplication host("application/x-vnd.kits-add-on-host");
    kit::loop_on_demand::offer(&host);
    image_id id = load_add_on(image.c_str());
    if (id < 0)
        return refuse("cannot load " + image + ": " + kit::last_load_error());
    void* symbol = nullptr;
    if (get_image_symbol(id, "process_refs", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK ||
        symbol == nullptr)
        return refuse(image + " is no add-on: it has no process_refs");

    // Called on this thread, as nothing needs another; the host's application ends once the
    // add-on has returned and its windows are gone.
    reinterpret_cast<process_refs_t>(symbol)(folderRef, &message, nullptr);
    kit::loop_on_demand::finish();
    return 0;
}
