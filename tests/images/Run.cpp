/*
 * Runs a child with its output and error caught in two pipes, reads both until they end, then
 * collects the exit status. Polling both together keeps a child that fills one pipe from blocking
 * while the parent waits on the other. argv must not be empty: its first element is the program's
 * path, used without a search of PATH. When a pipe or the start fails, status stays -1 and err
 * says why.
 */
#include "Run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace test {

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    // On failure both stay -1, which run_program reports.
    Pipe()
    {
        if (pipe2(fds, O_CLOEXEC) != 0)
            fds[0] = fds[1] = -1;
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (fds[0] >= 0)
            close(fds[0]);
        fds[0] = -1;
    }
    void CloseWrite()
    {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
};

} // namespace

RunResult run_program(const std::vector<std::string>& argv)
{
    RunResult result;
    Pipe out, err;
    if (out.fds[0] < 0 || err.fds[0] < 0) {
        result.err = "cannot make a pipe";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write ends must go, or the pipes would never report their end and the loop
    // below would not finish.
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }

    pollfd polls[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(polls, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (polls[i].fd < 0 || polls[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t got = read(polls[i].fd, buffer, sizeof(buffer));
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // poll ignores a negative descriptor; the Pipe object still closes the real one.
                polls[i].fd = -1;
                open--;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace test
