// The POSIX half of the large-buffer hint: madvise() where the system has
// transparent huge pages (Linux), nothing elsewhere.

#include "util/net/MemoryAdvice.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvo
{
void adviseLargeBuffer(void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr size_t worthIt = 4 * 1024 * 1024;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (data == nullptr || size < worthIt || page == 0)
        return;
    // The advice covers whole pages inside the block only.
    const auto begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}
} // namespace tarvo
