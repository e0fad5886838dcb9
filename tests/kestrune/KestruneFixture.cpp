/*
 * Runs the editor windows against a scripted display and lets a test drive them with text lines,
 * then read back their menu, text field and output. SetUp installs the display and starts
 * capturing output; TearDown closes what is left and prints the capture if the test failed.
 * Windows are built on a thread of their own, so the test thread can answer alerts raised by a
 * constructor. Each window's looper id is recorded as it is made, and state() and unmark_all()
 * check that id before touching the pointer, since a window that quits deletes itself.
 */
#include "KestruneFixture.h"

#include <Application.h>
#include <File.h>
#include <MenuField.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <TextControl.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>

#include "A_win.h"
#include "C_win.h"
#include "LoopState.h"

using namespace std::chrono_literals;

namespace ktest {

const char kDialog[] = "Save As...       ";
// Written the way the transcript shows it: line breaks inside the alert are a backslash and an n,
// and only the last newline is real.
const char kFolderAlert[] =
    "alert \"Kestrune:\\n\\nSerious Error!\\nYou've got no ~/config/settings directory.\\n"
    "Kestrune can not continue.\" [Oh shit]\n";
const char kCommandFolder[] = "Ovelsted-Kestrune";

namespace {

// Searches depth first and returns the first match, starting with the view itself, so with several
// views of one type the earliest in child order wins. The view must not be null.
template <typename T> T* find_view(BView* view)
{
    if (auto* found = dynamic_cast<T*>(view))
        return found;
    for (int32 i = 0; i < view->CountChildren(); i++) {
        if (T* found = find_view<T>(view->ChildAt(i)))
            return found;
    }
    return nullptr;
}

template <typename T> T* find_view(BWindow* window)
{
    for (int32 i = 0; i < window->CountChildren(); i++) {
        if (T* found = find_view<T>(window->ChildAt(i)))
            return found;
    }
    return nullptr;
}

} // namespace

void KestruneTest::SetUp()
{
    kit::ScriptedDisplay::Options options;
    options.timeout = 5s;
    auto display = std::make_unique<kit::ScriptedDisplay>(options);
    // The plain pointer is taken before the move, because install_display takes the ownership and
    // leaves display empty.
    fDisplay = display.get();
    kit::install_display(std::move(display));
    // a_win asks the application to quit when it goes. One object serves the whole run and is
    // never destroyed, so that no window thread that is just ending meets a dangling be_app.
    static BApplication* application = new BApplication("application/x-vnd.Ovelsted-Kestrune");
    (void)application;
    fOut.emplace();
}

void KestruneTest::TearDown()
{
    if (HasFailure()) {
        // Free window threads that a failed test left in an alert or a menu.
        fDisplay->set_timeout(100ms);
        // An empty string from perform means that the step worked. "dismiss" is tried only when no
        // alert could be answered, and the loop ends once both fail. The limit of 20 rounds keeps
        // a window that raises alerts again and again from holding up the run.
        for (int i = 0; i < 20; i++) {
            if (!fDisplay->perform("alert #1").empty() && !fDisplay->perform("dismiss").empty())
                break;
        }
    }
    // Windows are addressed by id and not by pointer, since one may end by itself while the loop
    // runs.
    for (int32 id : kit::window_ids())
        kit::post_to_looper(id, std::make_unique<BMessage>(B_QUIT_REQUESTED));
    wait_for_windows(0);
    // The text is fetched before the reset destroys the capture, and printed after it so that it
    // reaches the real output.
    std::string printed = fOut->text();
    fOut.reset();
    if (HasFailure())
        printf("--- standard output and messages of the test ---\n%s\n", printed.c_str());
}

void KestruneTest::put(const std::string& name, const std::string& text)
{
    // The result is ignored because the folder already exists from the second put() on. Only the
    // last level is made, so its parent must be there.
    mkdir(folder().c_str(), 0755);
    test::write_file(command_file(name), text);
}

BWindow* KestruneTest::open(const std::function<BWindow*()>& make,
                            const std::vector<std::string>& answers)
{
    std::atomic<BWindow*> made{nullptr};
    std::atomic<bool> done{false};
    std::thread maker([&] {
        BWindow* window = make();
        // Recorded before Show(), while the window cannot yet have been closed and deleted.
        track(window);
        window->Show();
        made = window;
        done = true;
    });
    for (const std::string& answer : answers)
        act(answer);
    auto since = std::chrono::steady_clock::now();
    // For 500 ms the constructor is simply given time. After that each round tries to answer an
    // alert nobody planned for; if that works, the test fails but the constructor can go on and
    // the thread can be joined.
    while (!done) {
        if (std::chrono::steady_clock::now() - since < 500ms) {
            snooze(1000);
            continue;
        }
        fDisplay->set_timeout(100ms);
        std::string error = fDisplay->perform("alert #1");
        fDisplay->set_timeout(5s);
        if (error.empty())
            ADD_FAILURE() << "an alert that was not expected came up while the window was built";
    }
    maker.join();
    return made;
}

BWindow* KestruneTest::open_c_win(const std::vector<std::string>& answers)
{
    // The window gets the addresses of fixture members, so the fixture has to outlive it. TearDown
    // waits for the windows to go for that reason too.
    return open([this] { return new c_win(&fFileNames, &fFilePaths, &fFolderName, &fFolderPath); },
                answers);
}

BWindow* KestruneTest::open_a_win(const std::vector<std::string>& answers)
{
    return open([] { return new a_win(); }, answers);
}

void KestruneTest::act(const std::string& line)
{
    // After the first failed step the later ones are skipped, or each would wait out its timeout
    // and bury the real error.
    if (fBroken)
        return;
    std::string error = fDisplay->perform(line);
    if (!error.empty()) {
        fBroken = true;
        ADD_FAILURE() << error << "\ntranscript:\n" << transcript();
    }
}

std::string KestruneTest::refused(const std::string& line)
{
    if (fBroken)
        return "";
    // A refusal shows only once the timeout has passed, so it is shortened for this step and then
    // set back to the 5 s of SetUp.
    fDisplay->set_timeout(200ms);
    std::string error = fDisplay->perform(line);
    fDisplay->set_timeout(5s);
    EXPECT_NE(error, "") << line << " was possible";
    return error;
}

void KestruneTest::post(BWindow* window, uint32 what)
{
    EXPECT_EQ(window->PostMessage(what), B_OK);
}

void KestruneTest::wait_for_windows(size_t count)
{
    // 500 rounds of 10000 microseconds give about 5 s. Fewer windows than count also pass.
    for (int i = 0; i < 500 && kit::window_ids().size() > count; i++)
        snooze(10000);
    EXPECT_LE(kit::window_ids().size(), count) << "windows still open";
}

bool KestruneTest::wait_for_line(const std::string& text)
{
    for (int i = 0; i < 500; i++) {
        if (since_mark().find(text) != std::string::npos)
            return true;
        snooze(10000);
    }
    return false;
}

void KestruneTest::track(BWindow* window)
{
    std::lock_guard lock(fTrackedMutex);
    // A later window may get the address of a deleted one; assigning replaces the old id, so the
    // entry fits the newest window.
    fTracked[window] = kit::LooperAccess::id(*window);
}

// On true the window is locked and the caller must unlock it. On false it must not be touched.
bool KestruneTest::lock_if_open(BWindow* window)
{
    int32 id;
    {
        // The mutex covers only the map lookup and is released before the wait, which can last 5
        // s.
        std::lock_guard lock(fTrackedMutex);
        auto found = fTracked.find(window);
        if (found == fTracked.end()) {
            ADD_FAILURE() << "a window the test did not record";
            return false;
        }
        id = found->second;
    }
    // Settled, a window that was asked to quit is gone from the registry, and one that is
    // there is not quitting: only the test's own actions would make it.
    if (!kit::wait_until_quiet(5000ms)) {
        ADD_FAILURE() << "the program did not settle";
        return false;
    }
    std::vector<int32> open = kit::window_ids();
    if (std::find(open.begin(), open.end(), id) == open.end()) {
        ADD_FAILURE() << "the window is gone";
        return false;
    }
    return window->Lock();
}

EditorState KestruneTest::state(BWindow* window)
{
    EditorState state;
    if (!lock_if_open(window))
        return state;
    if (auto* field = find_view<BMenuField>(window)) {
        BMenu* menu = field->Menu();
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            state.items.push_back(item->IsSeparator() ? "---" : item->Label());
            // Positions count from 1, as the "#" numbers in script lines do.
            if (item->IsMarked())
                state.marked = static_cast<int>(i) + 1;
        }
    }
    if (auto* text = find_view<BTextControl>(window))
        state.text = text->Text();
    window->Unlock();
    return state;
}

void KestruneTest::unmark_all(BWindow* window)
{
    ASSERT_TRUE(lock_if_open(window));
    BMenu* menu = find_view<BMenuField>(window)->Menu();
    for (int32 i = 0; i < menu->CountItems(); i++)
        menu->ItemAt(i)->SetMarked(false);
    window->Unlock();
}

std::string in_quotes(const std::string& text) { return kit::script::quote(text); }

// A directory that cannot be opened gives the same empty list as an empty one, so callers that
// care must check that it exists. Sorting is needed because readdir promises no order.
std::vector<std::string> listing(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ktest
