// The POSIX half of the settings file's lock: flock() on a file of its own.
// flock() belongs to the open file, so two opens in one process exclude each
// other too, and closing another handle on the file never drops it.

#include "processor/SettingsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvo
{
SettingsFileLock::SettingsFileLock(const juce::File& lockFile, int timeoutMs)
{
    handle = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    for (;;)
    {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
            return;
        juce::Thread::sleep(2);
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (handle < 0)
        return;
    if (locked)
        ::flock(handle, LOCK_UN);
    ::close(handle);
}
} // namespace tarvo
