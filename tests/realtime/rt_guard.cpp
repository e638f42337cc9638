// The interposed functions. Each one counts when its thread is inside an AudioCall, then
// calls the C library's own: glibc's __libc_* entry points for the allocator (no lookup,
// which could allocate itself), the next definition found by dlsym for the rest, looked up
// once before main.
#include "rt_guard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
// The real allocator behind every allocation and free below; __libc_memalign serves all the
// aligned forms, so whatever they hand out can go back through __libc_free.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Indexes both gCounts and kCallNames, and kNumCalls sizes both, so a new call needs an enumerator
// before kNumCalls and its name at the same position in kCallNames.
enum Call {
    kMalloc, kCalloc, kRealloc, kFree, kAlignedAlloc, kPosixMemalign, kMemalign, kValloc, kNew, kDelete,
    kMutexLock, kMutexTimedlock, kRwlockRdlock, kRwlockWrlock, kCondWait, kCondTimedwait, kSemWait,
    kSemTimedwait, kNanosleep, kClockNanosleep, kUsleep, kSchedYield, kWrite, kRead, kMmap, kMunmap,
    kNumCalls
};
// forbiddenSummary prints these in enum order; every operator new form shares one name, as does
// every operator delete form.
const char* const kCallNames[kNumCalls] = {
    "malloc", "calloc", "realloc", "free", "aligned_alloc", "posix_memalign", "memalign", "valloc",
    "operator new", "operator delete", "pthread_mutex_lock", "pthread_mutex_timedlock",
    "pthread_rwlock_rdlock", "pthread_rwlock_wrlock", "pthread_cond_wait", "pthread_cond_timedwait",
    "sem_wait", "sem_timedwait", "nanosleep", "clock_nanosleep", "usleep", "sched_yield", "write",
    "read", "mmap", "munmap"};

// A depth rather than a flag, so AudioCall scopes can nest and the thread keeps counting until the
// outermost one ends; thread_local keeps one thread's audio call from making another thread's
// calls count.
thread_local int tAudioDepth = 0;
// One counter per Call, shared by all threads; static storage starts each at zero.
std::atomic<long> gCounts[kNumCalls];
std::atomic<bool> gSeen{false};  // any interposed allocator ran at all

// Relaxed order is enough because each counter is only added to and no other memory is ordered by
// it.
inline void count(Call call) {
    if (tAudioDepth > 0) gCounts[call].fetch_add(1, std::memory_order_relaxed);
}

// Resolves name to the definition that comes after this one in the lookup order, the C library's;
// the result is null when there is none.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Every member is filled by its own initializer, so all the lookups happen when the one Real
// object is constructed.
struct Real {
    int (*mutexLock)(pthread_mutex_t*) = next<decltype(mutexLock)>("pthread_mutex_lock");
    int (*mutexTimedlock)(pthread_mutex_t*, const timespec*) = next<decltype(mutexTimedlock)>("pthread_mutex_timedlock");
    int (*rwlockRdlock)(pthread_rwlock_t*) = next<decltype(rwlockRdlock)>("pthread_rwlock_rdlock");
    int (*rwlockWrlock)(pthread_rwlock_t*) = next<decltype(rwlockWrlock)>("pthread_rwlock_wrlock");
    int (*condWait)(pthread_cond_t*, pthread_mutex_t*) = next<decltype(condWait)>("pthread_cond_wait");
    int (*condTimedwait)(pthread_cond_t*, pthread_mutex_t*, const timespec*) =
        next<decltype(condTimedwait)>("pthread_cond_timedwait");
    int (*semWait)(sem_t*) = next<decltype(semWait)>("sem_wait");
    int (*semTimedwait)(sem_t*, const timespec*) = next<decltype(semTimedwait)>("sem_timedwait");
    int (*nanosleep)(const timespec*, timespec*) = next<decltype(nanosleep)>("nanosleep");
    int (*clockNanosleep)(clockid_t, int, const timespec*, timespec*) =
        next<decltype(clockNanosleep)>("clock_nanosleep");
    int (*usleep)(useconds_t) = next<decltype(usleep)>("usleep");
    int (*schedYield)() = next<decltype(schedYield)>("sched_yield");
    ssize_t (*write)(int, const void*, size_t) = next<decltype(write)>("write");
    ssize_t (*read)(int, void*, size_t) = next<decltype(read)>("read");
    void* (*mmap)(void*, size_t, int, int, int, off_t) = next<decltype(mmap)>("mmap");
    int (*munmap)(void*, size_t) = next<decltype(munmap)>("munmap");
};
// A function-local static, so the lookups run once, on the first call, and C++ guarantees that
// construction is neither repeated nor raced.
const Real& real() {
    static const Real functions;
    return functions;
}
// Looked up before main, while no audio call can be running.
[[maybe_unused]] const Real& gLookedUp = real();

// operator new must return a distinct pointer even for size 0, hence the minimum of 1; a null
// result becomes std::bad_alloc, as the throwing forms require.
void* allocate(std::size_t size) {
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace rtguard {

// Depth changes only on the constructing thread; the deleted copy operations keep each increment
// matched by exactly one decrement.
AudioCall::AudioCall() { ++tAudioDepth; }
AudioCall::~AudioCall() { --tAudioDepth; }

// Sums every kind with separate loads, so a thread still inside an AudioCall can change the total
// while the loop runs.
long forbiddenCalls() {
    long total = 0;
    for (const auto& c : gCounts) total += c.load();
    return total;
}

// Kinds at zero are skipped and the rest follow enum order: free counted 2 and malloc 1 gives
// "malloc x1, free x2".
std::string forbiddenSummary() {
    std::string text;
    for (int i = 0; i < kNumCalls; ++i) {
        const long n = gCounts[i].load();
        if (!n) continue;
        if (!text.empty()) text += ", ";
        text += std::string(kCallNames[i]) + " x" + std::to_string(n);
    }
    return text;
}

// Zeroes the counts only; tAudioDepth and gSeen keep their values.
void reset() {
    for (auto& c : gCounts) c.store(0);
}

// Makes one allocation through the standard library; if the process resolves malloc to the
// definition below, that call sets gSeen. Inside an AudioCall this allocation is counted too.
bool active() {
    void* p = std::malloc(16);
    std::free(p);
    return gSeen.load();
}

}  // namespace rtguard

extern "C" {

void* malloc(size_t size) {
    // Set on every call, inside an audio call or not, because active() asks only whether this
    // definition is reached at all.
    gSeen.store(true, std::memory_order_relaxed);
    count(kMalloc);
    return __libc_malloc(size);
}
void free(void* p) {
    count(kFree);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    count(kCalloc);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    count(kRealloc);
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count(kAlignedAlloc);
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    count(kMemalign);
    return __libc_memalign(alignment, size);
}
void* valloc(size_t size) {
    count(kValloc);
    // Page alignment, as valloc promises, taken from the running system's page size.
    return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count(kPosixMemalign);
    // Applies the POSIX rule before allocating: a power of two no smaller than a pointer. On
    // 64-bit, 16 passes, 24 fails because 24 & 23 is 16, and 4 fails for being below 8. *out is
    // left untouched on either error.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

// Like every wrapper below, it counts on entry, so a call that blocks is counted before it waits,
// then forwards to the pointer resolved before main.
int pthread_mutex_lock(pthread_mutex_t* m) {
    count(kMutexLock);
    return real().mutexLock(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) {
    count(kMutexTimedlock);
    return real().mutexTimedlock(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    count(kRwlockRdlock);
    return real().rwlockRdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    count(kRwlockWrlock);
    return real().rwlockWrlock(l);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    count(kCondWait);
    return real().condWait(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
    count(kCondTimedwait);
    return real().condTimedwait(c, m, t);
}
int sem_wait(sem_t* s) {
    count(kSemWait);
    return real().semWait(s);
}
int sem_timedwait(sem_t* s, const timespec* t) {
    count(kSemTimedwait);
    return real().semTimedwait(s, t);
}
int nanosleep(const timespec* t, timespec* rest) {
    count(kNanosleep);
    return real().nanosleep(t, rest);
}
int clock_nanosleep(clockid_t clock, int flags, const timespec* t, timespec* rest) {
    count(kClockNanosleep);
    return real().clockNanosleep(clock, flags, t, rest);
}
int usleep(useconds_t us) {
    count(kUsleep);
    return real().usleep(us);
}
int sched_yield() {
    count(kSchedYield);
    return real().schedYield();
}
ssize_t write(int fd, const void* data, size_t size) {
    count(kWrite);
    return real().write(fd, data, size);
}
ssize_t read(int fd, void* data, size_t size) {
    count(kRead);
    return real().read(fd, data, size);
}
void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
    count(kMmap);
    return real().mmap(address, size, protection, flags, fd, offset);
}
int munmap(void* address, size_t size) {
    count(kMunmap);
    return real().munmap(address, size);
}

}  // extern "C"

// Every form of new counts as kNew and takes memory from __libc_malloc or __libc_memalign, so
// every delete form below can hand it to __libc_free.
void* operator new(std::size_t size) {
    count(kNew);
    return allocate(size);
}
void* operator new[](std::size_t size) {
    count(kNew);
    return allocate(size);
}
// The nothrow forms return the null from __libc_malloc instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    count(kNew);
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    count(kNew);
    return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    count(kNew);
    void* p = __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    count(kNew);
    void* p = __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// The delete forms below ignore their size and alignment arguments, since __libc_free needs
// neither; deleting null is still counted.
void operator delete(void* p) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    count(kDelete);
    __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    count(kDelete);
    __libc_free(p);
}
