// Composing a 1024 × 768 map view from tiles held in memory, as after every
// drag, against a plain copy of an image of the same size. A 60 Hz frame is
// 16.7 ms; the composition should take well under a quarter of it.

#include "MedianTiming.h"
#include "gui/MapViewer.h"

#include <cstring>
#include <vector>

namespace
{
using tarvo::bench::Clock;
using tarvo::bench::medianOfIterations;
using tarvo::bench::medianSeconds;

constexpr int viewWidth = 1024, viewHeight = 768;

juce::MouseEvent mouseAt(tarvo::MapViewer& viewer, juce::MouseInputSource& source, juce::Point<int> position)
{
    const auto p = position.toFloat();
    return juce::MouseEvent(source, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &viewer, &viewer, juce::Time(), p,
                            juce::Time(), 1, false);
}

/** A plain copy of a view-sized image: the least a composition must do. */
double copySeconds()
{
    static const double seconds = []
    {
        juce::Image source(juce::Image::ARGB, viewWidth, viewHeight, false);
        source.clear(source.getBounds(), juce::Colours::orange);
        juce::Image target(juce::Image::ARGB, viewWidth, viewHeight, true);
        return medianSeconds(Clock::threadCpu, 51,
                             [&]
                             {
                                 juce::Graphics g(target);
                                 g.drawImageAt(source, 0, 0);
                             });
    }();
    return seconds;
}

/** The bare floor: copying the pixel bytes of a view-sized image. */
double memcpySeconds()
{
    static const double seconds = []
    {
        std::vector<juce::uint8> source(viewWidth * viewHeight * 4, 7), target(source.size());
        return medianSeconds(Clock::threadCpu, 51,
                             [&]
                             {
                                 std::memcpy(target.data(), source.data(), source.size());
                                 benchmark::DoNotOptimize(target.data());
                             });
    }();
    return seconds;
}

void BM_CopyViewSizedImage(benchmark::State& state)
{
    juce::Image source(juce::Image::ARGB, viewWidth, viewHeight, false);
    source.clear(source.getBounds(), juce::Colours::orange);
    juce::Image target(juce::Image::ARGB, viewWidth, viewHeight, true);
    const auto seconds = medianOfIterations(state, Clock::threadCpu,
                                            [&]
                                            {
                                                juce::Graphics g(target);
                                                g.drawImageAt(source, 0, 0);
                                            });
    state.counters["us"] = seconds * 1e6;
}

void BM_ComposeMapViewAfterDrag(benchmark::State& state)
{
    tarvo::MapViewer viewer;
    auto& tiles = viewer.getTiles();
    tiles.setCacheFolder({});
    // Nothing may leave the machine: a missing tile would go to a closed port.
    tiles.setServerBase(0, "http://127.0.0.1:9");
    viewer.setSize(viewWidth, viewHeight);

    // Every tile the drags below can show, in memory.
    const auto offset = viewer.getOffset();
    for (int x = offset.x / 256 - 1; x <= (offset.x + viewWidth) / 256 + 1; ++x)
        for (int y = offset.y / 256 - 1; y <= (offset.y + viewHeight) / 256 + 1; ++y)
        {
            juce::Image tile(juce::Image::ARGB, 256, 256, false);
            tile.clear(tile.getBounds(), juce::Colour::fromRGB(juce::uint8(x), juce::uint8(y), 90));
            tiles.getMemoryCache().store(tarvo::OpenStreetMaps::cacheFileName(0, viewer.getZoom(), x, y),
                                         tile);
        }

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    int step = 0;
    viewer.mouseDown(mouseAt(viewer, source, {500, 400}));
    const auto seconds = medianOfIterations(state, Clock::threadCpu,
                                            [&]
                                            {
                                                // Back and forth by 40 pixels, so every frame differs.
                                                const int x = (step++ % 2 == 0) ? 460 : 500;
                                                viewer.mouseDrag(mouseAt(viewer, source, {x, 400}));
                                                viewer.updateMap();
                                            });
    if (tiles.getNumRequests() != 0)
        state.SkipWithError("a tile was missing from memory");
    state.counters["us"] = seconds * 1e6;
    state.counters["ratio_to_copy"] = seconds / copySeconds();
    state.counters["ratio_to_memcpy"] = seconds / memcpySeconds();
    state.counters["share_of_60Hz_frame"] = seconds / (1.0 / 60.0);
}
} // namespace

BENCHMARK(BM_CopyViewSizedImage)->Iterations(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeMapViewAfterDrag)->Iterations(101)->Unit(benchmark::kMicrosecond);
