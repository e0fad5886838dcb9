// run-addon as file managers call it: the selection on the command line as paths or file URIs,
// or NUL-separated on standard input or in a file, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <elf.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "Journey.h"

namespace {

using test::Journey;

// Characters that a file manager passes as they are and a shell would take apart.
const std::vector<std::string> kNames = {"two words",   "it's \"quoted\"", "$HOME and `x`",
                                         "back\\slash", "new\nline",       "-dash"};

// Escapes byte by byte and keeps only letters, digits and "/-._", so "two words" becomes
// "two%20words" and a newline becomes "%0A". The slash stays, as it separates the parts of the
// path.
std::string uri_of(const std::string& path)
{
    std::string uri = "file://";
    // The bytes are taken as unsigned because isalnum is undefined for other negative values than
    // EOF, and a negative char would print as eight hexadecimal digits instead of two.
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_') {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the NUL.
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// Joins "a" and "b" to "a", NUL, "b", with one more NUL at the end when terminated is set. Both
// forms must be read as the same two names.
std::string nul_joined(const std::vector<std::string>& names, bool terminated)
{
    std::string bytes;
    for (const std::string& name : names) {
        // Bytes already present mean that a name came before. This holds because the names passed
        // in are full paths or URIs and so not empty.
        if (!bytes.empty())
            bytes += '\0';
        bytes += name;
    }
    if (terminated)
        bytes += '\0';
    return bytes;
}

// Gives each test its own copy of an add-on, a command stored in that copy that prints what it was
// given, and one file for each name in kNames. Tests call host() to run the program and compare
// its output with shown().
class RunAddon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The commands are stored in this copy, so the built program stays as it is for the other
        // tests.
        fImage = test::copy_with_attributes(test::program("Solvane"), fJourney.folder() + "/Show");
        // printf repeats its format for each argument, so two paths print as "<path1><path2>",
        // followed by the folder in brackets. The brackets show where a name begins and ends, even
        // one with spaces or a newline.
        test::store_command(fImage, "printf '<%s>' $$$filepathlist$$$; printf '[%s]' "
                                    "$$$folderpath$$$");
        // The files must exist, since a selected name without a file is refused.
        for (const std::string& name : kNames)
            test::write_file(fJourney.file(name), "");
        for (const std::string& name : kNames)
            fPaths.push_back(fJourney.file(name));
    }
    // Puts the program in front of the arguments and passes input as its standard input. UI_SCRIPT
    // names an empty file, so the run has a scripted user who does nothing.
    test::ProcessResult host(const std::vector<std::string>& arguments,
                             const std::string& input = "")
    {
        std::vector<std::string> argv = {test::program("run-addon")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string script = fJourney.folder() + "/no-actions";
        test::write_file(script, "");
        return test::run_process(argv,
                                 {"XDG_CONFIG_HOME=" + fJourney.settings(), "UI_SCRIPT=" + script},
                                 fJourney.files(), input);
    }
    // Builds the text that the command from SetUp prints. The paths "/f/a" and "/f/b" with the
    // folder "/f" give "</f/a></f/b>[/f]".
    std::string shown(const std::vector<std::string>& paths, const std::string& folder)
    {
        std::string out;
        for (const std::string& path : paths)
            out += "<" + path + ">";
        return out + "[" + folder + "]";
    }

    Journey fJourney;
    std::string fImage;
    std::vector<std::string> fPaths;
};

// Sends the same six files in each form and expects the same output each time, so a form that
// splits, unescapes or reorders a name differently stands out.
TEST_F(RunAddon, TheSelectionArrivesExactlyInEveryForm)
{
    std::string list = fJourney.folder() + "/selection";
    // Written without a final NUL, while the first row for standard input has one, so both endings
    // are covered.
    test::write_file(list, nul_joined(fPaths, false));
    std::vector<std::string> uris;
    for (const std::string& path : fPaths)
        uris.push_back(uri_of(path));
    // The image is named by a URI here too, not only the selection.
    std::vector<std::string> withUris = {uri_of(fImage), "--"};
    withUris.insert(withUris.end(), uris.begin(), uris.end());
    std::vector<std::string> plain = {fImage, "--"};
    plain.insert(plain.end(), fPaths.begin(), fPaths.end());

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
    };
    const Case cases[] = {
        {"paths", plain, ""},
        {"URIs", withUris, ""},
        {"standard input, terminated", {fImage, "--files0-from=-"}, nul_joined(fPaths, true)},
        {"standard input as URIs", {fImage, "--files0-from", "-"}, nul_joined(uris, false)},
        {"a file", {"--files0-from", list, fImage}, ""},
        {"a file named by URI", {fImage, "--files0-from=" + uri_of(list)}, ""},
    };
    for (const Case& c : cases) {
        test::ProcessResult result = host(c.arguments, c.input);
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, shown(fPaths, fJourney.files())) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }

    // The files lie in files() but the folder given is the one above it, so the output shows that
    // the option wins over the folder of the selected files.
    test::ProcessResult result =
        host({fImage, "--folder=" + uri_of(fJourney.folder()), "--files0-from=-"},
             nul_joined(fPaths, true));
    EXPECT_EQ(result.out, shown(fPaths, fJourney.folder())) << "--folder goes with a list";
    result = host({fImage, "--files0-from=-"}, "");
    // printf uses its format once even without arguments.
    EXPECT_EQ(result.out, "<>[" + fJourney.files() + "]") << "an empty list selects nothing";
}

TEST_F(RunAddon, BadSelectionsAreRefusedAndNothingRuns)
{
    using namespace std::string_literals;
    std::string list = fJourney.folder() + "/selection";
    test::write_file(list, fPaths[0] + "\0\0"s + fPaths[1]);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string says;
    };
    const Case cases[] = {
        {{fImage, "--files0-from", list}, "", list + ": empty name after 1 names"},
        {{fImage, "--files0-from=-"}, fPaths[0] + "\0ghost"s, "ghost: No such file or directory"},
        {{fImage, "--files0-from=-", fPaths[0]}, "", "give one or the other"},
        {{fImage, "--files0-from=-", "--files0-from=-"}, "", "--files0-from is given twice"},
        {{fImage, "--files0-from"}, "", "--files0-from needs a file"},
        {{fImage, "--files0-from", fJourney.folder() + "/none"}, "", "none: No such file"},
        {{fImage, "--files0-from", fJourney.files()}, "", "Is a directory"},
        {{fImage, "file://elsewhere.example/x"}, "", "not on this one"},
        {{fImage, "smb://server.invalid/share/x"}, "", "has no local path"},
        {{fImage, "--folder="}, "", "--folder needs a directory"},
        {{fImage, "--frobnicate"}, "", "--frobnicate: No such file"}, // a name after IMAGE
        {{"--frobnicate", fImage}, "", "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        test::ProcessResult result = host(c.arguments, c.input);
        EXPECT_EQ(result.status, 2) << c.says;
        EXPECT_EQ(result.err.find("run-addon: "), 0u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.says;
    }
}

TEST_F(RunAddon, HelpAndVersion)
{
    test::ProcessResult help = host({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.find("usage: run-addon IMAGE [--folder DIR] [PATH...]\n"), 0u);
    EXPECT_NE(help.out.find("--files0-from=FILE"), std::string::npos);
    // The option counts even after the image and with a path behind it, and the output equals that
    // of --help alone.
    EXPECT_EQ(host({fImage, "--help", fPaths[0]}).out, help.out) << "and nothing runs";
    test::ProcessResult version = host({"--version"});
    EXPECT_EQ(version.status, 0);
    // The compiler joins the three literals, so KIT_VERSION must be a string literal.
    EXPECT_EQ(version.out, "run-addon " KIT_VERSION "\n");
}

// With no screen at all (no display, no scripted user, no terminal: a session of its own), a
// program that had a window or a menu to show fails with its message; one that had nothing to
// show succeeds.
TEST_F(RunAddon, WhatCouldShowNothingAtAllFails)
{
    test::store_command(fImage, "echo ran");
    struct Case {
        std::vector<std::string> argv;
        std::string display;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{test::program("Kestrune")}, "", 1, "cannot show the window \"Kestrune\": no display"},
        {{test::program("run-addon"), test::program("Kestrune"), fPaths[0]},
         "",
         1,
         "cannot show the menu"},
        {{test::program("Kestrune")},
         test::x_display_without_server(),
         1,
         "desktop display: cannot"},
        {{test::program("run-addon"), fImage, fPaths[0]}, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/setsid", "-w"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        test::ProcessResult result = test::run_process(
            argv,
            {"XDG_CONFIG_HOME=" + fJourney.settings(), "DISPLAY=" + c.display,
             "WAYLAND_DISPLAY=", "UI_SCRIPT=", "UI_DESKTOP_SCRIPT=", "QT_QPA_PLATFORM="},
            fJourney.files());
        EXPECT_EQ(result.status, c.status) << c.argv.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

// Far more than fits on a command line: 100,000 names of 40 bytes are 4 MB, twice the whole
// argument space of a program.
TEST_F(RunAddon, AHundredThousandFilesThroughStandardInput)
{
    std::string dir = fJourney.folder() + "/many";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string input, expected;
    for (int i = 0; i < 100000; i++) {
        // File 7 is named "selected file number 000007, a long name", which is 40 bytes and fits
        // with its NUL.
        char name[64];
        snprintf(name, sizeof(name), "selected file number %06d, a long name", i);
        std::string path = dir + "/" + name;
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        fclose(f);
        // Every path gets its own NUL, the last one included, so the list is terminated.
        input += path + '\0';
        expected += std::string(name) + "\n";
    }
    std::string out = fJourney.folder() + "/names";
    // The command writes to a file, which the test reads once the program has ended. It prints
    // names without their folder, one on each line, to match expected.
    test::store_command(fImage, "printf '%s\\n' $$$filenamelist$$$ > " + out);
    test::ProcessResult result = host({fImage, "--files0-from=-"}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both texts of about 4 MB
    // on a failure.
    EXPECT_TRUE(test::read_file(out) == expected) << "every name, in order";
}

// A stream that never ends stops at the bound of a selection, with a message that names it,
// before the host takes more than about 1 GiB; one that starts with an empty name (the zeros
// of /dev/zero) stops at its first byte. Nothing runs.
TEST_F(RunAddon, AnEndlessSelectionStopsAtItsBound)
{
    test::Watchdog watchdog(std::chrono::seconds(100));
    const std::string host_line =
        "exec '" + test::program("run-addon") + "' '" + fImage + "' --files0-from=-";
    const std::string limit = "; a selection holds at most 10000000 names and 512 MiB of them";
    struct Case {
        const char* what;
        std::string line; // a shell line that feeds the host
        std::string says;
    };
    const Case cases[] = {
        {"zeros", "exec <" + std::string("/dev/zero") + "; " + host_line,
         "standard input: empty name after 0 names\n"},
        {"short names", "yes a | tr '\\n' '\\0' | " + host_line,
         "standard input: more than 10000000 names" + limit + "\n"},
        {"long names", "yes \"$(printf '%0200d' 0)\" | tr '\\n' '\\0' | " + host_line,
         "standard input: more than 536870912 bytes of names" + limit + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script = fJourney.folder() + "/no-actions";
        test::write_file(script, "");
        test::ProcessResult result =
            test::run_process({"/bin/sh", "-c", c.line}, {"UI_SCRIPT=" + script});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.find("run-addon: " + c.says), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The largest of the processes this test started and waited for: the hosts.
    struct rusage children {};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 1024L * 1024) << "KiB at the peak";
#endif
}

// The segments of an ELF image, as its program headers describe them.
std::vector<Elf64_Phdr> segments_of(const std::string& image)
{
    std::string bytes = test::read_file(image);
    Elf64_Ehdr header;
    memcpy(&header, bytes.data(), sizeof header);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    memcpy(segments.data(), bytes.data() + header.e_phoff, segments.size() * sizeof(Elf64_Phdr));
    return segments;
}

// Where the loaded part of an ELF image ends in its file: past the last byte of a segment that
// loading it maps.
uint64_t loaded_end(const std::string& image)
{
    uint64_t end = 0;
    for (const Elf64_Phdr& segment : segments_of(image))
        if (segment.p_type == PT_LOAD)
            end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    return end;
}

// An image cut short anywhere in what loading it maps (a copy or a download that stopped) is
// refused with a message that names it, exit status 2, and nothing runs: never a signal. Started
// as a program, the kernel refuses it (its interpreter entry comes last), never the loader's
// crash.
TEST_F(RunAddon, ADamagedImageIsRefusedWithAMessageNeverASignal)
{
    const std::string image = test::read_file(fImage);
    const uint64_t end = loaded_end(fImage);
    ASSERT_GT(end, 4096u);
    std::vector<uint64_t> cuts = {0, 1, 63, 64, 200, end - 1};
    for (uint64_t cut = 4096; cut < end; cut += end / 40)
        cuts.push_back(cut);
    std::string cutImage = fJourney.folder() + "/Cut short";
    for (uint64_t cut : cuts) {
        SCOPED_TRACE(cut);
        test::write_file(cutImage, image.substr(0, cut));
        test::ProcessResult result = host({cutImage, fPaths[0]});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err.find("run-addon: cannot load " + cutImage + ": "), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        ASSERT_EQ(chmod(cutImage.c_str(), 0755), 0);
        test::ProcessResult started = test::run_process({cutImage});
        EXPECT_EQ(started.status, -1) << "it ran, or died: " << started.status;
        EXPECT_EQ(started.err.find("cannot start " + cutImage + ": "), 0u) << started.err;
    }
    // What lies after the loaded part (the resources, the symbols for debuggers) is not needed
    // to load the image.
    test::write_file(cutImage, image.substr(0, end));
    test::ProcessResult result = host({cutImage, fPaths[0]});
    EXPECT_EQ(result.err.find("damaged"), std::string::npos) << result.err;
}

// The interpreter entry is the last of what the images load, which is what makes the kernel
// refuse an image cut anywhere before it.
TEST(ImageLayout, TheInterpreterEntryEndsWhatIsLoaded)
{
    for (const char* name : {"Kestrune", "Solvane"}) {
        uint64_t interpEnd = 0;
        for (const Elf64_Phdr& segment : segments_of(test::program(name)))
            if (segment.p_type == PT_INTERP)
                interpEnd = segment.p_offset + segment.p_filesz;
        EXPECT_EQ(interpEnd, loaded_end(test::program(name))) << name;
    }
}

} // namespace
