// The Windows half of the settings file's lock: LockFileEx() on a file of its
// own. Such a lock belongs to the handle, so two opens in one process exclude
// each other too, and the system drops it when the handle or the process goes.

#include "processor/SettingsFileLock.h"

#include <windows.h>

namespace tarvo
{
SettingsFileLock::SettingsFileLock(const juce::File& lockFile, int timeoutMs)
{
    const auto file =
        ::CreateFileW(lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    handle = file;

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    for (;;)
    {
        OVERLAPPED whole{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                         &whole))
        {
            locked = true;
            return;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION || juce::Time::getMillisecondCounter() >= deadline)
            return;
        juce::Thread::sleep(2);
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (handle == nullptr)
        return;
    if (locked)
    {
        OVERLAPPED whole{};
        ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
    }
    ::CloseHandle(handle);
}
} // namespace tarvo
