#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace tarvo
{
/** A block of memory shared by name between the processes of the current
    user's logon. The first user creates it at the requested size; later
    ones open it at that size, whatever they ask for. The name is made legal
    as a file name first, so "a/b:c" and "abc" name the same block. The
    memory lives while any process maps it, and is gone when the last one
    has let it go.

    The block has no lock of its own: processes that write it at the same
    time must agree on their own synchronisation. */
class SharedMemory
{
public:
    SharedMemory(const juce::String& name, int sizeInBytes);
    ~SharedMemory();

    /** The shared bytes; null when the block could not be had. */
    void* getData() const noexcept;

    /** The size in bytes actually mapped (0 on failure). */
    int getSize() const noexcept;

    /** The system's part: the mapping and its handles. */
    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE(SharedMemory)
};
} // namespace tarvo
