/*
 * Fills the viewer's content and keeps it current. A global mouse listener catches mouse activity
 * anywhere in the application, and a one-shot timer turns that activity into at most one refresh
 * per 50 ms. Each refresh finds the component under the mouse, lists its parent chain, magnifies
 * the pixels around the mouse and reads the middle one's colour. Changes to the zoom slider are
 * stored in the settings and refresh at once.
 */
#include "gui/ComponentLine.h"
#include "gui/ComponentViewer.h"

namespace tarvo
{
namespace
{
constexpr int updateDelayMs = 50;
constexpr int defaultZoom = 10;

// Returns the deepest component whose screen bounds hold the point, taking the first child in
// getChildren order that holds it; only bounds are checked.
juce::Component* findIn(juce::Component& component, juce::Point<int> screenPoint)
{
    if (!component.getScreenBounds().contains(screenPoint))
        return nullptr;
    for (auto* child : component.getChildren())
        if (auto* found = findIn(*child, screenPoint))
            return found;
    return &component;
}

juce::String pointText(juce::Point<int> point)
{
    return "(" + juce::String(point.x) + ", " + juce::String(point.y) + ")";
}
} // namespace

ComponentViewer::ContentComponent::ContentComponent(juce::PropertiesFile* settingsToUse)
    : settings(settingsToUse)
{
    const juce::Font font(juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    for (auto* field : {&mouseDetails, &componentDetails, &colourDetails})
    {
        field->setReadOnly(true);
        field->setFont(font);
        addAndMakeVisible(*field);
    }
    mouseDetails.setMultiLine(true);
    componentDetails.setMultiLine(true);
    colourDetails.setMultiLine(false);
    colourDetails.setJustification(juce::Justification::centred);

    zoomSlider.setRange(1.0, 30.0, 1.0);
    addAndMakeVisible(zoomSlider);
    addAndMakeVisible(snapshot);

    const int zoom =
        settings != nullptr ? settings->getIntValue(ComponentViewer::zoomKey, defaultZoom) : defaultZoom;
    // The notification arrives after the listener below is added, so a restored zoom that changes
    // the slider's value triggers a first refresh and is written back.
    zoomSlider.setValue(zoom, juce::sendNotificationAsync);
    zoomSlider.addListener(this);
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

ComponentViewer::ContentComponent::~ContentComponent()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    zoomSlider.removeListener(this);
}

void ComponentViewer::ContentComponent::restartTimerUnlessRunning()
{
    // A running timer is left alone, so steady mouse movement still refreshes every 50 ms rather
    // than waiting for the mouse to rest.
    if (!isTimerRunning())
        startTimer(updateDelayMs);
}

void ComponentViewer::ContentComponent::mouseMove(const juce::MouseEvent&)
{
    restartTimerUnlessRunning();
}

void ComponentViewer::ContentComponent::mouseDown(const juce::MouseEvent&)
{
    restartTimerUnlessRunning();
}

void ComponentViewer::ContentComponent::mouseDrag(const juce::MouseEvent&)
{
    restartTimerUnlessRunning();
}

void ComponentViewer::ContentComponent::mouseUp(const juce::MouseEvent&)
{
    restartTimerUnlessRunning();
}

void ComponentViewer::ContentComponent::timerCallback()
{
    stopTimer();
    updateComponentInfo();
}

void ComponentViewer::ContentComponent::sliderValueChanged(juce::Slider*)
{
    if (settings != nullptr)
        settings->setValue(ComponentViewer::zoomKey, zoomSlider.getValue());
    updateComponentInfo();
}

void ComponentViewer::ContentComponent::resized()
{
    auto area = getLocalBounds();
    // Each piece takes at most what is left. At 600 by 400: details 50 high, components 140 (0.4
    // of 350), a 25-high row with a 200-wide slider and a 200-wide colour field, and a 185-high
    // snapshot.
    mouseDetails.setBounds(area.removeFromTop(std::min(50, area.getHeight())));
    componentDetails.setBounds(
        area.removeFromTop(std::min(static_cast<int>(area.getHeight() * 0.4), area.getHeight())));
    auto row = area.removeFromTop(std::min(25, area.getHeight()));
    const int width = row.getWidth();
    zoomSlider.setBounds(row.removeFromLeft(std::min(width, width / 3)));
    colourDetails.setBounds(row.removeFromLeft(std::min(width - zoomSlider.getWidth(), width / 3)));
    snapshot.setBounds(area);
}

juce::Component* ComponentViewer::ContentComponent::findComponentAt(juce::Point<int> screenPoint)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent(i);
        if (window == nullptr || !window->isVisible())
            continue;
        if (auto* found = findIn(*window, screenPoint))
            return found;
    }
    return nullptr;
}

void ComponentViewer::ContentComponent::updateComponentInfo()
{
    const auto screen = juce::Desktop::getInstance().getMousePosition();
    juce::String mouseText, colourText;
    juce::StringArray lines;

    if (auto* found = findComponentAt(screen))
    {
        const int zoom = static_cast<int>(zoomSlider.getValue());
        snapshot.zoom = zoom;
        // Example: a 200 by 185 snapshot at zoom 10 gives 20 by 18 cells. One more cell is grabbed
        // each way: 21 by 19 pixels, starting 10 left of and 9 above the mouse.
        const int cellsX = snapshot.getWidth() / zoom;
        const int cellsY = snapshot.getHeight() / zoom;

        const auto local = found->getLocalPoint(nullptr, screen);
        auto* window = found->getTopLevelComponent();
        const auto windowPoint = window->getLocalPoint(nullptr, screen);

        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(screen);
        snapshot.scale = display != nullptr ? static_cast<float>(display->scale) : 1.0f;

        const juce::Rectangle<int> grab(windowPoint.x - (cellsX + 1) / 2, windowPoint.y - (cellsY + 1) / 2,
                                        cellsX + 1, cellsY + 1);
        // The grab is taken at the display's scale and rescaled with low quality, so each physical
        // pixel becomes a solid block zoom/scale wide.
        const auto pixels = window->createComponentSnapshot(grab, false, snapshot.scale);
        snapshot.setImage(
            pixels.rescaled((cellsX + 1) * zoom, (cellsY + 1) * zoom, juce::Graphics::lowResamplingQuality));

        for (auto* component = found; component != nullptr; component = component->getParentComponent())
            lines.add(componentLine(*component));

        mouseText << "Component: " << pointText(local) << "\n"
                  << "Window:    " << pointText(windowPoint) << "\n";

        juce::Colour colour;
        // This is the same formula as Snapshot::getMarkedPixelPosition. In the example it gives
        // (100, 90), the block of grabbed cell (10, 9), which is the pixel under the mouse.
        if (snapshot.getImage().isValid() && zoom >= 1)
            colour = snapshot.getImage().getPixelAt(zoom * ((snapshot.getWidth() / zoom + 1) / 2),
                                                    zoom * ((snapshot.getHeight() / zoom + 1) / 2));
        colourText = colour.toDisplayString(true);
    }
    else
        snapshot.setImage({});

    // Over no window, only the screen position is shown and the colour and component fields are
    // emptied.
    mouseText << "Screen:    " << pointText(screen);
    mouseDetails.setText(mouseText, true);
    colourDetails.setText(colourText, true);
    componentDetails.setText(lines.joinIntoString("\n"), true);
}
} // namespace tarvo
