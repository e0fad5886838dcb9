// The floor of the add-on path for any host written against the kits: a program linked with the
// kits, as the host is, that does nothing but hand its argument to the shell.
#include <cstdlib>

int main(int argc, char** argv) { return argc > 1 && system(argv[1]) == 0 ? 0 : 1; }
