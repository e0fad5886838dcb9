#include "TestSupport.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace test {

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kit-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    fPath = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Make everything writable again first: tests take permissions away.
    for (auto it = std::filesystem::recursive_directory_iterator(
             fPath, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(fPath, ignored);
}

IsolatedSettings::IsolatedSettings()
{
    if (const char* old = getenv("XDG_CONFIG_HOME")) {
        fOld = old;
        fHadOld = true;
    }
    setenv("XDG_CONFIG_HOME", fDir.path().c_str(), 1);
}

IsolatedSettings::~IsolatedSettings()
{
    if (fHadOld)
        setenv("XDG_CONFIG_HOME", fOld.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

Watchdog::Watchdog(std::chrono::seconds limit) : fState(new State)
{
    fThread = std::thread([state = fState, limit] {
        std::unique_lock lock(state->mutex);
        if (!state->done.wait_for(lock, limit, [state] { return state->finished; })) {
            fprintf(stderr, "watchdog: test still running after %lld s, aborting\n",
                    static_cast<long long>(limit.count()));
            abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(fState->mutex);
        fState->finished = true;
    }
    fState->done.notify_all();
    fThread.join();
    delete fState;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

std::string build_dir()
{
    const char* dir = getenv("KIT_TEST_BUILD_DIR");
    return dir ? dir : ".";
}

} // namespace test
