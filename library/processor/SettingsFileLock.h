#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** An advisory lock across processes on a lock file of its own, held for the
    object's life. It excludes every other holder of the same lock file, in
    other processes and, unlike a record lock, also in this one.

    Waits at most the given time; isLocked() tells whether it was granted.
    The lock goes with the object, and with the process if it dies. */
class SettingsFileLock
{
public:
    SettingsFileLock(const juce::File& lockFile, int timeoutMs);
    ~SettingsFileLock();

    bool isLocked() const noexcept { return locked; }

private:
#ifdef _WIN32
    void* handle = nullptr; // HANDLE of the lock file
#else
    int handle = -1;
#endif
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE(SettingsFileLock)
};
} // namespace tarvo
