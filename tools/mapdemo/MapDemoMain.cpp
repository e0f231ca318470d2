// map-demo: a window with a map viewer; "Component viewer" opens the
// inspector over it. See mapDemoUsage() for the command line.

#include "MapDemoComponent.h"

#include <iostream>

namespace tarvo::mapdemo
{
namespace
{
class MapDemoWindow : public juce::DocumentWindow
{
public:
    explicit MapDemoWindow(const MapDemoOptions& options)
        : juce::DocumentWindow("Tarvo map demo", juce::Colour(0xff2b2d31), juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar(true);
        // The window owns and deletes the component; false keeps the window from taking the
        // component's size, so centreWithSize below sets the 1024×768 size.
        setContentOwned(new MapDemoComponent(options), false);
        setResizable(true, false);
        centreWithSize(1024, 768);
        setVisible(true);
    }

    // Closing the window asks the application to quit, and shutdown() then destroys the window.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class MapDemoApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tarvo map demo"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        const auto options = parseMapDemoOptions(getCommandLineParameterArray());
        if (options.help || options.error.isNotEmpty())
        {
            if (options.error.isNotEmpty())
                std::cerr << "map-demo: " << options.error << "\n";
            std::cerr << mapDemoUsage();
            // Help exits with 0 and a bad command line with 2. No window is made, so the reset in
            // shutdown() has nothing to destroy.
            setApplicationReturnValue(options.help ? 0 : 2);
            quit();
            return;
        }
        window = std::make_unique<MapDemoWindow>(options);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<MapDemoWindow> window;
};
} // namespace
} // namespace tarvo::mapdemo

START_JUCE_APPLICATION(tarvo::mapdemo::MapDemoApplication)
