// Shared main of every test executable: points HOME and XDG_CONFIG_HOME at a
// fresh temporary folder (on Windows the folders are the test prefix's, see
// scripts/test-windows) (so settings and programs never touch the real
// user's), brings up JUCE with this thread as the message thread, runs the
// tests and removes the folder again.

#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace
{
#ifdef _WIN32
std::filesystem::path makeTemporaryHome()
{
    const auto base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0; attempt < 1000; ++attempt)
    {
        const auto folder = base / ("tarvo-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                    std::to_string(::GetTickCount64() + attempt));
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
    }
    std::abort();
}
#else
std::filesystem::path makeTemporaryHome()
{
    auto base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "tarvo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}
#endif
} // namespace

namespace tarvo::test
{
const std::filesystem::path& temporaryHome()
{
    static const std::filesystem::path home = makeTemporaryHome();
    return home;
}

bool runsUnderWine()
{
#ifdef _WIN32
    const auto ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
} // namespace tarvo::test

int main(int argc, char** argv)
{
    const auto& home = tarvo::test::temporaryHome();
#ifndef _WIN32
    const auto config = home / ".config";
    std::filesystem::create_directories(config);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // Without DISPLAY, JUCE connects to ":0", which may be a private X server
    // that a window test running in parallel has just started and will soon
    // stop. Headless tests get a display that does not exist instead; window
    // tests point DISPLAY at their own server.
    setenv("DISPLAY", ":4999", 0);
#endif

    // Also when something calls exit() mid-run (Xlib does on a lost display).
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(tarvo::test::temporaryHome(), ignored);
        });

    ::testing::InitGoogleTest(&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
