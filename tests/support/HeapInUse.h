#pragma once

#include <cstddef>
#include <optional>

namespace tarvo::test
{
/** Bytes the process's heap has handed out and not taken back (the
    sanitizer's own count in a sanitized build); nothing where neither can be
    asked. For tests that what outside data leaves behind stays bounded. */
std::optional<size_t> heapInUse();
} // namespace tarvo::test
