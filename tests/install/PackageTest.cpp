// The packages, built from the install rules, checked as a distribution's packager would check
// them: lintian (or rpmlint) finds nothing wrong, the ELF files are hardened and stripped and
// their debug information sits in the debug package under their build-ids, gdb on the installed
// Kestrune names the kits' functions and their source lines, and each package installs into a root
// of its own, runs there and is removed without a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "Inspect.h"
#include "Journey.h"

namespace {

namespace fs = std::filesystem;

bool installed(const char* tool) { return access(tool, X_OK) == 0; }

// The files of a folder that end in suffix.
std::vector<std::string> files_ending(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        if (name.size() > suffix.size() && name.ends_with(suffix))
            found.push_back(entry.path());
    }
    return found;
}

std::string build_id(const std::string& file)
{
    test::ProcessResult notes = test::run_process({"/usr/bin/readelf", "-n", file});
    size_t at = notes.out.find("Build ID: ");
    return at == std::string::npos ? ""
                                   : notes.out.substr(at + 10, notes.out.find('\n', at) - at - 10);
}

bool has_section(const std::string& file, const std::string& name)
{
    test::ProcessResult sections = test::run_process({"/usr/bin/readelf", "-S", "-W", file});
    return sections.out.find(" " + name + " ") != std::string::npos;
}

// Every file (not folder) below root, as a path from root.
std::vector<std::string> files_below(const std::string& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            found.push_back(entry.path().string().substr(root.size()));
    }
    return found;
}

// The files below root but those of the package manager's database (/var): none once the
// package is removed.
std::vector<std::string> files_left(const std::string& root)
{
    std::vector<std::string> left;
    for (const std::string& path : files_below(root)) {
        if (path.compare(0, 5, "/var/") != 0)
            left.push_back(path);
    }
    return left;
}

// The package has no attributes: the Solvane installed under root knows itself from its
// resources, and a command stored on it runs through the installed host.
void expect_installed_solvane_runs(const std::string& root, const std::string& from)
{
    test::Journey journey;
    std::string image = root + "/usr/bin/Solvane";
    test::store_command(image, "echo from " + from + " $$$filenamelist$$$");
    test::write_file(journey.file("x"), "");
    test::ProcessResult ran = journey.run({root + "/usr/bin/run-addon", image, "x"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "from " + from + " x\n");
}

// Every ELF file under files is stripped, and debug holds, under the file's build-id, which is
// what a debugger looks it up by, a file with the same build-id and the debug information.
// Answers the paths of those, from the root of debug, in order.
std::vector<std::string> debug_files_of(const std::string& files, const std::string& debug)
{
    std::vector<std::string> elves = test::elf_files(files);
    EXPECT_FALSE(elves.empty()) << files;
    std::vector<std::string> paths;
    for (const std::string& file : elves) {
        EXPECT_FALSE(has_section(file, ".symtab")) << file << ": stripped";
        EXPECT_FALSE(has_section(file, ".debug_info")) << file << ": stripped";
        std::string id = build_id(file);
        EXPECT_GT(id.size(), 2u) << file << ": has no build-id";
        if (id.size() <= 2)
            continue;
        std::string path =
            "/usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
        EXPECT_EQ(build_id(debug + path), id) << path << " for " << file;
        EXPECT_TRUE(has_section(debug + path, ".debug_info")) << path << " for " << file;
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A root of its own for dpkg: an empty package database, and the packages' dependencies taken
// as given (they are those of the machine), so that the machine's own packages are not touched.
class DpkgRoot {
public:
    DpkgRoot() : fRoot(fDir / "root")
    {
        fs::create_directories(fRoot + "/var/lib/dpkg/updates");
        fs::create_directories(fRoot + "/var/lib/dpkg/info");
        test::write_file(fRoot + "/var/lib/dpkg/status", "");
    }
    const std::string& path() const { return fRoot; }
    std::string operator/(const std::string& inside) const { return fRoot + "/" + inside; }

    test::ProcessResult dpkg(const std::vector<std::string>& what) const
    {
        std::vector<std::string> argv = {
            "/usr/bin/dpkg",    "--root=" + fRoot,           "--force-depends",
            "--force-not-root", "--force-script-chrootless", "--log=" + (fDir / "dpkg.log")};
        argv.insert(argv.end(), what.begin(), what.end());
        // dpkg wants the system's tools (ldconfig, start-stop-daemon) on the PATH, which an
        // ordinary user's PATH does not hold.
        const char* path = getenv("PATH");
        return test::run_process(argv, {"PATH=/usr/local/sbin:/usr/sbin:/sbin:" +
                                        std::string(path != nullptr ? path : "/usr/bin:/bin")});
    }

private:
    test::TempDir fDir;
    std::string fRoot;
};

// The packages of one CPack generator, made once for the test program: the package, its debug
// package (the file whose name holds debug_mark) and what cpack said.
template <const char* generator, const char* suffix, const char* debug_mark>
class Packages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sDir = new test::TempDir;
        // rpmbuild writes the scripts it runs into /var/tmp whatever TMPDIR says, where other
        // runs on the machine meet them: cpack gets a home of its own that tells it to use a
        // folder of the suite's.
        std::string home = *sDir / "home", scripts = *sDir / "scripts";
        fs::create_directories(home);
        fs::create_directories(scripts);
        test::write_file(home + "/.rpmmacros", "%_tmppath " + scripts + "\n");
        sBuilt =
            test::run_process({CPACK_COMMAND, "--config", test::build_dir() + "/CPackConfig.cmake",
                               "-G", generator, "-B", *sDir / "package"},
                              {"HOME=" + home});
        for (const std::string& file : files_ending(*sDir / "package", suffix))
            (file.find(debug_mark) != std::string::npos ? sDebug : sPackage) = file;
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(sBuilt.status, 0) << sBuilt.out << sBuilt.err;
        ASSERT_FALSE(sPackage.empty() || sDebug.empty())
            << "no package and debug package: " << sBuilt.out;
    }

    static inline test::TempDir* sDir = nullptr;
    static inline test::ProcessResult sBuilt;
    static inline std::string sPackage, sDebug;
};

constexpr char kDeb[] = "DEB", kDebSuffix[] = "deb", kDebDebug[] = "-dbgsym_";
class DebianPackage : public Packages<kDeb, kDebSuffix, kDebDebug> {};

// Neither package, the debug package included (its md5sums, its documents).
TEST_F(DebianPackage, LintianFindsNoErrorOrWarning)
{
    if (!installed("/usr/bin/lintian"))
        GTEST_SKIP() << "lintian is not installed";
    for (const std::string& package : {sPackage, sDebug}) {
        test::ProcessResult lintian = test::run_process(
            {"/usr/bin/lintian", "--pedantic", "--fail-on", "error,warning", package});
        std::string found;
        for (const std::string& line : test::lines_of(lintian.out)) {
            if (line.compare(0, 3, "E: ") == 0 || line.compare(0, 3, "W: ") == 0)
                found += line + "\n";
        }
        EXPECT_EQ(found, "") << package;
        EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    }
}

// Every ELF file of the package is stripped, and the debug package holds its debug information
// under its build-id, which is what a debugger looks it up by; it holds nothing else.
TEST_F(DebianPackage, TheDebugPackageHoldsTheDebugInformationOfEveryElfFile)
{
    std::string files = *sDir / "files", debug = *sDir / "debug";
    ASSERT_EQ(test::run_process({"/usr/bin/dpkg-deb", "-x", sPackage, files}).status, 0);
    ASSERT_EQ(test::run_process({"/usr/bin/dpkg-deb", "-x", sDebug, debug}).status, 0);
    std::vector<std::string> shipped;
    for (const std::string& path : files_below(debug)) {
        if (path.compare(0, 15, "/usr/share/doc/") != 0)
            shipped.push_back(path);
    }
    std::sort(shipped.begin(), shipped.end());
    EXPECT_EQ(shipped, debug_files_of(files, debug)) << "one for each ELF file, nothing else";

    test::ProcessResult control = test::run_process({"/usr/bin/dpkg-deb", "-f", sDebug, "Depends"});
    EXPECT_EQ(control.out, KIT_PACKAGE_NAME " (= " KIT_VERSION ")\n");
}

// Stripped as they are in the package, the ELF files keep what the build hardened them with.
TEST_F(DebianPackage, EveryElfFileIsHardened)
{
    if (!installed("/usr/bin/hardening-check"))
        GTEST_SKIP() << "hardening-check (devscripts) is not installed";
    std::string files = *sDir / "hardened";
    ASSERT_EQ(test::run_process({"/usr/bin/dpkg-deb", "-x", sPackage, files}).status, 0);
    std::vector<std::string> elves = test::elf_files(files);
    ASSERT_FALSE(elves.empty());
    for (const std::string& file : elves)
        EXPECT_EQ(test::hardening_missing(file, KIT_FORTIFIED), "") << file;
}

TEST_F(DebianPackage, InstallsRunsAndRemovesCleanly)
{
    test::ProcessResult control =
        test::run_process({"/usr/bin/dpkg-deb", "-f", sPackage, "Depends"});
    EXPECT_NE(control.out.find("libqt6widgets6"), std::string::npos) << control.out;
    DpkgRoot root;
    test::ProcessResult setup = root.dpkg({"-i", sPackage, sDebug});
    ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
    for (const char* file :
         {"usr/bin/Kestrune", "usr/bin/run-addon", "usr/" KIT_PRIVATE_LIBDIR "/libkits.so",
          "usr/share/applications/Ovelsted-Solvane.desktop",
          "usr/share/icons/hicolor/scalable/apps/Ovelsted-Kestrune.svg",
          "usr/share/man/man1/addon-menus.1.gz", "usr/share/doc/" KIT_PACKAGE_NAME "/copyright"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    for (const std::string& file : test::elf_files(root / "usr/bin"))
        EXPECT_EQ(test::runpath(file), "$ORIGIN/" KIT_LIB_FROM_BIN) << file;

    expect_installed_solvane_runs(root.path(), "the package");

    test::ProcessResult removed =
        root.dpkg({"--purge", KIT_PACKAGE_NAME "-dbgsym", KIT_PACKAGE_NAME});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_EQ(files_left(root.path()), std::vector<std::string>{})
        << "the package's files are all gone";
    EXPECT_FALSE(fs::exists(root / "usr")) << "no empty folders left behind";
}

// gdb on the installed Kestrune, stopped in the kits: the kits' library is seen (the image's
// DT_DEBUG entry), and the debug package gives the function its source file and line, which
// the breakpoint names, so it can only be set with the debug information found.
TEST_F(DebianPackage, GdbOnTheInstalledKestruneShowsTheKitsFunctionsAndLines)
{
    if (!installed("/usr/bin/gdb"))
        GTEST_SKIP() << "gdb is not installed";
    test::ProcessResult traced =
        test::run_process({"/usr/bin/gdb", "-batch", "-nx", "-ex", "run", "/bin/true"});
    if (traced.out.find("exited normally") == std::string::npos)
        GTEST_SKIP() << "gdb cannot trace programs here: " << traced.out << traced.err;
    DpkgRoot root;
    test::ProcessResult setup = root.dpkg({"-i", sPackage, sDebug});
    ASSERT_EQ(setup.status, 0) << setup.out << setup.err;

    test::ProcessResult gdb =
        test::run_process({"/usr/bin/gdb", "-batch", "-nx", "-iex", "set debuginfod enabled off",
                           "-iex", "set debug-file-directory " + (root / "usr/lib/debug"), "-ex",
                           "start", "-ex", "break Application.cpp:BApplication::Run", "-ex",
                           "continue", "-ex", "bt", root / "usr/bin/Kestrune"});
    std::vector<std::string> frames;
    for (const std::string& line : test::lines_of(gdb.out)) {
        if (line.compare(0, 1, "#") == 0)
            frames.push_back(line);
    }
    ASSERT_EQ(frames.size(), 2u) << gdb.out << gdb.err;
    EXPECT_NE(frames[0].find("BApplication::Run ("), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find("platform/app/Application.cpp:"), std::string::npos) << frames[0];
    EXPECT_NE(frames[1].find(" in main () at "), std::string::npos) << frames[1];
    EXPECT_NE(frames[1].find("kestrune/Commands.cpp:"), std::string::npos) << frames[1];
}

// The RPM: built from the same rules as the Debian package, with rpmbuild's debug package.
constexpr char kRpm[] = "RPM", kRpmSuffix[] = ".rpm", kRpmDebug[] = "-debuginfo-";
class RpmPackage : public Packages<kRpm, kRpmSuffix, kRpmDebug> {
protected:
    void SetUp() override
    {
        if (!installed("/usr/bin/rpmbuild"))
            GTEST_SKIP() << "rpmbuild (rpm) is not installed";
        Packages::SetUp();
    }

    // The files of an RPM, extracted into a new folder of the suite's.
    static std::string extracted(const std::string& rpm, const std::string& name)
    {
        std::string folder = *sDir / name;
        fs::create_directories(folder);
        test::ProcessResult cpio = test::run_process(
            {"/bin/sh", "-c", "rpm2cpio \"$0\" | cpio -idm --quiet", rpm}, {}, folder);
        EXPECT_EQ(cpio.status, 0) << cpio.err;
        return folder;
    }
};

// rpmlint, with the configuration of packaging/rpmlint.toml, finds no error. (Its warnings
// here are its own: rpmlint 2.4 looks for manual pages by their section instead of their
// name, and its default list of valid licences is empty until a distribution fills it.)
TEST_F(RpmPackage, RpmlintFindsNoError)
{
    if (!installed("/usr/bin/rpmlint"))
        GTEST_SKIP() << "rpmlint is not installed";
    test::ProcessResult rpmlint = test::run_process(
        {"/usr/bin/rpmlint", "-c", KIT_SOURCE_DIR "/packaging/rpmlint.toml", sPackage});
    std::string errors;
    for (const std::string& line : test::lines_of(rpmlint.out)) {
        if (line.find(": E: ") != std::string::npos)
            errors += line + "\n";
    }
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rpmlint.status, 0) << rpmlint.out << rpmlint.err;
    EXPECT_NE(rpmlint.out.find(" 0 errors, "), std::string::npos) << rpmlint.out;
}

// The same files as the install rules put under /usr (and so as the Debian package), besides
// the build-id links that rpmbuild adds; stripped, their debug information in the debug
// package.
TEST_F(RpmPackage, HoldsTheInstalledFilesStrippedAndTheirDebugInformationApart)
{
    std::string tree = *sDir / "tree";
    test::ProcessResult install = test::run_process(
        {CMAKE_COMMAND, "--install", test::build_dir(), "--prefix", "/usr"}, {"DESTDIR=" + tree});
    ASSERT_EQ(install.status, 0) << install.err;
    std::string files = extracted(sPackage, "files");
    std::vector<std::string> packed, installed_files = files_below(tree);
    for (const std::string& path : files_below(files)) {
        if (path.compare(0, 19, "/usr/lib/.build-id/") != 0)
            packed.push_back(path);
    }
    std::sort(packed.begin(), packed.end());
    std::sort(installed_files.begin(), installed_files.end());
    EXPECT_EQ(packed, installed_files);
    debug_files_of(files, extracted(sDebug, "debug"));

    test::ProcessResult requires_ =
        test::run_process({"/usr/bin/rpm", "-qp", "--requires", sPackage});
    EXPECT_NE(requires_.out.find("libQt6Widgets.so.6()(64bit)"), std::string::npos)
        << requires_.out;
    EXPECT_EQ(requires_.out.find("libkits.so"), std::string::npos)
        << "the kits are the package's own: " << requires_.out;
    // Not relocatable: the user unit names the installed addon-menus by its path under /usr.
    EXPECT_EQ(test::run_process({"/usr/bin/rpm", "-qp", "--qf", "[%{PREFIXES}]", sPackage}).out,
              "");
}

// Installed with rpm into a root of its own (its dependencies taken as given), the programs
// run there; erased, nothing of the package is left.
TEST_F(RpmPackage, InstallsRunsAndErasesCleanly)
{
    test::TempDir dir;
    std::string root = dir / "root";
    fs::create_directories(root);
    std::vector<std::string> rpm = {"/usr/bin/rpm", "--root", root, "--dbpath", "/var/lib/rpm"};
    auto with = [&](std::vector<std::string> what) {
        std::vector<std::string> argv = rpm;
        argv.insert(argv.end(), what.begin(), what.end());
        return test::run_process(argv);
    };
    ASSERT_EQ(with({"--initdb"}).status, 0);
    test::ProcessResult setup = with({"-i", "--nodeps", sPackage, sDebug});
    ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
    for (const char* file : {"usr/bin/Kestrune", "usr/" KIT_PRIVATE_LIBDIR "/libkits.so",
                             "usr/share/doc/" KIT_PACKAGE_NAME "/copyright"})
        EXPECT_TRUE(fs::exists(root + "/" + file)) << file;

    expect_installed_solvane_runs(root, "the RPM");

    test::ProcessResult erased = with({"-e", KIT_PACKAGE_NAME "-debuginfo", KIT_PACKAGE_NAME});
    EXPECT_EQ(erased.status, 0) << erased.out << erased.err;
    EXPECT_EQ(files_left(root), std::vector<std::string>{}) << "the package's files are all gone";
    // The folders of its own go too; the system's, which its packages own, stay.
    for (const char* folder : {"usr/" KIT_PRIVATE_LIBDIR, "usr/share/" KIT_PACKAGE_NAME,
                               "usr/share/doc/" KIT_PACKAGE_NAME, "usr/lib/debug"})
        EXPECT_FALSE(fs::exists(root + "/" + folder)) << folder;
}

} // namespace
