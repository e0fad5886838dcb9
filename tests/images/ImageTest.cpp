// The one-file image in both roles, and the kernel's image calls: loading, symbols, the list
// of images, refusals and concurrent use.
#include <image.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <ImageLoader.h>
#include <TestSupport.h>

#include "Run.h"

namespace {

// Loads the same fixture file as a program and as an add-on, and checks what the image calls
// answer about it. The add-on tests go through a fixture class that remembers each successful load
// and undoes it at the end, because the loaded images are shared by the whole process and later
// tests count and list them. Lists of images are taken as copied records, so a test can compare
// the state before and after a call. The last test runs loads, unloads and walks in several
// threads at once.
const std::string kFixture = FIXTURE_IMAGE;
const std::string kPlainLibrary = PLAIN_LIBRARY;
const std::string kNeedsLibrary = NEEDS_LIBRARY;
// The name under which the kits export load_add_on.
const char* const kLoadAddOnSymbol = "_Z11load_add_onPKc";

// Called with a null buffer, realpath allocates the result, which must be freed here. A path that
// cannot be resolved gives an empty string, and free accepts the null pointer of that case.
std::string real_path(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved != nullptr ? resolved : "";
    free(resolved);
    return result;
}

// Walks from cookie 0 until the call answers anything but B_OK. The records are copied, so they
// can still be read after an image is unloaded, though the addresses in them may then be stale.
std::vector<image_info> list_images()
{
    std::vector<image_info> images;
    image_info info;
    int32 cookie = 0;
    while (get_next_image_info(0, &cookie, &info) == B_OK)
        images.push_back(info);
    return images;
}

// The answer points into the vector passed in and is good only as long as that vector. With a
// temporary list it can only be compared with null.
const image_info* find_image(const std::vector<image_info>& images, image_id id)
{
    for (const image_info& info : images) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

// The end is excluded: with a start of 0x1000 and a size of 0x10, 0x100f is inside and 0x1010 is
// not.
bool in_range(const void* address, const void* start, int32 size)
{
    auto* at = static_cast<const char*>(address);
    auto* begin = static_cast<const char*>(start);
    return at >= begin && at < begin + size;
}

void copy_file(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Loads add-ons and unloads, at the end of the test, whatever the test left loaded.
class AddOnTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the images are unloaded while fDir, which
    // may hold their files, still exists.
    ~AddOnTest() override
    {
        for (image_id id : fLoaded)
            unload_add_on(id);
    }

    // Errors are not positive and are not recorded. Loading a file twice records its id twice,
    // because each load needs an unload of its own.
    image_id Load(const std::string& path)
    {
        image_id id = load_add_on(path.c_str());
        if (id > 0)
            fLoaded.push_back(id);
        return id;
    }

    // Takes out one record only, so the destructor still undoes the other loads of the same id. An
    // id that is not recorded is passed on all the same, which lets tests check how a surplus
    // unload is refused.
    status_t Unload(image_id id)
    {
        auto it = std::find(fLoaded.begin(), fLoaded.end(), id);
        if (it != fLoaded.end())
            fLoaded.erase(it);
        return unload_add_on(id);
    }

    // A failed lookup is reported but does not stop the test, since ASSERT cannot be used in a
    // function that returns a value. Callers must check for null before they use the result.
    template <typename T> T Symbol(image_id id, const char* name, int32 type)
    {
        void* location = nullptr;
        EXPECT_EQ(get_image_symbol(id, name, type, &location), B_OK) << name;
        return reinterpret_cast<T>(location);
    }

    test::TempDir fDir;
    std::vector<image_id> fLoaded;
};

// As a program.

struct ProgramCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* label;
    bool fromCopy;
    std::vector<std::string> args;
};

class ImageProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// Compares the whole output, so the order counts too: the static object is constructed before main
// prints the arguments and destroyed after main's last line.
TEST_P(ImageProgramTest, RunsWithItsArgumentsAndStaticObjects)
{
    const ProgramCase& c = GetParam();
    test::TempDir dir;
    std::string image = kFixture;
    if (c.fromCopy) {
        // The new name has a space and differs from the original, and the image must report the
        // path it was started from.
        image = dir / "renamed fixture";
        copy_file(kFixture, image);
    }
    std::vector<std::string> argv = {image};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    test::RunResult run = test::run_program(argv);

    std::string expected = "constructed 1\n";
    for (size_t i = 0; i < c.args.size(); i++)
        expected += "arg " + std::to_string(i + 1) + " [" + c.args[i] + "]\n";
    expected += "first image type 1 holds its code 1 name " + real_path(image) + "\n";
    expected += "static destructor ran\n";
    EXPECT_EQ(run.out, expected);
    // The status carries the number of arguments: 44 for the four of "several" and 100 for the
    // sixty of "many", both within the 255 that an exit status can hold.
    EXPECT_EQ(run.status, 40 + int(c.args.size())) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ImageProgramTest,
    ::testing::Values(ProgramCase{"none", false, {}},
                      ProgramCase{"several", false, {"one", "two words", "", "-x"}},
                      ProgramCase{"copy", true, {"from a copy"}},
                      ProgramCase{"many", false, std::vector<std::string>(60, "a")}),
    [](const auto& tested) { return std::string(tested.param.label); });

// As an add-on.

TEST_F(AddOnTest, FindsAndCallsWhatTheImageExports)
{
    image_id id = Load(kFixture);
    ASSERT_GT(id, 0) << kit::last_load_error();
    // A successful load leaves no error text behind.
    EXPECT_STREQ(kit::last_load_error(), "");

    auto add = Symbol<int (*)(int, int)>(id, "fixture_add", B_SYMBOL_TYPE_TEXT);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    auto constructed = Symbol<bool (*)()>(id, "fixture_constructed", B_SYMBOL_TYPE_ANY);
    ASSERT_NE(constructed, nullptr);
    EXPECT_TRUE(constructed());
    auto counter = Symbol<int*>(id, "fixture_counter", B_SYMBOL_TYPE_DATA);
    ASSERT_NE(counter, nullptr);
    // Another test writes 100 to the counter of this same file. When both run in one process, 7 is
    // found here only if that image was really unloaded in between.
    EXPECT_EQ(*counter, 7);

    struct Lookup {
        const char* name;
        int32 type;
        status_t expected;
    };
    // A symbol is found only when the type fits as well, with B_SYMBOL_TYPE_ANY fitting both code
    // and data. Hidden names and names from other images count as missing.
    const Lookup lookups[] = {
        {"fixture_add", B_SYMBOL_TYPE_ANY, B_OK},
        {"fixture_add", B_SYMBOL_TYPE_DATA, B_MISSING_SYMBOL},
        {"fixture_counter", B_SYMBOL_TYPE_TEXT, B_MISSING_SYMBOL},
        {"fixture_hidden", B_SYMBOL_TYPE_ANY, B_MISSING_SYMBOL},
        {"main", B_SYMBOL_TYPE_ANY, B_MISSING_SYMBOL},
        // load_add_on, by its C++ name: defined by the kits, which the image needs, not by
        // the image.
        {kLoadAddOnSymbol, B_SYMBOL_TYPE_ANY, B_MISSING_SYMBOL},
        {"no_such_symbol", B_SYMBOL_TYPE_ANY, B_MISSING_SYMBOL},
    };
    for (const Lookup& lookup : lookups) {
        void* location = nullptr;
        EXPECT_EQ(get_image_symbol(id, lookup.name, lookup.type, &location), lookup.expected)
            << lookup.name << " type " << lookup.type;
    }
    // A null name or a null place for the answer is a bad value, even though the image id is good.
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(id, nullptr, B_SYMBOL_TYPE_ANY, &location), B_BAD_VALUE);
    EXPECT_EQ(get_image_symbol(id, "fixture_add", B_SYMBOL_TYPE_ANY, nullptr), B_BAD_VALUE);
}

TEST_F(AddOnTest, CopyAtAnotherPathIsASecondImageAndBothAreListed)
{
    std::string copy = fDir / "copy of fixture";
    copy_file(kFixture, copy);
    image_id first = Load(kFixture);
    image_id second = Load(copy);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);

    // Each copy has its own code and data.
    auto* firstCounter = Symbol<int*>(first, "fixture_counter", B_SYMBOL_TYPE_DATA);
    auto* secondCounter = Symbol<int*>(second, "fixture_counter", B_SYMBOL_TYPE_DATA);
    // Must hold before the write below, or the check of the second counter would say nothing.
    ASSERT_NE(firstCounter, secondCounter);
    *firstCounter = 100;
    EXPECT_EQ(*secondCounter, 7);

    std::vector<image_info> images = list_images();
    for (auto [id, path, counter] :
         {std::tuple(first, kFixture, firstCounter), std::tuple(second, copy, secondCounter)}) {
        SCOPED_TRACE(path);
        // The pointer leads into images, which is declared outside the loop and is not changed in
        // it.
        const image_info* info = find_image(images, id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->type, B_ADD_ON_IMAGE);
        EXPECT_EQ(info->name, real_path(path));
        void* add = Symbol<void*>(id, "fixture_add", B_SYMBOL_TYPE_TEXT);
        // The function must lie in the text range and the counter in the data range and not in
        // text, so swapped or overlapping ranges are noticed.
        EXPECT_TRUE(in_range(add, info->text, info->text_size));
        EXPECT_TRUE(in_range(counter, info->data, info->data_size));
        EXPECT_FALSE(in_range(counter, info->text, info->text_size));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Device and inode number together identify a file. The copy has an inode of its own, so a
        // record that names the wrong one of the two files fails here.
        EXPECT_EQ(info->device, st.st_dev);
        EXPECT_EQ(info->node, st.st_ino);
    }
}

// Loads are counted: two loads give one id, the first unload leaves the code callable, and the
// second one removes the image.
TEST_F(AddOnTest, SameFileTwiceIsOneImageUntilUnloadedTwice)
{
    image_id id = Load(kFixture);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Load(kFixture), id);

    EXPECT_EQ(Unload(id), B_OK);
    auto add = Symbol<int (*)(int, int)>(id, "fixture_add", B_SYMBOL_TYPE_TEXT);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(1, 1), 2);
    EXPECT_NE(find_image(list_images(), id), nullptr);

    EXPECT_EQ(Unload(id), B_OK);
    // No record of the id is left in fLoaded by now, so the destructor will not try again.
    EXPECT_EQ(Unload(id), B_BAD_IMAGE_ID);
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(id, "fixture_add", B_SYMBOL_TYPE_ANY, &location), B_BAD_IMAGE_ID);
    // Searches by path and not by id, so the file must not be listed under a new id either.
    for (const image_info& info : list_images())
        EXPECT_NE(info.name, real_path(kFixture));
}

// Changes the list in the middle of a walk. The cookie must keep its place although the image it
// last gave has gone and another has come.
TEST_F(AddOnTest, WalkListsNothingTwiceAndSkipsNothingWhileImagesComeAndGo)
{
    std::map<std::string, image_id> ids;
    for (const char* name : {"early", "middle", "late"})
        copy_file(kFixture, fDir / name);
    for (const char* name : {"early", "middle"}) {
        ids[name] = Load(fDir / name);
        ASSERT_GT(ids[name], 0);
    }

    // Walk up to "early", then unload it and load "late" before going on.
    std::vector<image_id> walked;
    image_info info;
    int32 cookie = 0;
    while (get_next_image_info(0, &cookie, &info) == B_OK) {
        walked.push_back(info.id);
        // The cookie now stands just behind "early", and the second loop goes on from there.
        if (info.id == ids["early"])
            break;
    }
    // Fails if the first loop ran to the end without meeting "early", in which case the rest would
    // test nothing.
    ASSERT_EQ(walked.back(), ids["early"]);
    EXPECT_EQ(Unload(ids["early"]), B_OK);
    ids["late"] = Load(fDir / "late");
    ASSERT_GT(ids["late"], 0);
    while (get_next_image_info(0, &cookie, &info) == B_OK)
        walked.push_back(info.id);

    // A set drops duplicates, so equal sizes mean that no id was walked twice.
    EXPECT_EQ(std::set<image_id>(walked.begin(), walked.end()).size(), walked.size());
    // Checked in this direction only, because walked also holds "early", which is no longer
    // listed.
    for (const image_info& image : list_images())
        EXPECT_NE(std::find(walked.begin(), walked.end(), image.id), walked.end()) << image.name;
    EXPECT_NE(std::find(walked.begin(), walked.end(), ids["late"]), walked.end());
}

TEST_F(AddOnTest, LibraryLoadedAsAddOnKeepsItsIdAfterUnloading)
{
    std::vector<image_info> before = list_images();
    const image_info* kits = nullptr;
    for (const image_info& info : before) {
        // The library that holds the code of load_add_on is found by address, so the test needs no
        // file name for it.
        if (in_range(reinterpret_cast<void*>(&load_add_on), info.text, info.text_size))
            kits = &info;
    }
    ASSERT_NE(kits, nullptr);

    image_id id = Load(kits->name);
    // The library is already in the process, so loading it must give its existing id. Only its
    // type changes, to an add-on and back to a library after the unload.
    EXPECT_EQ(id, kits->id);
    // A new list for each stage, since the earlier records are copies and keep the old type.
    std::vector<image_info> during = list_images();
    const image_info* loaded = find_image(during, id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->type, B_ADD_ON_IMAGE);

    EXPECT_EQ(Unload(id), B_OK);
    std::vector<image_info> after = list_images();
    const image_info* listed = find_image(after, id);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->type, B_LIBRARY_IMAGE);
    EXPECT_EQ(Unload(id), B_BAD_IMAGE_ID);
}

TEST_F(AddOnTest, RelativePathIsTakenFromTheWorkingDirectory)
{
    copy_file(kFixture, fDir / "fixture");
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(fDir.path());
    image_id id = Load("fixture");
    // Put back before the assertion, since the working directory belongs to the whole process and
    // a failure would otherwise leave later tests in the temporary folder.
    std::filesystem::current_path(previous);
    ASSERT_GT(id, 0) << kit::last_load_error();
    std::vector<image_info> images = list_images();
    const image_info* info = find_image(images, id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, real_path(fDir / "fixture"));
}

TEST_F(AddOnTest, LibraryWithoutTheWantedSymbol)
{
    image_id id = Load(kPlainLibrary);
    ASSERT_GT(id, 0) << kit::last_load_error();
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(id, "fixture_add", B_SYMBOL_TYPE_ANY, &location), B_MISSING_SYMBOL);
    auto value = Symbol<int (*)()>(id, "plain_library_value", B_SYMBOL_TYPE_TEXT);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 5);
}

struct RefusalCase {
    const char* label;
    // Makes the file to load in the test's folder and answers its path.
    std::string (*make)(const test::TempDir& dir);
    status_t expected;
    const char* namedInError; // what the message must name; null: the path loaded
};

class AddOnRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// load_add_on returns its error in place of an id, so the result is compared with a status. The
// error text must name the file at fault, and the list must be no longer than before.
TEST_P(AddOnRefusalTest, AnswersWhyNothingWasLoaded)
{
    const RefusalCase& c = GetParam();
    test::TempDir dir;
    std::string path = c.make(dir);
    size_t before = list_images().size();

    image_id id = load_add_on(path.c_str());

    EXPECT_EQ(id, c.expected);
    std::string error = kit::last_load_error();
    std::string named = c.namedInError != nullptr ? c.namedInError : path;
    EXPECT_NE(error.find(named), std::string::npos) << error;
    EXPECT_EQ(list_images().size(), before);
    // Reached with a positive id only when a file was loaded against expectation. Unloading it
    // keeps the failure from spreading to later tests.
    if (id > 0)
        unload_add_on(id);
}

// Keeps the first length bytes of the fixture, or all of it if it is shorter. 64 bytes are a
// complete 64-bit ELF header without anything it refers to, and 20 bytes end inside the header.
std::string truncated_image(const test::TempDir& dir, size_t length)
{
    std::string bytes = test::read_file(kFixture).substr(0, length);
    test::write_file(dir / "truncated", bytes);
    return dir / "truncated";
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddOnRefusalTest,
    ::testing::Values(
        RefusalCase{"missing", [](const test::TempDir& d) { return d / "missing"; },
                    B_ENTRY_NOT_FOUND, nullptr},
        RefusalCase{"text",
                    [](const test::TempDir& d) {
                        test::write_file(d / "notes.txt", "just some text\n");
                        return d / "notes.txt";
                    },
                    B_NOT_AN_EXECUTABLE, nullptr},
        RefusalCase{"empty",
                    [](const test::TempDir& d) {
                        test::write_file(d / "empty", "");
                        return d / "empty";
                    },
                    B_NOT_AN_EXECUTABLE, nullptr},
        RefusalCase{"folder", [](const test::TempDir& d) { return d.path(); }, B_NOT_AN_EXECUTABLE,
                    nullptr},
        RefusalCase{"header_only", [](const test::TempDir& d) { return truncated_image(d, 64); },
                    B_NOT_AN_EXECUTABLE, nullptr},
        RefusalCase{"half_header", [](const test::TempDir& d) { return truncated_image(d, 20); },
                    B_NOT_AN_EXECUTABLE, nullptr},
        RefusalCase{"position_independent_program",
                    [](const test::TempDir& d) {
                        // The copy is made from the running test program itself, a valid
                        // executable that must still be refused as an add-on.
                        copy_file("/proc/self/exe", d / "program");
                        return d / "program";
                    },
                    B_NOT_AN_EXECUTABLE, nullptr},
        RefusalCase{"needed_library_missing", [](const test::TempDir&) { return kNeedsLibrary; },
                    B_MISSING_LIBRARY, "libimage_test_needed"}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST(AddOnArgumentTest, RefusesNoPathAndUnknownIds)
{
    EXPECT_EQ(load_add_on(nullptr), B_BAD_VALUE);
    EXPECT_EQ(load_add_on(""), B_BAD_VALUE);
    // Negative, zero and never issued ids get the same answer. 99999 works as long as far fewer
    // images are loaded in one run.
    for (image_id id : {-1, 0, 99999})
        EXPECT_EQ(unload_add_on(id), B_BAD_IMAGE_ID) << id;
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(99999, "fixture_add", B_SYMBOL_TYPE_ANY, &location), B_BAD_IMAGE_ID);
    // The program and its libraries were not loaded as add-ons.
    for (const image_info& info : list_images())
        EXPECT_EQ(unload_add_on(info.id), B_BAD_IMAGE_ID) << info.name;
}

// The list of images.

TEST(ImageListTest, ProgramFirstThenLibrariesEachWithFileAndCode)
{
    std::vector<image_info> images = list_images();
    ASSERT_GE(images.size(), 3u);

    // The program must come first and every later entry must be a library, so this test needs the
    // others to have unloaded their add-ons.
    EXPECT_EQ(images[0].type, B_APP_IMAGE);
    EXPECT_EQ(images[0].name, real_path("/proc/self/exe"));
    EXPECT_TRUE(
        in_range(reinterpret_cast<void*>(&list_images), images[0].text, images[0].text_size));

    std::set<image_id> ids;
    bool kitsListed = false;
    for (size_t i = 0; i < images.size(); i++) {
        const image_info& info = images[i];
        SCOPED_TRACE(info.name);
        // insert answers false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(info.id).second) << "id " << info.id << " given twice";
        EXPECT_GT(info.id, 0);
        EXPECT_EQ(info.name[0], '/');
        // The vdso is mapped by the kernel and has no file, so the stat below could not succeed
        // for it.
        EXPECT_EQ(std::string(info.name).find("vdso"), std::string::npos);
        EXPECT_GT(info.text_size, 0);
        struct stat st;
        ASSERT_EQ(stat(info.name, &st), 0);
        EXPECT_EQ(info.node, st.st_ino);
        if (i > 0) {
            EXPECT_EQ(info.type, B_LIBRARY_IMAGE);
        }
        if (in_range(reinterpret_cast<void*>(&load_add_on), info.text, info.text_size)) {
            kitsListed = true;
            // Symbols of a library are found through its id too.
            void* location = nullptr;
            EXPECT_EQ(get_image_symbol(info.id, kLoadAddOnSymbol, B_SYMBOL_TYPE_TEXT, &location),
                      B_OK);
            EXPECT_EQ(location, reinterpret_cast<void*>(&load_add_on));
        }
    }
    EXPECT_TRUE(kitsListed);

    // A second walk gives every image the same id.
    std::vector<image_info> again = list_images();
    ASSERT_EQ(again.size(), images.size());
    for (size_t i = 0; i < images.size(); i++) {
        // Compared place by place, so the order must stay the same as well as the ids.
        EXPECT_EQ(again[i].id, images[i].id);
        EXPECT_STREQ(again[i].name, images[i].name);
    }
}

TEST(ImageListTest, CookieTeamAndSizeAreChecked)
{
    image_info info;
    int32 cookie = 0;
    size_t listed = 0;
    status_t status;
    // The last status is kept to tell the end of the list, B_BAD_VALUE, from other errors.
    while ((status = get_next_image_info(0, &cookie, &info)) == B_OK)
        listed++;
    EXPECT_EQ(status, B_BAD_VALUE);
    EXPECT_EQ(listed, list_images().size());
    int32 end = cookie;
    EXPECT_EQ(get_next_image_info(0, &cookie, &info), B_BAD_VALUE);
    // A call at the end must not move the cookie, so asking again gives the same answer.
    EXPECT_EQ(cookie, end);

    struct Call {
        const char* label;
        team_id team;
        bool nullCookie;
        size_t size;
        status_t expected;
    };
    // Team 0 and the process's own id both mean this process. A record size one byte short is
    // refused, so a caller built with a smaller record is not written past its end.
    const Call calls[] = {
        {"own process id", getpid(), false, sizeof(info), B_OK},
        {"other team", getpid() + 1, false, sizeof(info), B_BAD_TEAM_ID},
        {"negative team", -1, false, sizeof(info), B_BAD_TEAM_ID},
        {"no cookie", 0, true, sizeof(info), B_BAD_VALUE},
        {"short record", 0, false, sizeof(info) - 1, B_BAD_VALUE},
    };
    for (const Call& call : calls) {
        // Each call starts from a cookie of its own, so no row depends on how far another one
        // walked.
        int32 start = 0;
        EXPECT_EQ(
            _get_next_image_info(call.team, call.nullCookie ? nullptr : &start, &info, call.size),
            call.expected)
            << call.label;
    }
    int32 negative = -1;
    EXPECT_EQ(get_next_image_info(0, &negative, &info), B_BAD_VALUE);
}

// Three threads load and unload while two others walk the list. Failures are counted in atomics
// and checked once the threads have ended.
TEST(ImageConcurrencyTest, LoadsUnloadsAndWalksAtOnce)
{
    test::Watchdog watchdog;
    test::TempDir dir;
    std::vector<std::string> copies;
    for (int i = 0; i < 3; i++) {
        copies.push_back(dir / ("copy" + std::to_string(i)));
        copy_file(kFixture, copies.back());
    }

    std::atomic<bool> stop = false;
    std::atomic<int> loadFailures = 0, walkFailures = 0;
    std::vector<std::thread> threads;
    for (const std::string& copy : copies) {
        // The path is captured by value, so each thread has its own string. Each also has its own
        // file, so no other loader holds that image and every round really loads and unloads it.
        threads.emplace_back([&loadFailures, copy] {
            for (int round = 0; round < 40; round++) {
                image_id id = load_add_on(copy.c_str());
                void* add = nullptr;
                // The conditions stop at the first failure, so the function is called only after
                // it was found. Round 5 must give 5 + 1 = 6.
                if (id <= 0 ||
                    get_image_symbol(id, "fixture_add", B_SYMBOL_TYPE_TEXT, &add) != B_OK ||
                    reinterpret_cast<int (*)(int, int)>(add)(round, 1) != round + 1 ||
                    unload_add_on(id) != B_OK)
                    loadFailures++;
            }
        });
    }
    for (int walker = 0; walker < 2; walker++) {
        threads.emplace_back([&stop, &walkFailures] {
            while (!stop) {
                // Emptied for each walk, since an id may appear again in the next walk but not
                // twice in one.
                std::set<image_id> ids;
                for (const image_info& info : list_images()) {
                    if (info.name[0] != '/' || info.text_size <= 0 || !ids.insert(info.id).second)
                        walkFailures++;
                }
            }
        });
    }
    // The loaders were added first and so take the first places, here 0 to 2. They are joined
    // before stop is set, which keeps the walkers going for as long as images come and go.
    for (size_t i = 0; i < copies.size(); i++)
        threads[i].join();
    stop = true;
    for (size_t i = copies.size(); i < threads.size(); i++)
        threads[i].join();
    EXPECT_EQ(loadFailures, 0);
    EXPECT_EQ(walkFailures, 0);
}

} // namespace
