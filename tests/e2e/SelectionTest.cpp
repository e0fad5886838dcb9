// The selection as the add-on host hands it over, through the real host, Solvane and a real
// shell: whatever form a path is given in, the command receives the entry itself, the same
// for a few entries (each looked up) as for many (their folder listed once).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "Journey.h"

namespace {

using test::Journey;

// Enough entries beside the ones under test for the host to list their folder.
constexpr int kMany = 100;

class HostSelection : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        fImage = test::copy_with_attributes(test::program("Solvane"), fJourney.folder() + "/Show");
        test::store_command(fImage, "printf '[%s]' $$$filepathlist$$$; printf '<%s>' "
                                    "$$$filenamelist$$$; printf '{%s}' $$$folderpath$$$");
        char real[PATH_MAX];
        ASSERT_NE(realpath(fJourney.files().c_str(), real), nullptr);
        fFiles = real;
        if (GetParam()) {
            for (int i = 0; i < kMany; i++)
                test::write_file(fJourney.file("padding " + std::to_string(i)), "");
        }
    }

    // The host with the given paths (the padding first, when there is some), run from the
    // folder of files.
    test::ProcessResult add_on(const std::vector<std::string>& paths)
    {
        std::vector<std::string> argv = {test::program("run-addon"), fImage};
        if (GetParam()) {
            for (int i = 0; i < kMany; i++)
                argv.push_back("padding " + std::to_string(i));
        }
        argv.insert(argv.end(), paths.begin(), paths.end());
        return fJourney.run(argv);
    }

    // What the command prints for the entries named by folder path and name.
    std::string shown(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string paths, names;
        if (GetParam()) {
            for (int i = 0; i < kMany; i++) {
                paths += "[" + fFiles + "/padding " + std::to_string(i) + "]";
                names += "<padding " + std::to_string(i) + ">";
            }
        }
        for (const auto& [folder, name] : entries) {
            paths += "[" + (folder == "/" ? "/" + name : folder + "/" + name) + "]";
            names += "<" + name + ">";
        }
        // The folder handed over is that of the first entry.
        std::string folder = GetParam() || entries.empty() ? fFiles : entries.front().first;
        return paths + names + "{" + folder + "}";
    }

    Journey fJourney;
    std::string fImage;
    std::string fFiles; // the folder of files, by its real path
};

TEST_P(HostSelection, AnyFormOfAPathNamesTheEntryItself)
{
    test::write_file(fJourney.file("a"), "");
    test::write_file(fJourney.file("new\nline"), "");
    ASSERT_EQ(mkdir(fJourney.file("sub").c_str(), 0700), 0);
    test::write_file(fJourney.file("sub") + "/b", "");
    ASSERT_EQ(symlink("a", fJourney.file("link").c_str()), 0);
    ASSERT_EQ(symlink("sub", fJourney.file("folder link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", fJourney.file("dangling").c_str()), 0);
    std::string sub = fFiles + "/sub";
    struct Case {
        std::string given;
        std::string folder, name; // of the entry the command must see
    };
    const Case cases[] = {
        {"a", fFiles, "a"},
        {"./a", fFiles, "a"},
        {"sub/../a", fFiles, "a"},
        {"../files/./a", fFiles, "a"},
        {fJourney.file("a"), fFiles, "a"},
        {"new\nline", fFiles, "new\nline"},
        {"link", fFiles, "link"},               // the link itself, not what it names
        {"dangling", fFiles, "dangling"},       // a link to nothing exists all the same
        {"folder link/b", sub, "b"},            // a linked folder by its real path
        {"sub/", fFiles, "sub"},                // a folder, given with a slash
        {"folder link", fFiles, "folder link"}, // a link to a folder is the link
        {".", fFiles.substr(0, fFiles.rfind('/')), "files"},
        {"sub/..", fFiles.substr(0, fFiles.rfind('/')), "files"},
    };
    for (const Case& c : cases) {
        test::ProcessResult result = add_on({c.given});
        EXPECT_EQ(result.status, 0) << c.given << ": " << result.err;
        EXPECT_EQ(result.out, shown({{c.folder, c.name}})) << c.given;
    }
    // All at once, in their order.
    std::vector<std::string> given;
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Case& c : cases) {
        given.push_back(c.given);
        expected.emplace_back(c.folder, c.name);
    }
    test::ProcessResult result = add_on(given);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, shown(expected));
}

TEST_P(HostSelection, AnEntryThatDoesNotExistIsRefusedAndNothingRuns)
{
    test::write_file(fJourney.file("a"), "");
    test::write_file(fJourney.file("file"), "");
    struct Case {
        std::vector<std::string> given;
        const char* refusal;
    };
    const Case cases[] = {
        {{"a", "ghost", "a"}, "run-addon: ghost: No such file or directory\n"},
        {{"a", "sub/../a"}, "run-addon: sub/../a: No such file or directory\n"},
        {{"file/"}, "run-addon: file/: Not a directory\n"},
        {{"a", "a/b"}, "run-addon: a/b: Not a directory\n"},
        {{"ghost", "again"}, "run-addon: ghost: No such file or directory\n"}, // the first
    };
    for (const Case& c : cases) {
        test::ProcessResult result = add_on(c.given);
        EXPECT_EQ(result.status, 2) << c.given.back();
        EXPECT_EQ(result.err, c.refusal);
        EXPECT_EQ(result.out, "") << "nothing ran";
    }
}

INSTANTIATE_TEST_SUITE_P(FewAndMany, HostSelection, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "AmongMany" : "Alone";
                         });

} // namespace
