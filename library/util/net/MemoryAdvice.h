#pragma once

#include <cstddef>

namespace tarvo
{
/** Tells the system that a large block about to be filled front to back is
    best backed by large pages: one fault per 2 MiB instead of per 4 KiB,
    which otherwise costs more than receiving the bytes. Only a hint; blocks
    under a few MiB and systems without such pages are left as they are. */
void adviseLargeBuffer(void* data, size_t size);
} // namespace tarvo
