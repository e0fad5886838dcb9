// Small helpers of the storage suite: working directory and environment changed for the
// lifetime of an object, and links made in one line.
#pragma once

#include <string>

namespace storage_test {

// Changes into a folder and back again.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string fOld;
};

// Sets (or, with a null value, removes) one environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string fName;
    std::string fOld;
    bool fHadOld = false;
};

void make_link(const std::string& target, const std::string& link);
void make_dir(const std::string& path);

} // namespace storage_test
