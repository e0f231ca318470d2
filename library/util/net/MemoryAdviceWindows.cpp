// The Windows half of the large-buffer hint. Large pages there need a
// privilege that ordinary users lack and must be asked for when the memory
// is reserved, not advised afterwards, so the hint is left unused.

#include "util/net/MemoryAdvice.h"

namespace tarvo
{
void adviseLargeBuffer(void*, size_t) {}
} // namespace tarvo
