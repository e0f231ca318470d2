// Reads arbitrary bytes as MessagePack, then checks that what was read
// writes and reads back to the same bytes.

#include "util/data/MessagePack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto value = tarvo::fromMessagePack(juce::MemoryBlock(data, size));
    const auto written = tarvo::toMessagePack(value);
    const auto rewritten = tarvo::toMessagePack(tarvo::fromMessagePack(written));
    if (written != rewritten)
    {
        std::fprintf(
            stderr, "a value read from MessagePack does not survive writing and reading (%zu vs %zu bytes)\n",
            written.getSize(), rewritten.getSize());
        std::abort();
    }
    return 0;
}
