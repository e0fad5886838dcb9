// Threads, loopers, messengers and the application object.
#include <Application.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "LoopState.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Atomic because the spawned thread writes these while the test thread polls them.
struct Counter {
    std::atomic<int> value{0};
    std::atomic<pid_t> task{0}; // the kernel's id of the thread that counted
};

status_t add_and_return(void* data)
{
    auto* counter = static_cast<Counter*>(data);
    // Stored before the count goes up, so whoever sees value at 1 also finds the task id set.
    counter->task = static_cast<pid_t>(syscall(SYS_gettid));
    counter->value += 1;
    return 42;
}

// The kernel's ids of this process's threads.
std::set<pid_t> tasks()
{
    std::set<pid_t> ids;
    DIR* dir = opendir("/proc/self/task");
    // A directory that cannot be opened yields a null entry at once, and so an empty set.
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.')
            ids.insert(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    if (dir != nullptr)
        closedir(dir);
    return ids;
}

// The state letter of a thread of this process (R running, S sleeping, ...), or 0 when gone.
char task_state(pid_t task)
{
    std::string path = "/proc/self/task/" + std::to_string(task) + "/stat";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[512];
    ssize_t size = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    if (size <= 0)
        return 0; // it ended while we looked
    std::string stat(buffer, static_cast<size_t>(size));
    // Searching from the back matters: in "77 (a) b) S 1" the last parenthesis is at index 8, so
    // the state is at index 10, 'S'. The first one, at index 5, would give 'b'.
    size_t end = stat.rfind(')'); // the name in parentheses may hold anything
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

TEST(Threads, SuspendedUntilResumedThenWaitCollectsExitValue)
{
    test::Watchdog watchdog;
    Counter counter;
    // Taken before the spawn, so that the new thread can be told apart as the one id missing from
    // this set.
    std::set<pid_t> before = tasks();
    thread_id thread = spawn_thread(add_and_return, "adder", B_NORMAL_PRIORITY, &counter);
    ASSERT_GT(thread, 0);
    // The thread is there, and it sleeps without having run its function: it waits for
    // resume_thread. (A thread that did not would count, or be gone, instead.)
    pid_t spawned = 0;
    // Polls because the new thread may still be running on its way to sleep. The count ends the
    // loop too, or a thread that ran at once would never be found asleep and the test would spin.
    while (spawned == 0 && counter.value == 0) {
        for (pid_t task : tasks()) {
            if (before.count(task) == 0 && task_state(task) == 'S')
                spawned = task;
        }
    }
    EXPECT_NE(spawned, 0) << "the thread ran before it was resumed";
    EXPECT_EQ(counter.value, 0) << "a spawned thread waits for resume_thread";
    ASSERT_EQ(resume_thread(thread), B_OK);
    status_t exit = 0;
    ASSERT_EQ(wait_for_thread(thread, &exit), B_OK);
    EXPECT_EQ(exit, 42);
    EXPECT_EQ(counter.value, 1);
    // The thread seen asleep is the one that ran the function, so resuming woke it instead of
    // starting another.
    EXPECT_EQ(counter.task, spawned);
    EXPECT_EQ(wait_for_thread(thread, &exit), B_BAD_THREAD_ID) << "collected once";
}

// The loop below tests task against 0 first: until the thread has stored its id, task_state(0)
// finds no such entry in /proc and returns 0, which would look like a thread that had already
// ended.
TEST(Threads, WaitingForAThreadThatEndedFirstAndBadIds)
{
    test::Watchdog watchdog;
    Counter counter;
    thread_id thread = spawn_thread(add_and_return, "early", B_NORMAL_PRIORITY, &counter);
    resume_thread(thread);
    // Gone from the kernel: its end was recorded before anybody waited.
    while (counter.task == 0 || task_state(counter.task) != 0)
        std::this_thread::yield();
    status_t exit = 0;
    EXPECT_EQ(wait_for_thread(thread, &exit), B_OK);
    EXPECT_EQ(exit, 42);
    // A thread waiting for itself could never finish, so the call must be refused instead of
    // blocking.
    EXPECT_EQ(wait_for_thread(find_thread(nullptr), &exit), B_DONT_DO_THAT);
    EXPECT_EQ(wait_for_thread(999999, &exit), B_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(999999), B_BAD_THREAD_ID);
    EXPECT_EQ(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}

// Counts, and leaves behind an object of its thread whose destruction, at the thread's end,
// is slow and is counted too.
status_t add_with_slow_end(void* data)
{
    struct SlowEnd {
        Counter* counter;
        ~SlowEnd()
        {
            std::this_thread::sleep_for(200ms);
            counter->value += 1;
        }
    };
    thread_local SlowEnd end{static_cast<Counter*>(data)};
    return add_and_return(data);
}

TEST(Threads, AWaitEndsWhenTheThreadHasEndedWholeAndAnUnwaitedThreadGoesByItself)
{
    // What a thread does after its function (destroying its objects) is over when the wait
    // ends: the waiter may end the process next. Waited for before it ends, and after.
    test::Watchdog watchdog;
    for (bool waitFirst : {true, false}) {
        Counter counter;
        thread_id thread = spawn_thread(add_with_slow_end, "slow", B_NORMAL_PRIORITY, &counter);
        if (waitFirst) {
            ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
        } else {
            resume_thread(thread);
            // Nobody waits when it ends: it goes all the same, and the wait still collects it.
            while (counter.task == 0 || task_state(counter.task) != 0)
                std::this_thread::yield();
            ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
        }
        EXPECT_EQ(counter.value, 2) << "the thread's objects were not destroyed yet";
    }
}

// A one-way signal between two threads.
class Signal {
public:
    void raise()
    {
        std::lock_guard lock(fMutex);
        fRaised = true;
        // Notifying under the lock keeps the waiter from returning, and perhaps destroying this
        // Signal, before notify_all() is done.
        fChanged.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(fMutex);
        // The predicate covers a raise() that came before the wait, as well as spurious wakeups.
        fChanged.wait(lock, [&] { return fRaised; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    // Never reset, so a Signal serves once and each new round needs a new one.
    bool fRaised = false;
};

// Records what it handles, on which thread, and when it is destroyed.
class RecordingLooper : public BLooper {
public:
    // Kept outside the looper because the tests read it after the looper has been deleted. The
    // mutex guards the two vectors; the flags are atomic and need no lock.
    struct Log {
        std::mutex mutex;
        std::vector<uint32> handled;
        std::vector<thread_id> threads;
        std::atomic<bool> destroyed{false};
        std::atomic<bool> refuseQuit{false};
    };

    explicit RecordingLooper(Log* log) : BLooper("recorder"), fLog(log) {}
    ~RecordingLooper() override { fLog->destroyed = true; }

    void MessageReceived(BMessage* message) override
    {
        std::lock_guard lock(fLog->mutex);
        fLog->handled.push_back(message->what);
        fLog->threads.push_back(find_thread(nullptr));
    }
    bool QuitRequested() override { return !fLog->refuseQuit; }

private:
    Log* fLog;
};

TEST(Looper, HandlesPostedMessagesInOrderOnItsOwnThread)
{
    test::Watchdog watchdog;
    RecordingLooper::Log log;
    auto* looper = new RecordingLooper(&log);
    thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    EXPECT_EQ(looper->Thread(), thread);
    for (uint32 what : {'aaaa', 'bbbb', 'cccc'})
        ASSERT_EQ(looper->PostMessage(what), B_OK);
    // Posting only queues the messages. The log is complete once the loop has gone quiet, and the
    // checks below depend on that.
    ASSERT_TRUE(kit::wait_until_quiet(5s));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.handled, (std::vector<uint32>{'aaaa', 'bbbb', 'cccc'}));
        for (thread_id handler : log.threads)
            EXPECT_EQ(handler, thread);
    }
    ASSERT_TRUE(looper->Lock());
    // Called with the lock held, and it deletes the looper, so from here on only the log may be
    // read.
    looper->Quit(); // from another thread: waits for the loop's end
    EXPECT_TRUE(log.destroyed);
}

TEST(Looper, HoldingTheLockKeepsTheLoopFromHandling)
{
    test::Watchdog watchdog;
    RecordingLooper::Log log;
    auto* looper = new RecordingLooper(&log);
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));
    looper->PostMessage('held');
    // The message cannot be handled while this thread holds the lock, so a longer timeout would
    // only delay the same answer.
    EXPECT_FALSE(kit::wait_until_quiet(0ms)) << "the loop waits for the lock";
    {
        std::lock_guard lock(log.mutex);
        EXPECT_TRUE(log.handled.empty());
    }
    looper->Unlock();
    ASSERT_TRUE(kit::wait_until_quiet(5s));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.handled, std::vector<uint32>{'held'});
    }
    // The timeout is in microseconds, so this allows one second. The lock it takes is the one
    // Quit() needs.
    EXPECT_EQ(looper->LockWithTimeout(1000000), B_OK);
    looper->Quit();
}

TEST(Looper, QuitRequestedDecidesAndAGoneLooperRefusesPosts)
{
    test::Watchdog watchdog;
    RecordingLooper::Log log;
    auto* looper = new RecordingLooper(&log);
    looper->Run();
    BMessenger messenger(looper);
    // Fetched while the looper exists: an accepted quit deletes it on its own thread, and the
    // pointer is then useless.
    thread_id thread = looper->Thread();
    log.refuseQuit = true;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    // The first request must be answered before refuseQuit is cleared, or it could be accepted and
    // the refusal would go untested.
    ASSERT_TRUE(kit::wait_until_quiet(5s));
    EXPECT_TRUE(messenger.IsValid()) << "a refused quit keeps the looper";
    log.refuseQuit = false;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_TRUE(log.destroyed);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.handled, std::vector<uint32>{})
        << "B_QUIT_REQUESTED never reaches MessageReceived";
}

TEST(Looper, NeverRunLooperIsDeletedByQuit)
{
    RecordingLooper::Log log;
    auto* looper = new RecordingLooper(&log);
    // There is no loop thread to wait for, so the deletion happens within this call and can be
    // checked right after it.
    looper->Quit();
    EXPECT_TRUE(log.destroyed);
}

// A looper whose destructor waits for a helper thread that takes the looper's lock only once
// the destructor runs: this only ends because a looper is deleted without holding its lock.
class WaitingLooper : public BLooper {
public:
    WaitingLooper() : BLooper("waiting") {}
    ~WaitingLooper() override
    {
        // Raised before the wait: the helper blocks on this signal, so the other order would leave
        // each waiting for the other.
        inDestructor.raise();
        wait_for_thread(helper, nullptr);
    }
    thread_id helper = -1;
    Signal inDestructor;
};

status_t lock_and_unlock(void* data)
{
    auto* looper = static_cast<WaitingLooper*>(data);
    looper->inDestructor.wait();
    // Either result will do, since the looper is being destroyed. What counts is that Lock()
    // returns and lets this thread end.
    if (looper->Lock())
        looper->Unlock();
    return B_OK;
}

TEST(Looper, DestructorMayWaitForAThreadThatLocksTheLooper)
{
    test::Watchdog watchdog(20s);
    auto* looper = new WaitingLooper;
    thread_id thread = looper->Run();
    // helper has to be set before the quit is posted, because the destructor reads it on the
    // looper's thread.
    looper->helper = spawn_thread(lock_and_unlock, "locker", B_NORMAL_PRIORITY, looper);
    resume_thread(looper->helper);
    looper->PostMessage(B_QUIT_REQUESTED);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
}

TEST(Quiet, ThreadsWaitingForTheUserCountAsSettled)
{
    test::Watchdog watchdog;
    // Handles each message until released, telling when it is inside; as the user's thread
    // (in an alert, say) when asked.
    struct Blocking : BLooper {
        // Optional so that each round can emplace a fresh, unraised Signal.
        std::optional<Signal> inside;
        std::optional<Signal> release;
        std::atomic<bool> asUser{false};
        void MessageReceived(BMessage*) override
        {
            // Lives until the handler returns, so it spans release->wait(). It is set up before
            // inside is raised, so the test sees the mark as soon as it wakes.
            std::optional<kit::UserWait> waiting;
            if (asUser)
                waiting.emplace();
            inside->raise();
            release->wait();
        }
    };
    auto* looper = new Blocking;
    looper->Run();
    for (bool asUser : {false, true}) {
        looper->inside.emplace();
        looper->release.emplace();
        looper->asUser = asUser;
        looper->PostMessage('busy');
        // Makes sure the handler is inside the message, so that the checks below judge a blocked
        // handler and not a message still queued.
        looper->inside->wait();
        if (asUser)
            EXPECT_TRUE(kit::wait_until_quiet(5s)) << "a thread in an alert waits for the user";
        else
            EXPECT_FALSE(kit::wait_until_quiet(0ms)) << "a looper handling a message is busy";
        looper->release->raise();
        // The handler must be done with both signals before the next round's emplace() destroys
        // them.
        ASSERT_TRUE(kit::wait_until_quiet(5s));
    }
    looper->Lock();
    looper->Quit();
}

class App : public BApplication {
public:
    App() : BApplication("application/x-vnd.test-app") {}
    void ReadyToRun() override
    {
        // True only if no message was handled before this hook ran.
        readyFirst = handled.empty();
        ready = true;
        PostMessage('next');
    }
    void MessageReceived(BMessage* message) override
    {
        handled.push_back(message->what);
        if (message->what == 'next')
            PostMessage(B_QUIT_REQUESTED);
    }
    bool ready = false;
    bool readyFirst = false;
    // Needs no lock: Run() handles messages on the calling thread, and the test reads this after
    // it returns. It ends up holding just 'next', as the quit request that 'next' posts does not
    // arrive in MessageReceived.
    std::vector<uint32> handled;
};

TEST(Application, RunCallsReadyToRunFirstAndReturnsOnQuit)
{
    test::Watchdog watchdog;
    App app;
    EXPECT_EQ(be_app, &app);
    app.Run();
    EXPECT_TRUE(app.ready);
    EXPECT_TRUE(app.readyFirst);
    EXPECT_EQ(app.handled, std::vector<uint32>{'next'});
    app_info info;
    ASSERT_EQ(app.GetAppInfo(&info), B_OK);
    EXPECT_STREQ(info.signature, "application/x-vnd.test-app");
    ASSERT_NE(info.ref.name, nullptr);
    // This is the file name of the running test program, so renaming that binary means changing
    // this string.
    EXPECT_STREQ(info.ref.name, "looper_test");
}

} // namespace
