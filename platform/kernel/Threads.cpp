// Threads on top of pthreads. Each thread has a record that outlives it until someone has
// waited for it, so wait_for_thread can collect the exit value of a thread that ended first. A
// thread that is waited for is joined, so that the wait ends only when it is gone, its
// thread-local objects destroyed and its stack given back; one that nobody waits for when its
// function returns detaches itself.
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

struct ThreadRecord {
    thread_func function = nullptr;
    void* data = nullptr;
    std::string name;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false; // resume_thread was called
    bool ended = false;
    bool waited = false;   // someone waits (or waited): the thread is left to be joined
    bool detached = false; // it ended with nobody waiting, and cleaned up after itself
    bool joined = false;   // a waiter has taken the join on itself
    pthread_t handle{};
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
        record.changed.wait(lock, [&] { return record.started; });
    }
    pthread_setname_np(pthread_self(), record.name.substr(0, 15).c_str());
    status_t result = record.function(record.data);
    bool detach;
    {
        std::lock_guard lock(record.mutex);
        record.ended = true;
        record.exitValue = result;
        detach = !record.waited;
        record.detached = detach;
    }
    record.changed.notify_all();
    if (detach)
        pthread_detach(pthread_self());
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
    pthread_t handle;
    int error;
    {
        // The record has the handle before the thread can end (or anyone can wait for it).
        std::lock_guard lock(record->mutex);
        error = pthread_create(&handle, nullptr, thread_entry, args.get());
        record->handle = handle;
    }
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
    if (thread == find_thread(nullptr))
        return B_DONT_DO_THAT;
    std::shared_ptr<ThreadRecord> record = find_record(thread);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    bool join;
    {
        std::unique_lock lock(record->mutex);
        record->started = true; // waiting for a suspended thread starts it
        record->waited = true;
        record->changed.notify_all();
        record->changed.wait(lock, [&] { return record->ended; });
        if (exitValue != nullptr)
            *exitValue = record->exitValue;
        join = !record->detached && !record->joined;
        record->joined = true;
    }
    // Its function has returned; what comes after it (thread-local destructors, the stack's
    // release) must be over too before the waiter goes on, which may be to end the process.
    if (join)
        pthread_join(record->handle, nullptr);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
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
