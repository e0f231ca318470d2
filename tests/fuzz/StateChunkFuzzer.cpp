// Feeds arbitrary bytes to setStateInformation, as a host restoring a
// foreign or damaged project would, then checks that what the processor
// saves afterwards restores another processor to exactly the same state.

#include "FuzzProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using tarvo::fuzz::FuzzProcessor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvo::fuzz::prepareEnvironment();
    // Made once and kept until the process ends, like the framework.
    static auto& restored = *new FuzzProcessor();
    static auto& copy = *new FuzzProcessor();

    restored.setStateInformation(data, static_cast<int>(size));

    juce::MemoryBlock saved;
    restored.getStateInformation(saved);
    copy.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));

    juce::MemoryBlock savedAgain;
    copy.getStateInformation(savedAgain);
    if (savedAgain != saved)
    {
        std::fprintf(stderr, "saved state does not survive a round trip:\n%s\n---\n%s\n",
                     saved.toString().toRawUTF8(), savedAgain.toString().toRawUTF8());
        std::abort();
    }
    return 0;
}
