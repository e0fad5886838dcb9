/* The yardstick of the add-on path: a program that only hands its argument to the shell. */
#include <stdlib.h>

int main(int argc, char** argv) { return argc > 1 && system(argv[1]) == 0 ? 0 : 1; }
