// Threads on top of pthreads. Each thread has a record that outlives it until someone has
// waited for it, so wait_for_thread can collect the exit value of a thread that ended first.
#include <OS.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The mutex guards started, ended and exitValue. The function, data and name are set before the
// thread is created and only read afterwards, so they need no lock. The registry, the thread and
// its waiters share ownership.
struct ThreadRecord {
    thread_func function = nullptr;
    void* data = nullptr;
    std::string name;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false; // resume_thread was called
    bool ended = false;
    status_t exitValue = B_OK;
};

// Ids start at 1, which leaves 0 in tCurrentId free to mean that the thread has no id yet.
std::atomic<thread_id> gNextId{1};
thread_local thread_id tCurrentId = 0;

struct Registry {
    std::mutex mutex;
    std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>> threads;
};

Registry& registry()
{
    static Registry* instance = new Registry; // never destroyed: threads may outlive main
    return *instance;
}

// Answers a shared pointer, so the record stays valid after the registry lock is gone, even if a
// waiter erases the entry meanwhile.
std::shared_ptr<ThreadRecord> find_record(thread_id id)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.threads.find(id);
    return it == reg.threads.end() ? nullptr : it->second;
}

struct StartArgs {
    thread_id id;
    std::shared_ptr<ThreadRecord> record;
};

void* thread_entry(void* raw)
{
    std::unique_ptr<StartArgs> args(static_cast<StartArgs*>(raw));
    tCurrentId = args->id;
    ThreadRecord& record = *args->record;
    {
        std::unique_lock lock(record.mutex);
        // A new thread parks here until resume_thread or wait_for_thread sets started. The
        // predicate also covers a call that came before this wait began.
        record.changed.wait(lock, [&] { return record.started; });
    }
    // Linux refuses a thread name longer than 15 bytes plus the NUL, so a longer one is cut.
    pthread_setname_np(pthread_self(), record.name.substr(0, 15).c_str());
    status_t result = record.function(record.data);
    {
        // Both fields change under one lock, so a waiter that sees ended also sees the exit value.
        std::lock_guard lock(record.mutex);
        record.ended = true;
        record.exitValue = result;
    }
    record.changed.notify_all();
    return nullptr;
}

} // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 /*priority*/, void* data)
{
    if (function == nullptr)
        return B_BAD_VALUE;
    auto record = std::make_shared<ThreadRecord>();
    record->function = function;
    record->data = data;
    record->name = name ? name : "thread";
    thread_id id = gNextId++;
    {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        reg.threads.emplace(id, record);
    }
    auto args = std::make_unique<StartArgs>(StartArgs{id, record});
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int error = pthread_create(&handle, &attr, thread_entry, args.get());
    pthread_attr_destroy(&attr);
    // No thread took over args here, so the unique_ptr still frees it, and the entry must leave
    // the registry because nothing would ever end that record.
    if (error != 0) {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        reg.threads.erase(id);
        return B_NO_MORE_THREADS;
    }
    args.release(); // the thread owns it now
    return id;
}

status_t resume_thread(thread_id thread)
{
    std::shared_ptr<ThreadRecord> record = find_record(thread);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    {
        std::lock_guard lock(record->mutex);
        // A thread starts once: this also answers a resume that comes after wait_for_thread has
        // started it.
        if (record->started)
            return B_BAD_THREAD_STATE;
        record->started = true;
    }
    record->changed.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
    // A thread waiting for itself would block forever, since ended is set only after its function
    // returns.
    if (thread == find_thread(nullptr))
        return B_DONT_DO_THAT;
    std::shared_ptr<ThreadRecord> record = find_record(thread);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    {
        std::unique_lock lock(record->mutex);
        record->started = true; // waiting for a suspended thread starts it
        record->changed.notify_all();
        record->changed.wait(lock, [&] { return record->ended; });
        if (exitValue != nullptr)
            *exitValue = record->exitValue;
    }
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // From here on the id is unknown, and a later wait answers B_BAD_THREAD_ID. A second waiter
    // that already holds the record still gets the exit value.
    reg.threads.erase(thread);
    return B_OK;
}

thread_id find_thread(const char* name)
{
    if (name != nullptr)
        return B_NAME_NOT_FOUND;
    if (tCurrentId == 0)
        tCurrentId = gNextId++; // a thread the kits did not start, such as the main thread
    return tCurrentId;
}

bigtime_t system_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
    if (microseconds < 0)
        return B_BAD_VALUE;
    // For example, 2500000 microseconds become 2 seconds and 500000000 nanoseconds.
    timespec left{static_cast<time_t>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000) * 1000};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in left, so the next
    // round sleeps only the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return B_OK;
}
