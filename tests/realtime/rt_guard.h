// Counts what must never happen inside a plug-in's audio call: allocation (malloc and its
// family, the aligned allocators, operator new and delete), waiting on a lock (mutexes,
// read-write locks, condition variables, semaphores) and a handful of blocking system calls.
// rt_guard.cpp defines those functions in the test program itself, so every library it
// loads calls them; they count on a thread while it is inside an AudioCall, then do the
// real work.
#pragma once

#include <string>

namespace rtguard {

// Marks the calling thread as inside an audio call for its lifetime.
class AudioCall {
public:
    AudioCall();
    ~AudioCall();
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
};

// The forbidden calls counted so far (all threads), and their names with counts, such as
// "malloc x3, pthread_mutex_lock x1"; empty when there were none.
long forbiddenCalls();
std::string forbiddenSummary();
void reset();

// Whether the interposed functions are the ones the process uses (a sanitizer's runtime, for
// one, brings its own allocator, and the test cannot count then).
bool active();

}  // namespace rtguard
