// Starting /bin/sh for the shell hand-over (Shell.cpp) as cheaply as the system allows. The
// child shares the caller's memory until it has called execve, as with vfork, and where the
// kernel can reset every signal handler in the child as it is made (clone3 with
// CLONE_CLEAR_SIGHAND, x86-64) that replaces the C library's one call per signal; elsewhere
// posix_spawn does the same work.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace kit {

struct ShellStart {
    const char* const* argv = nullptr; // for /bin/sh
    sigset_t mask;                     // the command's signal mask
    sigset_t defaults;                 // signals set back to their default action
    int move_from = -1;                // a descriptor put at move_to for the command (or -1)
    int move_to = -1;
};

// Starts /bin/sh as described, with the process's environment, and answers its pid; -1 with
// errno set when it could not be started (the shell is missing, say).
pid_t start_shell(const ShellStart& start);

} // namespace kit
