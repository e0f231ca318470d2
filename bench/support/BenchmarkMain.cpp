// Main of the benchmarks that need JUCE: a processor reads and creates its
// programs folder under the user's home, so home points at a temporary
// folder for the run; JUCE runs with this thread as the message thread.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <juce_events/juce_events.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "tarvo-bench-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr)
        return 1;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    benchmark::Initialize(&argc, argv);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
