// The installed tree: installed to a prefix, then moved elsewhere, it runs with nothing of the
// build folder, through its own host, with the scripted user (the packages made from the same
// rules: PackageTest.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <map>
#include <sys/xattr.h>
#include <unistd.h>

#include "Inspect.h"
#include "Journey.h"

namespace {

namespace fs = std::filesystem;
using test::kits_of;
using test::runpath;

const char kEdit[] = "Edit\xE2\x80\xA6";

// The width and height of a PNG, from its header.
std::pair<int, int> png_size(const std::string& path)
{
    std::string png = test::read_file(path);
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 |
               int(uint8_t(png[at + 2])) << 8 | int(uint8_t(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

class InstalledTree : public ::testing::Test {
protected:
    // One installation for the suite, moved away from the prefix it was installed to.
    static void SetUpTestSuite()
    {
        sDir = new test::TempDir;
        std::string prefix = *sDir / "prefix";
        sInstall =
            test::run_process({CMAKE_COMMAND, "--install", test::build_dir(), "--prefix", prefix});
        sTree = *sDir / "moved/to another place";
        fs::create_directories(fs::path(sTree).parent_path());
        fs::rename(prefix, sTree);
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }
    void SetUp() override { ASSERT_EQ(sInstall.status, 0) << sInstall.out << sInstall.err; }

    static std::string tree(const std::string& inside) { return sTree + "/" + inside; }

    static test::TempDir* sDir;
    static test::ProcessResult sInstall;
    static std::string sTree;
};

test::TempDir* InstalledTree::sDir = nullptr;
test::ProcessResult InstalledTree::sInstall;
std::string InstalledTree::sTree;

TEST_F(InstalledTree, EverythingIsInItsPlaceAndNamesNothingOfTheBuild)
{
    const std::string kits = KIT_PRIVATE_LIBDIR;
    const std::string docs = "share/" KIT_PACKAGE_NAME;
    const std::string files[] = {
        kits + "/libkits.so",
        kits + "/libkits_qt.so",
        kits + "/libkits_terminal.so",
        "share/applications/Ovelsted-Kestrune.desktop",
        "share/applications/Ovelsted-Solvane.desktop",
        "share/man/man1/Kestrune.1.gz",
        "share/man/man1/Solvane.1.gz",
        "share/man/man1/run-addon.1.gz",
        "share/man/man1/addon-menus.1.gz",
        docs + "/snippets/lfrc",
        docs + "/snippets/rc.conf",
        docs + "/snippets/nnn/kestrune",
        docs + "/snippets/nnn/solvane-copy",
        docs + "/snippets/mc.menu",
        "share/doc/" KIT_PACKAGE_NAME "/copyright",
        "share/doc/" KIT_PACKAGE_NAME "/changelog.gz",
    };
    for (const std::string& file : files)
        EXPECT_TRUE(fs::is_regular_file(tree(file))) << file;
    std::set<std::string> programs;
    for (const auto& entry : fs::directory_iterator(tree("bin")))
        programs.insert(entry.path().filename());
    EXPECT_EQ(programs, (std::set<std::string>{"Kestrune", "Solvane", "addon-menus", "run-addon"}))
        << "only what users run";

    // Every run path leads from the file to the kits of its own tree, wherever it is.
    for (const std::string& file : test::elf_files(sTree)) {
        std::string expected =
            file.find("/bin/") != std::string::npos ? "$ORIGIN/" KIT_LIB_FROM_BIN : "(none)";
        EXPECT_EQ(runpath(file), expected) << file;
    }
    for (const char* program : {"bin/Kestrune", "bin/run-addon", "bin/addon-menus"})
        EXPECT_EQ(kits_of(tree(program)), tree("bin/" KIT_LIB_FROM_BIN "/libkits.so")) << program;
    for (const char* image : {"bin/Kestrune", "bin/Solvane"}) {
        char value[64] = {};
        EXPECT_GT(getxattr(tree(image).c_str(), "user.BEOS:APP_SIG", value, sizeof(value)), 4)
            << image << ": stamped again on the installed file";
    }

    for (const char* image : {"Kestrune", "Solvane"}) {
        std::string icons = tree("share/icons/hicolor/");
        for (int size : {16, 32, 48, 64, 128, 256}) {
            std::string png = icons + std::to_string(size) + "x" + std::to_string(size) +
                              "/apps/Ovelsted-" + image + ".png";
            EXPECT_EQ(png_size(png), std::make_pair(size, size)) << png;
            // Compressed: blocks of equal pixels take a few bytes each.
            EXPECT_LT(fs::file_size(png), 4096u) << png;
        }
        std::string svg = icons + "scalable/apps/Ovelsted-" + image + ".svg";
        std::string rendered = *sDir / (std::string(image) + ".png");
        test::ProcessResult drawn = test::run_process(
            {"/usr/bin/rsvg-convert", "-w", "96", "-h", "96", "-o", rendered, svg});
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_EQ(png_size(rendered), std::make_pair(96, 96));

        std::string entry = tree("share/applications/Ovelsted-" + std::string(image) + ".desktop");
        test::ProcessResult valid = test::run_process({"/usr/bin/desktop-file-validate", entry});
        EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "") << entry;
        EXPECT_NE(test::read_file(entry).find("\nIcon=Ovelsted-" + std::string(image) + "\n"),
                  std::string::npos);
    }
    for (const char* page : {"Kestrune", "Solvane", "run-addon", "addon-menus"}) {
        std::string source = tree("share/man/man1/" + std::string(page) + ".1.gz");
        test::ProcessResult man = test::run_process(
            {"/bin/sh", "-c", "gzip -dc \"$0\" | groff -man -Tutf8 -ww -z", source});
        EXPECT_EQ(man.status, 0) << page;
        EXPECT_EQ(man.err, "") << page;
    }
}

// Software centres list both programs: their AppStream data validates together with the
// desktop entries it launches, shows screenshots of the project's own (docs/screenshots, as
// published under the web site) and names the project's version as the newest release.
TEST_F(InstalledTree, TheAppStreamDataValidatesWithTheDesktopEntries)
{
    if (access("/usr/bin/appstreamcli", X_OK) != 0)
        GTEST_SKIP() << "appstreamcli (appstream) is not installed";
    test::ProcessResult valid = test::run_process(
        {"/usr/bin/appstreamcli", "validate-tree", "--no-net", "--pedantic", sTree});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    for (const std::string image : {"Kestrune", "Solvane"}) {
        std::string program = image == "Kestrune" ? "kestrune" : "solvane";
        std::string metainfo = test::read_file(
            tree("share/metainfo/" KIT_APPSTREAM_PREFIX "." + program + ".metainfo.xml"));
        EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">Ovelsted-" + image +
                                ".desktop</launchable>"),
                  std::string::npos)
            << metainfo;
        EXPECT_EQ(metainfo.find("<release "), metainfo.find("<release version=\"" KIT_VERSION "\""))
            << metainfo;
        int screenshots = 0;
        const std::string open = "<image>" KIT_SCREENSHOTS_URL "/";
        for (size_t at = metainfo.find("<image>"); at != std::string::npos;
             at = metainfo.find("<image>", at + 1)) {
            ASSERT_EQ(metainfo.compare(at, open.size(), open), 0) << metainfo.substr(at, 80);
            std::string leaf =
                metainfo.substr(at + open.size(), metainfo.find("</image>", at) - at - open.size());
            EXPECT_TRUE(fs::is_regular_file(KIT_SOURCE_DIR "/docs/screenshots/" + leaf)) << leaf;
            screenshots++;
        }
        EXPECT_GT(screenshots, 0) << image;
    }
}

// Every program and library is built as distributions build theirs (the checked functions only
// where the optimizer runs and no sanitizer), and the images, which the linker makes shared
// objects, carry the entry through which a debugger finds their libraries.
TEST_F(InstalledTree, EveryElfFileIsHardenedAndTheImagesAreDebuggable)
{
    if (access("/usr/bin/hardening-check", X_OK) != 0)
        GTEST_SKIP() << "hardening-check (devscripts) is not installed";
    std::vector<std::string> elves = test::elf_files(sTree);
    ASSERT_FALSE(elves.empty());
    for (const std::string& file : elves)
        EXPECT_EQ(test::hardening_missing(file, KIT_FORTIFIED), "") << file;
    for (const char* image : {"bin/Kestrune", "bin/Solvane"}) {
        test::ProcessResult dynamic = test::run_process({"/usr/bin/readelf", "-d", tree(image)});
        EXPECT_NE(dynamic.out.find("(DEBUG)"), std::string::npos) << image;
    }
}

// The moved tree, used as a person would: the add-ons folder from its first use, Kestrune's
// menu and editor through the installed host, and a plain copy of Solvane that is given its
// command by its own editor and then run from the host.
TEST_F(InstalledTree, TheMovedTreeRunsThroughItsOwnHost)
{
    test::Journey journey;
    std::string home = journey.folder() + "/home";
    std::string data = home + "/.local/share";
    std::string addons = data + "/add-ons/file-manager";
    // Every folder the tool may look at is the journey's: none of the caller's.
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + data,
                                    "XDG_CONFIG_HOME=" + journey.settings(),
                                    "XDG_CONFIG_DIRS=" + journey.folder() + "/system"};
    test::ProcessResult made = test::run_process({tree("bin/addon-menus"), "--all"}, env);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(fs::read_symlink(data + "/add-ons/file-manager/" KIT_LIB_FROM_BIN),
              tree(KIT_PRIVATE_LIBDIR));

    fs::create_directories(journey.settings() + "/Ovelsted-Kestrune");
    test::write_file(journey.settings() + "/Ovelsted-Kestrune/names",
                     "printf '[%s]' $$$filenamelist$$$");
    test::write_file(journey.file("a b"), "");
    test::ProcessResult menu =
        journey.run({tree("bin/run-addon"), addons + "/Kestrune", "a b"}, {"menu \"names\""}, env);
    EXPECT_EQ(menu.status, 0) << menu.err;
    EXPECT_EQ(menu.out, "[a b]");
    EXPECT_NE(journey.transcript.find(" at (100,100): \"names\" --- \""), std::string::npos)
        << journey.transcript;
    test::ProcessResult editor =
        journey.run({tree("bin/run-addon"), addons + "/Kestrune", "a b"},
                    {std::string("menu \"") + kEdit + "\"", "window \"Kestrune\"",
                     "choose \"Kestrune\" \"Commands\" \"names\"", "close \"Kestrune\""},
                    env);
    EXPECT_EQ(editor.status, 0) << editor.err;
    EXPECT_NE(journey.transcript.find("text \"Kestrune\" #1 \"printf '[%s]' $$$filenamelist$$$\""),
              std::string::npos)
        << journey.transcript;

    std::string tool = addons + "/Pack it";
    ASSERT_EQ(test::run_process({"/bin/cp", tree("bin/Solvane"), tool}).status, 0);
    EXPECT_EQ(kits_of(tool), data + "/add-ons/file-manager/" KIT_LIB_FROM_BIN "/libkits.so")
        << "a copy in the add-ons folder finds the kits through the folder's link";
    test::ProcessResult edited =
        journey.run({tool},
                    {"window \"Pack it\"", "type \"Pack it\" #1 \"echo packed $$$filenamelist$$$\"",
                     "press \"Pack it\" \"Save\""},
                    env);
    EXPECT_EQ(edited.status, 0) << edited.err;
    test::ProcessResult ran = journey.run({tree("bin/run-addon"), tool, "a b"}, {}, env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "packed a b\n");

    ASSERT_EQ(test::run_process({tree("bin/addon-menus")}, env).status, 0);
    EXPECT_NE(test::read_file(journey.settings() + "/Thunar/uca.xml").find("<name>Pack it</name>"),
              std::string::npos);
}

// Every entry under a folder: its kind, a link's target, a file's contents and mode.
std::map<std::string, std::string> home_snapshot(const std::string& home)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        std::string what;
        if (entry.is_symlink())
            what = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            what = "folder";
        else
            what = "file " + std::to_string(int(entry.status().permissions())) + " " +
                   test::read_file(entry.path());
        entries[entry.path().string().substr(home.size())] = what;
    }
    return entries;
}

// A user who made the add-ons folder with images of their own gets back, after --remove, the
// home exactly as it was before the first run: every file, link and folder made for the entries
// is gone. The user unit names the installed addon-menus.
TEST_F(InstalledTree, RemoveLeavesTheHomeAsItWasAndTheUserUnitRunsTheWatcher)
{
    test::TempDir dir;
    std::string home = dir.path() + "/home";
    std::string addons = home + "/.local/share/add-ons/file-manager";
    fs::create_directories(addons);
    ASSERT_EQ(test::run_process({"/bin/cp", "-a", tree("bin/Solvane"), addons + "/Mine"}).status,
              0);
    fs::create_symlink(tree("bin/Kestrune"), addons + "/Kestrune");
    std::map<std::string, std::string> before = home_snapshot(home);
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                    "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_CONFIG_DIRS=" + dir.path() + "/none"};
    test::ProcessResult made = test::run_process({tree("bin/addon-menus"), "--all"}, env);
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(fs::is_symlink(addons + "/" KIT_LIB_FROM_BIN))
        << "the link through which copies find the kits";
    ASSERT_NE(home_snapshot(home), before);
    test::ProcessResult removed = test::run_process({tree("bin/addon-menus"), "--remove"}, env);
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(home_snapshot(home), before);

    std::string unit = test::read_file(tree("share/systemd/user/addon-menus.service"));
    // Installed to the prefix before the tree was moved.
    EXPECT_NE(
        unit.find("\nExecStart=" + std::string(*sDir / "prefix") + "/bin/addon-menus --watch\n"),
        std::string::npos)
        << unit;
}

// The programs of the build tree look for libraries in absolute folders only: a run path with
// an empty or relative entry would have the loader take a library of that name from whatever
// folder the program is started in.
TEST(BuildTree, ProgramsTakeNoLibraryFromTheFolderTheyAreStartedIn)
{
    test::TempDir dir;
    for (const char* library : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"})
        test::write_file(dir / library, "not a library");
    for (const char* program :
         {"Kestrune", "Solvane", "run-addon", "addon-menus", "kit-resources"}) {
        std::string path = test::build_dir() + "/bin/" + program;
        std::string entries = runpath(path) + ":";
        for (size_t at = 0, end; (end = entries.find(':', at)) != std::string::npos; at = end + 1)
            EXPECT_EQ(entries[at], '/') << program << ": " << entries.substr(at, end - at);
        // The loader resolves every library the program needs, and stops before it runs.
        test::ProcessResult loaded =
            test::run_process({path}, {"LD_TRACE_LOADED_OBJECTS=1"}, dir.path());
        EXPECT_EQ(loaded.status, 0) << program << ": " << loaded.err;
        EXPECT_EQ(loaded.out.find(dir.path()), std::string::npos) << program << ": " << loaded.out;
        EXPECT_NE(loaded.out.find("libkits.so => " + test::build_dir() + "/platform/"),
                  std::string::npos)
            << loaded.out;
    }
}

} // namespace
