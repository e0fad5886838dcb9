// Threads of the kernel kit. A thread is created suspended and starts on resume_thread;
// wait_for_thread waits for its end and collects its exit value. Thread ids are never reused.
#pragma once

#include <SupportDefs.h>

#define B_OS_NAME_LENGTH 32
#define B_NORMAL_PRIORITY 10
#define B_DISPLAY_PRIORITY 15
#define B_INFINITE_TIMEOUT INT64_MAX

using thread_func = status_t (*)(void* data);

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// The calling thread's id (name must be null); threads not made by spawn_thread get one too.
thread_id find_thread(const char* name);

bigtime_t system_time(); // microseconds since an arbitrary start
status_t snooze(bigtime_t microseconds);
