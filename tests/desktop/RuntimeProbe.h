// What the runtime test's module (RuntimeProbe.cpp) hands the test.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace probe {

struct runtime {
    // The runtime's objects as the module finds them.
    const void* cout = nullptr;
    const void* runtime_error = nullptr;
    const void* classic_locale = nullptr;
    void* terminate = nullptr;
    // Calls the function from inside Qt's own code and answers what it threw, if anything.
    std::exception_ptr (*call_from_qt)(const std::function<void()>& f) = nullptr;
    // Throws std::out_of_range from inside Qt's own code, through to the caller.
    void (*throw_from_qt)() = nullptr;
    // The number and a text that went through Qt, written by a stream; the caller deletes it.
    std::string* (*text)(double number) = nullptr;
};

} // namespace probe

extern "C" void probe_runtime(probe::runtime* out);
