#include "SlowLookup.h"

#include "ChildProgram.h"
#include "EnvironmentVariable.h"
#include "MessagePump.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <windows.h>
#endif

namespace tarvo::test
{
namespace
{
std::string currentTestName()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}

/** Where the child's library notes the lookups, as a new name for each run. */
std::filesystem::path newLookupLog()
{
    static std::atomic<int> runs{0};
    return temporaryHome() / ("slow-lookups-" + std::to_string(++runs) + ".log");
}

/** The current test's own run in the child: its exit code and output. */
void checkChildRun(int exitCode, const juce::String& output)
{
    if (exitCode != 0 || !output.contains("[  PASSED  ] 1 test."))
        ADD_FAILURE() << "with slow lookups (exit code " << exitCode << "):\n" << output;
}

#ifdef _WIN32
// Under Wine the library lives in the Linux process, and its environment and
// file names are Linux's: Wine's own functions translate the file names.
juce::String linuxPathOf(const std::filesystem::path& path)
{
    using Translate = char*(CDECL*)(LPCWSTR);
    const auto translate = reinterpret_cast<Translate>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    char* translated = translate != nullptr ? translate(path.c_str()) : nullptr;
    if (translated == nullptr)
        return {};
    const juce::String result(juce::CharPointer_UTF8(translated));
    ::HeapFree(::GetProcessHeap(), 0, translated);
    return result;
}

juce::File lookupLog()
{
    using Translate = WCHAR*(CDECL*)(LPCSTR);
    const auto translate = reinterpret_cast<Translate>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name"));
    const auto path = juce::SystemStats::getEnvironmentVariable("TARVO_SLOW_LOOKUP_LOG", {});
    WCHAR* translated = translate != nullptr && path.isNotEmpty() ? translate(path.toRawUTF8()) : nullptr;
    if (translated == nullptr)
        return {};
    const juce::File result(juce::String(translated));
    ::HeapFree(::GetProcessHeap(), 0, translated);
    return result;
}

/** Runs this program with the arguments, with the library named in the
    environment that Wine hands to the new Linux process. A run that takes
    longer than two minutes is ended. */
void runSelfWithLibrary(const juce::StringArray& arguments)
{
    const auto log = linuxPathOf(newLookupLog());
    if (log.isEmpty())
    {
        ADD_FAILURE() << "slow lookups need Wine, to preload a Linux library";
        return;
    }
    setEnvironmentVariable("LD_PRELOAD", TARVO_SLOW_LOOKUP_PRELOAD);
    setEnvironmentVariable("TARVO_SLOW_LOOKUP_LOG", log.toStdString());

    juce::StringArray command{
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName()};
    command.addArray(arguments);
    juce::ChildProcess child;
    const bool started = child.start(command);
    unsetEnvironmentVariable("LD_PRELOAD");
    unsetEnvironmentVariable("TARVO_SLOW_LOOKUP_LOG");
    if (!started)
    {
        ADD_FAILURE() << "could not start " << command.joinIntoString(" ");
        return;
    }

    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock<std::mutex> guard(lock);
            if (!finished.wait_for(guard, std::chrono::minutes(2), [&] { return done; }))
                child.kill();
        });
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(10000);
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    checkChildRun(static_cast<int>(child.getExitCode()), output);
}
#else
juce::File lookupLog()
{
    const auto path = juce::SystemStats::getEnvironmentVariable("TARVO_SLOW_LOOKUP_LOG", {});
    return path.isEmpty() ? juce::File() : juce::File(path);
}

void runSelfWithLibrary(const juce::StringArray& arguments)
{
    juce::StringArray command{
        "env", juce::String("LD_PRELOAD=") + TARVO_SLOW_LOOKUP_PRELOAD,
        juce::String("TARVO_SLOW_LOOKUP_LOG=") + newLookupLog().string(),
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName()};
    command.addArray(arguments);
    const auto run = runProgram(command);
    checkChildRun(run.exitCode, run.output);
}
#endif
} // namespace

bool runsWithSlowLookups()
{
    // Set by the library itself when it is loaded.
    if (juce::SystemStats::getEnvironmentVariable("TARVO_SLOW_LOOKUP_ACTIVE", {}).isNotEmpty())
        return true;
    runSelfWithLibrary({juce::String("--gtest_filter=") + currentTestName()});
    return false;
}

std::string stalledHostName()
{
    static std::atomic<int> names{0};
    return "lookup-" + std::to_string(++names) + "-" +
           std::to_string(juce::Random::getSystemRandom().nextInt(1 << 30)) + ".stall.test";
}

bool waitForStalledLookups(const std::string& host, int count, int timeoutMs)
{
    const auto log = lookupLog();
    const auto line = juce::String("lookup ") + host;
    return pumpMessagesUntil(
        [&]
        {
            juce::StringArray lines;
            lines.addLines(log.loadFileAsString());
            return std::count(lines.begin(), lines.end(), line) >= count;
        },
        timeoutMs);
}
} // namespace tarvo::test
