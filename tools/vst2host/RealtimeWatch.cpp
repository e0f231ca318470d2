/*
 * Counts, for each thread separately, heap allocations, heap releases and blocking lock waits
 * while a RealtimeWatch on that thread is armed. Without a sanitizer it exports its own malloc,
 * free, calloc, realloc, memalign, aligned_alloc and posix_memalign, which bump a thread-local
 * counter and then call the C library's __libc_ entry points; with one, the sanitizer's hooks do
 * the counting instead. The four lock calls are replaced in both builds and forward to the next
 * definition that dlsym finds. The constructor zeroes and arms the calling thread's counts, stop()
 * disarms them and copies them into finalCounts, and violations() reads the live or the copied
 * counts. Because the counts are thread_local, stop() and violations() read whichever thread calls
 * them.
 */
#include "RealtimeWatch.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if TARVO_SANITIZED
// The sanitizer's allocator replaces the C library's; it tells hooks of every
// allocation and release instead of letting stand-ins call around it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#else
// The C library's own allocator entry points, which the stand-ins below call.
extern "C"
{
    void* __libc_malloc(size_t size);
    void __libc_free(void* pointer);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* pointer, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
}
#endif

namespace
{
// Plain data with initial-exec TLS: reading it from inside malloc must not
// itself allocate or call a TLS initialiser.
struct ThreadCounts
{
    // Only while this is true do the note functions count; it starts false, so a thread that never
    // makes a watch counts nothing.
    bool armed;
    int64_t allocations;
    int64_t deallocations;
    int64_t locks;
};

__attribute__((tls_model("initial-exec"))) thread_local ThreadCounts counts{};

inline void noteAllocation() noexcept
{
    if (counts.armed)
        ++counts.allocations;
}

inline void noteDeallocation() noexcept
{
    if (counts.armed)
        ++counts.deallocations;
}

inline void noteLock() noexcept
{
    if (counts.armed)
        ++counts.locks;
}

template <typename Function> Function nextDefinition(const char* name) noexcept
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using MutexLock = int (*)(pthread_mutex_t*);
using RwLock = int (*)(pthread_rwlock_t*);
using SemaphoreWait = int (*)(sem_t*);

// Looked up before main, while nothing is watched; set once, then only read.
std::atomic<MutexLock> realMutexLock{nullptr};
std::atomic<RwLock> realReadLock{nullptr};
std::atomic<RwLock> realWriteLock{nullptr};
std::atomic<SemaphoreWait> realSemaphoreWait{nullptr};

// Loads the cached pointer and looks it up only while the slot is still null; two threads that
// race here both find and store the same function.
template <typename Function> Function resolved(std::atomic<Function>& slot, const char* name) noexcept
{
    Function function = slot.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = nextDefinition<Function>(name);
        slot.store(function, std::memory_order_release);
    }
    return function;
}

__attribute__((constructor)) void resolveLockFunctions()
{
    resolved(realMutexLock, "pthread_mutex_lock");
    resolved(realReadLock, "pthread_rwlock_rdlock");
    resolved(realWriteLock, "pthread_rwlock_wrlock");
    resolved(realSemaphoreWait, "sem_wait");
}

#if TARVO_SANITIZED
__attribute__((constructor)) void installAllocationHooks()
{
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { noteAllocation(); },
                                              [](const volatile void*) { noteDeallocation(); });
}
#endif
} // namespace

#define TARVO_EXPORTED extern "C" __attribute__((visibility("default")))

#if !TARVO_SANITIZED
// Every call counts, a zero size included, before the C library sees it.
TARVO_EXPORTED void* malloc(size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}

TARVO_EXPORTED void free(void* pointer) noexcept
{
    // Releasing null frees nothing, so it is not counted.
    if (pointer != nullptr)
        noteDeallocation();
    __libc_free(pointer);
}

TARVO_EXPORTED void* calloc(size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc(count, size);
}

TARVO_EXPORTED void* realloc(void* pointer, size_t size) noexcept
{
    // Each call counts as one allocation and no release, whether it grows, shrinks or moves the
    // block.
    noteAllocation();
    return __libc_realloc(pointer, size);
}

TARVO_EXPORTED void* memalign(size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

TARVO_EXPORTED void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

TARVO_EXPORTED int posix_memalign(void** result, size_t alignment, size_t size) noexcept
{
    noteAllocation();
    // The alignment must be a power of two and a multiple of the pointer size: 16 passes on a
    // 64-bit build, 24 fails the power-of-two test. The call is counted even when rejected, and
    // *result is only written on success.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
#endif

TARVO_EXPORTED int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    // Counted before the real call, so an uncontended lock counts just like one that waits.
    noteLock();
    return resolved(realMutexLock, "pthread_mutex_lock")(mutex);
}

TARVO_EXPORTED int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return resolved(realReadLock, "pthread_rwlock_rdlock")(lock);
}

TARVO_EXPORTED int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return resolved(realWriteLock, "pthread_rwlock_wrlock")(lock);
}

TARVO_EXPORTED int sem_wait(sem_t* semaphore)
{
    noteLock();
    return resolved(realSemaphoreWait, "sem_wait")(semaphore);
}

namespace tarvo::vst2host
{
RealtimeWatch::RealtimeWatch() noexcept
{
    // Resets all three counts and arms them, so a new watch on a thread always starts from zero.
    counts = ThreadCounts{true, 0, 0, 0};
}

RealtimeWatch::~RealtimeWatch()
{
    stop();
}

void RealtimeWatch::stop() noexcept
{
    if (!watching)
        return;
    // After disarming, a second stop() returns early and keeps the first copy in finalCounts.
    counts.armed = false;
    finalCounts = {counts.allocations, counts.deallocations, counts.locks};
    watching = false;
}

RealtimeViolations RealtimeWatch::violations() const noexcept
{
    // While watching this reads the live counts of whichever thread calls it.
    if (!watching)
        return finalCounts;
    return {counts.allocations, counts.deallocations, counts.locks};
}
} // namespace tarvo::vst2host
