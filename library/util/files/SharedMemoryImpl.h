#pragma once

#include "util/files/SharedMemory.h"

namespace tarvo
{
/** The system's half of SharedMemory; each platform has its own
    (SharedMemory<Platform>.cpp) that derives from it. */
class SharedMemory::Impl
{
public:
    virtual ~Impl() = default;

    int size = 0;            // bytes mapped
    void* address = nullptr; // the mapped view
};

/** Opens the block of this name among the current logon's, or creates it at
    the requested size; null when neither works. The name is already legal
    as a file name. */
std::unique_ptr<SharedMemory::Impl> openSharedMemory(const juce::String& legalName, int requestedSize);
} // namespace tarvo
