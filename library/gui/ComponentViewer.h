#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace tarvo
{
/** A developer's inspection window. While open it follows the mouse over the
    application's windows and shows the mouse position in the coordinates of
    the component under it, of that component's window and of the screen; the
    chain of components from the one under the mouse up to its window; a
    magnified snapshot of the pixels around the mouse and the colour of the
    one in the middle. Its position and magnification are kept in a settings
    file. Message thread only. */
class ComponentViewer : public juce::DocumentWindow, public juce::ComponentListener
{
public:
    class Snapshot;
    class ContentComponent;

    static constexpr const char* positionKey = "tarvoComponentViewerPosition";
    static constexpr const char* zoomKey = "tarvoZoom";

    /** Tracks the component when given (the viewer goes with it); uses the
        settings file when given, else its own "Tarvo" properties file. */
    ComponentViewer(juce::Component* componentToTrack, juce::PropertiesFile* settingsToUse, bool alwaysOnTop);
    ~ComponentViewer() override;

    /** Called by the close button; deletes the window unless replaced. */
    std::function<void()> onClose;

    void closeButtonPressed() override;
    void componentBeingDeleted(juce::Component& component) override;
    void moved() override;
    void resized() override;
    void lookAndFeelChanged() override;

    void saveWindowPosition();

    ContentComponent* getContent() const;
    juce::PropertiesFile* getSettings() const noexcept { return settings; }

    /** The settings a viewer makes for itself when given none. */
    static juce::PropertiesFile::Options defaultSettingsOptions();

private:
    void deleteOwnedSettings();

    juce::PropertiesFile* settings = nullptr;
    std::unique_ptr<juce::PropertiesFile> ownedSettings;
    juce::Component* trackedComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComponentViewer)
};

/** The magnified pixels around the mouse, with the middle one marked. */
class ComponentViewer::Snapshot : public juce::Component
{
public:
    void setImage(const juce::Image& newImage);
    const juce::Image& getImage() const noexcept { return image; }

    int zoom = 10;
    float scale = 1.0f;

    /** Where the marked pixel's block starts in the magnified image. */
    juce::Point<int> getMarkedPixelPosition() const;

    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
};

/** The viewer's content: the three text fields, the magnification slider and
    the snapshot; it listens to the mouse everywhere in the application. */
class ComponentViewer::ContentComponent : public juce::Component,
                                          public juce::Timer,
                                          public juce::Slider::Listener
{
public:
    explicit ContentComponent(juce::PropertiesFile* settings);
    ~ContentComponent() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void timerCallback() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void resized() override;

    /** Reads the mouse position and shows what is under it. */
    void updateComponentInfo();

    /** The visible component under a screen point, searched from the front
        window backwards; nullptr over no window. */
    static juce::Component* findComponentAt(juce::Point<int> screenPoint);

    juce::TextEditor mouseDetails;
    juce::TextEditor componentDetails;
    juce::TextEditor colourDetails;
    juce::Slider zoomSlider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    Snapshot snapshot;

private:
    void restartTimerUnlessRunning();

    juce::PropertiesFile* settings; // the viewer's, not owned

    JUCE_DECLARE_NON_COPYABLE(ContentComponent)
};
} // namespace tarvo
