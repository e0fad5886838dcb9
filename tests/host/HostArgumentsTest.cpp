// Paths, file URIs and NUL-separated selections as the add-on host reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "HostArguments.h"

namespace {

// Runs two tables of cases, one through host::local_path and one through host::path_list. Each row
// pairs an input with the result expected or with words that the refusal must contain. Both calls
// return a kit::Result: is_done() tells whether the input was taken, and reason() is searched for
// those words. Every row starts with a fresh path or list, so no row depends on an earlier one.
TEST(LocalPath, PathsAndFileUris)
{
    // Zeroed, and one byte is held back from gethostname, so even a name that fills the rest ends
    // with a NUL.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    const std::string host = name;
    struct Case {
        std::string argument;
        std::string path; // empty: refused
        const char* says = "";
    };
    // The host part is dropped when it is empty, localhost or this machine's own name. '#' and '?'
    // stay part of the file name.
    const Case cases[] = {
        {"/tmp/a b", "/tmp/a b"},
        {"relative/x", "relative/x"},
        {"a:b", "a:b"}, // a name with a colon is no URI
        {"./http://x", "./http://x"},
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"file:///tmp/%22q%27%24%5C%25", "/tmp/\"q'$\\%"},
        {"FILE:///x", "/x"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file://" + host + "/tmp/x", "/tmp/x"},
        {"file:/tmp/x", "/tmp/x"},
        {"file:///tmp/%C3%A9t%C3%A9", "/tmp/\xC3\xA9t\xC3\xA9"},
        {"file:///tmp/a#b?c", "/tmp/a#b?c"},
        {"file://localhost", "/"},
        {"file://elsewhere.example/tmp/x", "", "names a file on the host \"elsewhere.example\""},
        {"sftp://host.invalid/tmp/x", "", "has no local path"},
        {"trash:///x", "", "has no local path"},
        {"file:///tmp/%2", "", "two hexadecimal digits"},
        {"file:///tmp/%zz", "", "two hexadecimal digits"},
        {"file:///tmp/a%00b", "", "no NUL"},
    };
    for (const Case& c : cases) {
        std::string path;
        kit::Result local = host::local_path(c.argument, &path);
        const std::string& error = local.reason();
        EXPECT_EQ(local.is_done(), !c.path.empty()) << c.argument << ": " << error;
        if (local.is_done()) {
            EXPECT_EQ(path, c.path) << c.argument;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            // Position 0: the reason starts with the argument as given, its escapes not decoded.
            EXPECT_EQ(error.find(c.argument), 0u) << "the message names the argument: " << error;
        }
    }
}

TEST(PathList, NulSeparatedNamesTerminatedOrNotAndNoEmptyName)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> names;
        bool ok = true;
    };
    using namespace std::string_literals;
    // The s suffix keeps the NULs: "a\0"s has two bytes, while a plain literal would end at the
    // first NUL and leave "a".
    const Case cases[] = {
        {"", {}},
        {"a"s, {"a"}},
        {"a\0"s, {"a"}},
        {"a\0b c\0\n\0"s, {"a", "b c", "\n"}},
        {"a\0\0b"s, {}, false},
        {"\0"s, {}, false},
    };
    for (const Case& c : cases) {
        host::path_list list;
        kit::Result adopted = list.adopt(c.bytes);
        const std::string& error = adopted.reason();
        EXPECT_EQ(adopted.is_done(), c.ok) << c.bytes.size();
        if (!c.ok) {
            EXPECT_NE(error.find("empty name"), std::string::npos) << error;
            continue;
        }
        // A name added afterwards comes last and leaves the others as they were.
        list.add("added");
        // For the unterminated "a" this expects "a", "added", not one joined "aadded".
        std::vector<std::string> expected = c.names;
        expected.push_back("added");
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); i++) {
            names.emplace_back(list[i]);
            EXPECT_EQ(std::string(list.c_str(i)), names.back()) << "each ends with its NUL";
        }
        EXPECT_EQ(names, expected);
    }
}

} // namespace
