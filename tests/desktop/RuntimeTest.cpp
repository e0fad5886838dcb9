// The C++ runtime as the kits carry it. One runtime in a process that loads Qt after the kits
// started without it, as the add-on host does when an add-on shows something: a module linked
// against the system's C++ library, as Qt is, finds the kits' runtime (its objects are the
// kits'), exceptions pass both ways through Qt's own code, and what one side allocates or
// writes the other uses. And its number conversions, which set the rounding mode themselves.
#include <gtest/gtest.h>

#include <charconv>
#include <cfenv>
#include <dlfcn.h>
#include <iostream>
#include <locale>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "RuntimeProbe.h"
#include "TestSupport.h"

namespace {

bool mapped(const std::string& name)
{
    return test::read_file("/proc/self/maps").find(name) != std::string::npos;
}

TEST(CxxRuntime, QtLoadedLaterSharesTheKitsRuntime)
{
    ASSERT_FALSE(mapped("libQt6Core")) << "the test must start without Qt";
#if KIT_CXX_RUNTIME_IN_KITS
    // The runtime this process started with is the one in the kits' library.
    Dl_info where{};
    ASSERT_NE(dladdr(&std::cout, &where), 0);
    EXPECT_NE(std::string(where.dli_fname).find("libkits.so"), std::string::npos)
        << where.dli_fname;
#endif
    void* module = dlopen(RUNTIME_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_TRUE(mapped("libQt6Core"));
    auto get = reinterpret_cast<decltype(&probe_runtime)>(dlsym(module, "probe_runtime"));
    ASSERT_NE(get, nullptr);
    probe::runtime seen;
    get(&seen);

    EXPECT_EQ(seen.cout, &std::cout);
    EXPECT_EQ(seen.runtime_error, &typeid(std::runtime_error));
    EXPECT_EQ(seen.classic_locale, &std::locale::classic());
    EXPECT_EQ(seen.terminate, reinterpret_cast<void*>(std::get_terminate()));

    // Thrown here, through Qt's frames, caught there, and thrown again here.
    std::exception_ptr caught =
        seen.call_from_qt([] { throw std::runtime_error("thrown by the kits' side"); });
    ASSERT_TRUE(caught);
    try {
        std::rethrow_exception(caught);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "thrown by the kits' side");
    } catch (...) {
        ADD_FAILURE() << "caught as something else";
    }
    EXPECT_EQ(std::uncaught_exceptions(), 0);
    // Thrown there, through Qt's frames, caught here.
    EXPECT_THROW(seen.throw_from_qt(), std::out_of_range);
    EXPECT_EQ(std::uncaught_exceptions(), 0);

    // Made there, grown and freed here.
    std::string* text = seen.text(12345.5);
    EXPECT_EQ(*text, "12345.5 für Qt");
    text->append(1000, 'x');
    delete text;
}

// Numbers are read and written as if rounding to nearest, whatever the caller's rounding mode,
// and the caller has its mode back afterwards. (For long doubles the runtime sets the mode
// itself; 0.1 and 0.7 each read differently under every other mode.)
TEST(CxxRuntime, NumberConversionsRoundToNearestAndLeaveTheCallersMode)
{
    const std::string texts[] = {"0.1", "0.7"};
    long double nearest[2];
    for (size_t i = 0; i < 2; i++)
        std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), nearest[i]);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        long double read[2] = {};
        std::string written[2];
        for (size_t i = 0; i < 2; i++) {
            std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), read[i]);
            char text[64];
            written[i].assign(text, std::to_chars(text, text + sizeof(text), nearest[i]).ptr);
        }
        int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, mode);
        for (size_t i = 0; i < 2; i++) {
            EXPECT_EQ(read[i], nearest[i]) << texts[i] << " read in mode " << mode;
            EXPECT_EQ(written[i], texts[i]) << "written in mode " << mode;
        }
    }
}

} // namespace
