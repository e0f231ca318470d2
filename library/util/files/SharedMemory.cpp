/*
 * Passes the name, made legal as a file name, to the platform's openSharedMemory; when that fails,
 * impl stays null, so getData returns null and getSize returns 0.
 */
#include "util/files/SharedMemory.h"

#include "util/files/SharedMemoryImpl.h"

namespace tarvo
{
SharedMemory::SharedMemory(const juce::String& name, int sizeInBytes)
    : impl(openSharedMemory(juce::File::createLegalFileName(name), sizeInBytes))
{
}

SharedMemory::~SharedMemory() = default;

void* SharedMemory::getData() const noexcept
{
    return impl != nullptr ? impl->address : nullptr;
}

int SharedMemory::getSize() const noexcept
{
    return impl != nullptr ? impl->size : 0;
}
} // namespace tarvo
