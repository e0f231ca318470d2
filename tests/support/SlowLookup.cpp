#include "SlowLookup.h"

#include "ChildProgram.h"
#include "MessagePump.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvo::test
{
namespace
{
/** Set by the library itself when it is loaded. */
bool libraryLoaded()
{
    return juce::SystemStats::getEnvironmentVariable("TARVO_SLOW_LOOKUP_ACTIVE", {}).isNotEmpty();
}

#ifdef _WIN32
// Under Wine the library lives in the Linux process that runs the program,
// and the file name it writes to is a Linux one: Wine translates it.
juce::File lookupLog()
{
    using Translate = WCHAR*(CDECL*)(LPCSTR);
    const auto translate = reinterpret_cast<Translate>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* translated = translate != nullptr ? translate(TARVO_SLOW_LOOKUP_LOG) : nullptr;
    if (translated == nullptr)
        return {};
    const juce::File result{juce::String(translated)};
    ::HeapFree(::GetProcessHeap(), 0, translated);
    return result;
}

void runAgainInAChild()
{
    // A Windows process that Wine starts takes its Linux environment from
    // Wine, not from its parent, so no child of ours could be given the
    // library: CTest preloads it into the whole test program instead.
    ADD_FAILURE() << "the slow-lookup library is not loaded: run this test through CTest "
                     "(scripts/test-windows), which preloads it";
}
#else
/** Set in the environment of the child process that runs a test again. */
constexpr const char* childMarker = "TARVO_SLOW_LOOKUP_CHILD";

juce::File lookupLog()
{
    const auto path = juce::SystemStats::getEnvironmentVariable("TARVO_SLOW_LOOKUP_LOG", {});
    return path.isEmpty() ? juce::File() : juce::File(path);
}

void runAgainInAChild()
{
    // A child never starts another: without the library it only fails.
    if (juce::SystemStats::getEnvironmentVariable(childMarker, {}).isNotEmpty())
    {
        ADD_FAILURE() << "the slow-lookup library was not loaded into the child process";
        return;
    }

    static std::atomic<int> runs{0};
    const auto log = temporaryHome() / ("slow-lookups-" + std::to_string(++runs) + ".log");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto run =
        runProgram({"env", juce::String("LD_PRELOAD=") + TARVO_SLOW_LOOKUP_PRELOAD,
                    juce::String("TARVO_SLOW_LOOKUP_LOG=") + log.string(), juce::String(childMarker) + "=1",
                    juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                    juce::String("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    if (run.exitCode != 0 || !run.output.contains("[  PASSED  ] 1 test."))
        ADD_FAILURE() << "with slow lookups (exit code " << run.exitCode << "):\n" << run.output;
}
#endif
} // namespace

bool runsWithSlowLookups()
{
    if (libraryLoaded())
        return true;
    runAgainInAChild();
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
