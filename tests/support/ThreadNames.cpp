/*
 * Counts this process's threads by the name the system shows for them. On Windows it takes a
 * Toolhelp snapshot of every thread on the machine, keeps those owned by this process and reads
 * each one's description; elsewhere it reads the comm file of each task under /proc/self/task.
 * countThreadsNamed cuts both names to the same length before comparing them, and threadsLeft
 * polls that count until it reaches zero or the wait runs out.
 */
#include "ThreadNames.h"

#include <juce_core/juce_core.h>

#ifdef _WIN32
#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>
#else
#include <filesystem>
#include <fstream>
#endif

namespace tarvo::test
{
namespace
{
// Both names are cut to this length, so a longer name still matches: "Tarvo Lookup Worker" and the
// name the system kept both compare as "Tarvo Lookup Wo".
constexpr std::size_t keptCharacters = 15;

#ifdef _WIN32
/** The description that the thread was named with; empty without one. */
std::string threadDescription(DWORD threadId)
{
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up by name rather than linked, so a kernel32 without it gives null and every thread
    // reads as unnamed; the static does the lookup once.
    static const auto getDescription = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (getDescription == nullptr)
        return {};
    const auto thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
    if (thread == nullptr)
        return {};
    std::string name;
    PWSTR description = nullptr;
    if (SUCCEEDED(getDescription(thread, &description)) && description != nullptr)
        name = juce::String(description).toStdString();
    ::LocalFree(description);
    ::CloseHandle(thread);
    return name;
}

template <typename Visit> void forEachThreadName(Visit&& visit)
{
    const auto snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // The snapshot holds the threads of all processes; only those whose owner is this process are
    // visited.
    for (bool more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            visit(threadDescription(entry.th32ThreadID));
    ::CloseHandle(snapshot);
}
#else
template <typename Visit> void forEachThreadName(Visit&& visit)
{
    std::error_code error;
    // With the error_code constructor, a missing /proc gives an empty loop and a count of 0
    // instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        // A task that ends between the listing and this open leaves an unreadable file, so getline
        // fails and the task is skipped; getline also drops the trailing newline of comm.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            visit(name);
    }
}
#endif
} // namespace

int countThreadsNamed(const std::string& name)
{
    const auto wanted = name.substr(0, keptCharacters);
    int count = 0;
    forEachThreadName(
        [&](const std::string& threadName)
        {
            if (threadName.substr(0, keptCharacters) == wanted)
                ++count;
        });
    return count;
}

int threadsLeft(const std::string& name, int waitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(waitMs);
    while (countThreadsNamed(name) > 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(2);
    // Counted once more after the loop, so threads still present at the deadline are reported.
    return countThreadsNamed(name);
}
} // namespace tarvo::test
