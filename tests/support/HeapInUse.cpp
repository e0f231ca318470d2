#include "support/HeapInUse.h"

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARVO_TEST_ASAN 1
#endif

#if defined(TARVO_TEST_ASAN)
// The sanitizer runtime's own count; its header is not installed with every compiler.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvo::test
{
std::optional<size_t> heapInUse()
{
#if defined(TARVO_TEST_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return std::nullopt;
#endif
}
} // namespace tarvo::test
