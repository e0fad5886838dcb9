// Hands one command line to /bin/sh and waits until the shell has finished, as system() does:
// the command inherits standard input, output, error and the environment, SIGINT and SIGQUIT
// are ignored by the caller meanwhile. Unlike system(), a line of any length runs: a line that
// does not fit into one argument of exec is passed to the shell through a memory file.
// Answers the shell's wait status, or -1 when the shell could not be started.
#pragma once

int run_shell_line(const char* line);
