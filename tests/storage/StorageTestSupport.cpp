/*
 * Helpers that change the working directory or an environment variable for the length of a scope,
 * and that make links and folders, throwing on failure. Both settings are shared by the whole
 * process, so nested scopes must end in reverse order.
 */
#include "StorageTestSupport.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace storage_test {

ScopedCwd::ScopedCwd(const std::string& dir)
{
    char* old = getcwd(nullptr, 0);
    if (old == nullptr)
        throw std::runtime_error("getcwd failed");
    fOld = old;
    // getcwd() with a null buffer allocates the result, which the caller has to free.
    free(old);
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot change into " + dir);
}

ScopedCwd::~ScopedCwd()
{
    // A destructor must not throw, and later tests would run in the wrong directory.
    if (chdir(fOld.c_str()) != 0)
        abort();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : fName(name)
{
    // The text is copied because setenv() may invalidate the pointer. The flag keeps an empty
    // value apart from an unset one.
    if (const char* old = getenv(name)) {
        fOld = old;
        fHadOld = true;
    }
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (fHadOld)
        setenv(fName.c_str(), fOld.c_str(), 1);
    else
        unsetenv(fName.c_str());
}

void make_link(const std::string& target, const std::string& link)
{
    if (symlink(target.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
}

void make_dir(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path);
}

} // namespace storage_test
