// The A/B editor: from construction to its first full paint, and one paint
// of the whole editor, into an image as the window would be drawn.

#include "CambrelAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
// Made and destroyed inside main, while JUCE is up.
std::unique_ptr<CambrelAudioProcessor> theProcessor;

CambrelAudioProcessor& processor()
{
    return *theProcessor;
}

void paintWhole(juce::Component& editor, juce::Image& image)
{
    juce::Graphics g(image);
    editor.paintEntireComponent(g, true);
}

void BM_OpenAndFirstPaint(benchmark::State& state)
{
    juce::Image image(juce::Image::ARGB, 408, 168, true);
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor().createEditor());
        paintWhole(*editor, image);
        benchmark::DoNotOptimize(image.getPixelAt(250, 120));
    }
}

void BM_PaintWholeEditor(benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor().createEditor());
    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    paintWhole(*editor, image); // glyphs and paths cached as in a running window
    for (auto _ : state)
    {
        paintWhole(*editor, image);
        benchmark::DoNotOptimize(image.getPixelAt(250, 120));
    }
}

BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintWholeEditor)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The processor reads and creates the per-user programs folder: keep it
    // out of the real user's home.
    char folder[] = "/tmp/cambrel-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    setenv("HOME", folder, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    // Every editor starts the online checks; here they go to a closed local port.
    setenv("TARVO_WEBSITE_URL_OVERRIDE", "http://127.0.0.1:9", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        theProcessor = std::make_unique<CambrelAudioProcessor>();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        theProcessor.reset();
    }
    juce::File(folder).deleteRecursively();
    return result;
}
