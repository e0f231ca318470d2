// The component viewer's update with the pointer over a window of 200
// components (on a private X server), against the part no update can skip:
// grabbing and magnifying the pixels around the pointer.

#include "HostXErrors.h"
#include "MedianTiming.h"
#include "VirtualDisplay.h"
#include "gui/ComponentViewer.h"

namespace
{
using tarvo::bench::Clock;
using tarvo::bench::medianOfIterations;
using tarvo::bench::medianSeconds;

/** 20 panels of 9 buttons each: 200 components in one window, centred where
    the pointer is. */
struct BusyWindow : juce::Component
{
    BusyWindow()
    {
        for (int p = 0; p < 20; ++p)
        {
            auto& panel = *panels.add(new juce::Component());
            addAndMakeVisible(panel);
            // Five columns by four rows of 80 × 75 panels tile the 400 × 300 window exactly; panel
            // 7, for example, sits at (160, 75).
            panel.setBounds((p % 5) * 80, (p / 5) * 75, 80, 75);
            for (int b = 0; b < 9; ++b)
            {
                auto& button = *buttons.add(new juce::TextButton(juce::String(b)));
                panel.addAndMakeVisible(button);
                // Three by three buttons of 26 × 25 fill 78 × 75 of each panel; button 5 sits at
                // (52, 25).
                button.setBounds((b % 3) * 26, (b / 3) * 25, 26, 25);
            }
        }
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkslategrey); }

    juce::OwnedArray<juce::Component> panels, buttons;
};

void BM_ComponentViewerUpdate(benchmark::State& state)
{
    // Static, so the display is constructed once and kept for every later run of this benchmark.
    static tarvo::vst2host::VirtualDisplay display;
    tarvo::test::ignoreXErrors();
    if (!display.isRunning())
    {
        state.SkipWithError(display.error().c_str());
        return;
    }

    const auto pointer = juce::Desktop::getInstance().getMousePosition();
    BusyWindow window;
    // The pointer lands at window point (200, 150), which is local (40, 0) in panel 12 and so
    // inside button 1, as the check after timing requires.
    window.setBounds(pointer.x - 200, pointer.y - 150, 400, 300);
    window.addToDesktop(0);
    window.setVisible(true);

    juce::PropertiesFile settings(juce::File::createTempFile(".xml"), {});
    auto* viewer = new tarvo::ComponentViewer(nullptr, &settings, false);
    viewer->setBounds(0, 0, 400, 400); // away from the pointer
    auto& content = *viewer->getContent();
    // Each magnified pixel spans 10 display pixels, which is why the grab below divides the
    // snapshot size by 10.
    content.zoomSlider.setValue(10.0, juce::dontSendNotification);

    const auto seconds = medianOfIterations(state, Clock::wall, [&] { content.updateComponentInfo(); });
    // Without a button under the pointer the timings would not describe an update over one, so the
    // run is marked as skipped.
    if (!content.componentDetails.getText().startsWith("[juce::TextButton]"))
        state.SkipWithError("the pointer is not over a button");

    auto& snapshot = content.snapshot;
    const int cellsX = snapshot.getWidth() / 10, cellsY = snapshot.getHeight() / 10;
    // A snapshot one pixel wider and taller than the visible cells, centred on the pointer and
    // scaled up tenfold, timed over 51 runs.
    const auto grabSeconds = medianSeconds(
        Clock::wall, 51,
        [&]
        {
            const auto local = window.getLocalPoint(nullptr, pointer);
            benchmark::DoNotOptimize(
                window
                    .createComponentSnapshot(
                        {local.x - (cellsX + 1) / 2, local.y - (cellsY + 1) / 2, cellsX + 1, cellsY + 1},
                        false)
                    .rescaled((cellsX + 1) * 10, (cellsY + 1) * 10, juce::Graphics::lowResamplingQuality));
        });
    state.counters["us"] = seconds * 1e6;
    state.counters["grab_us"] = grabSeconds * 1e6;
    state.counters["ratio_to_grab"] = seconds / grabSeconds;

    // The viewer holds a pointer to settings, so it is deleted while settings still exists; the
    // temporary file is removed afterwards.
    delete viewer;
    window.removeFromDesktop();
    settings.getFile().deleteFile();
}
} // namespace

BENCHMARK(BM_ComponentViewerUpdate)->Iterations(201)->Unit(benchmark::kMicrosecond);
