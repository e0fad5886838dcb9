#include "ShellStart.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The kernel's way is written for x86-64's system calls and registers (not for its x32 ABI,
// whose longs and pointers are 32 bits wide).
#if defined(__x86_64__) && !defined(__ILP32__)
#define KIT_CLONE_SHELL 1
#include <linux/sched.h>
#else
#define KIT_CLONE_SHELL 0
#endif

extern char** environ;

namespace kit {

namespace {

const char kShell[] = "/bin/sh";

class SpawnAttributes {
public:
    SpawnAttributes() { fError = posix_spawnattr_init(&fAttr); }
    ~SpawnAttributes()
    {
        if (fError == 0)
            posix_spawnattr_destroy(&fAttr);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    int Error() const { return fError; }
    posix_spawnattr_t* Get() { return &fAttr; }

private:
    posix_spawnattr_t fAttr;
    int fError;
};

class FileActions {
public:
    FileActions() { fError = posix_spawn_file_actions_init(&fActions); }
    ~FileActions()
    {
        if (fError == 0)
            posix_spawn_file_actions_destroy(&fActions);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    int Error() const { return fError; }
    posix_spawn_file_actions_t* Get() { return &fActions; }

private:
    posix_spawn_file_actions_t fActions;
    int fError;
};

// The C library's way: its child sets every signal handler back one call at a time.
pid_t spawn_shell(const ShellStart& start)
{
    SpawnAttributes attributes;
    FileActions actions;
    if (attributes.Error() != 0 || actions.Error() != 0) {
        errno = attributes.Error() != 0 ? attributes.Error() : actions.Error();
        return -1;
    }
    posix_spawnattr_setsigdefault(attributes.Get(), &start.defaults);
    posix_spawnattr_setsigmask(attributes.Get(), &start.mask);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (start.move_from >= 0) {
        int error = posix_spawn_file_actions_adddup2(actions.Get(), start.move_from, start.move_to);
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    pid_t pid = -1;
    int error = posix_spawn(&pid, kShell, actions.Get(), attributes.Get(),
                            const_cast<char* const*>(start.argv), environ);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

#if KIT_CLONE_SHELL

// The child runs on a stack of its own in the caller's memory, on the caller's thread-local
// storage, until execve: it makes system calls directly, so that no wrapper (nor a sanitizer's
// interceptor) runs there, and nothing in it is instrumented.
#define KIT_BARE __attribute__((no_sanitize_address, no_sanitize_thread, no_sanitize_undefined))

KIT_BARE inline long bare_syscall(long number, long a, long b = 0, long c = 0, long d = 0)
{
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}

// What the child needs, and what it tells the caller when execve fails.
struct child_plan {
    const ShellStart* start;
    char** environment;
    unsigned long defaults = 0; // bit N-1 for signal N, of the kernel's 64
    long error = 0;
};

// The kernel's struct sigaction for rt_sigaction.
struct kernel_sigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

constexpr long kKernelSigsetBytes = 8;

KIT_BARE int child_main(void* data)
{
    auto* plan = static_cast<child_plan*>(data);
    const ShellStart& start = *plan->start;
    for (int signal = 1; signal <= 64; signal++) {
        if ((plan->defaults >> (signal - 1) & 1) != 0) {
            kernel_sigaction fallback = {SIG_DFL, 0, nullptr, 0};
            bare_syscall(SYS_rt_sigaction, signal, reinterpret_cast<long>(&fallback), 0,
                         kKernelSigsetBytes);
        }
    }
    long result = 0;
    if (start.move_from >= 0)
        result = bare_syscall(SYS_dup2, start.move_from, start.move_to);
    if (result >= 0) {
        bare_syscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&start.mask), 0,
                     kKernelSigsetBytes);
        result = bare_syscall(SYS_execve, reinterpret_cast<long>(kShell),
                              reinterpret_cast<long>(start.argv),
                              reinterpret_cast<long>(plan->environment));
    }
    plan->error = -result;
    bare_syscall(SYS_exit_group, 127);
    return 127;
}

// clone3 with the child starting child(data) on its own stack; answers the child's pid or a
// negative errno, in the caller. The child never comes back here: it ends in execve or exit.
KIT_BARE long clone_into(clone_args* args, int (*child)(void*), void* data)
{
    long result;
    register int (*entry)(void*) asm("r12") = child;
    register void* argument asm("r13") = data;
    asm volatile("syscall\n\t"
                 "test %%rax, %%rax\n\t"
                 "jnz 1f\n\t"
                 "xor %%ebp, %%ebp\n\t"
                 "mov %%r13, %%rdi\n\t"
                 "call *%%r12\n\t"
                 "mov %%eax, %%edi\n\t"
                 "mov %[exit], %%eax\n\t"
                 "syscall\n\t"
                 "hlt\n"
                 "1:"
                 : "=a"(result)
                 : "a"(SYS_clone3), "D"(args), "S"(sizeof(*args)), "r"(entry),
                   "r"(argument), [exit] "i"(SYS_exit_group)
                 : "rcx", "r11", "memory");
    return result;
}

// The kernel's way: made sharing the caller's memory until execve (CLONE_VM, CLONE_VFORK), with
// every signal handler reset as it is made (CLONE_CLEAR_SIGHAND); ignored signals stay ignored,
// as across execve. Answers -2 with errno ENOSYS where clone3 or the flag is refused.
pid_t clone_shell(const ShellStart& start)
{
    // The child's stack: child_main needs a few words of it, and no signal handler can run
    // there. Kept small, so that making room for it in the caller's frame needs no probe of
    // each page below (-fstack-clash-protection), which brought in four fresh pages of stack.
    alignas(16) char stack[2048];
    child_plan plan{&start, environ};
    for (int signal = 1; signal <= 64; signal++) {
        if (sigismember(&start.defaults, signal) == 1)
            plan.defaults |= 1UL << (signal - 1);
    }
    clone_args args = {};
    args.flags = CLONE_VM | CLONE_VFORK | CLONE_CLEAR_SIGHAND;
    args.exit_signal = SIGCHLD;
    args.stack = reinterpret_cast<uint64_t>(stack);
    args.stack_size = sizeof(stack);
    long pid = clone_into(&args, child_main, &plan);
    if (pid == -ENOSYS || pid == -EINVAL || pid == -EPERM) {
        errno = ENOSYS;
        return -2;
    }
    if (pid < 0) {
        errno = static_cast<int>(-pid);
        return -1;
    }
    if (plan.error != 0) {
        // It did not become the shell: it is gone already, and its status tells nothing.
        int status;
        waitpid(static_cast<pid_t>(pid), &status, 0);
        errno = static_cast<int>(plan.error);
        return -1;
    }
    return static_cast<pid_t>(pid);
}

#endif

} // namespace

pid_t start_shell(const ShellStart& start)
{
#if KIT_CLONE_SHELL
    pid_t pid = clone_shell(start);
    if (pid != -2)
        return pid;
#endif
    return spawn_shell(start);
}

} // namespace kit
