// The floor of the add-on path for any host written against the kits: a program linked with the
// kits, as the host is, that does nothing but hand its argument to the shell. It asks the kits
// for its thread's id, so that they are loaded, as a host uses them.
#include <OS.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    return argc > 1 && find_thread(nullptr) > 0 && system(argv[1]) == 0 ? 0 : 1;
}
