/*
 * Builds and tears down the viewer window. It uses the given settings file or makes its own,
 * restores the saved window state, installs a ContentComponent that reads the same settings, and
 * deletes itself when closed or when the tracked component is deleted. Every move or resize writes
 * the window state back. The teardown paths order the content, the owned settings and the settings
 * pointer so that nothing reads the settings after they are gone.
 */
#include "gui/ComponentViewer.h"

namespace tarvo
{
juce::PropertiesFile::Options ComponentViewer::defaultSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tarvo";
    options.filenameSuffix = ".xml";
    options.folderName = "Tarvo";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A one-millisecond delay gets each change written almost at once.
    options.millisecondsBeforeSaving = 1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

ComponentViewer::ComponentViewer(juce::Component* componentToTrack, juce::PropertiesFile* settingsToUse,
                                 bool alwaysOnTop)
    : juce::DocumentWindow("Component Viewer Window", juce::Colour(0xffffffff),
                           juce::DocumentWindow::allButtons, true)
{
    // External settings are never deleted by the viewer; ownedSettings stays empty in that case.
    if (settingsToUse != nullptr)
        settings = settingsToUse;
    else
    {
        ownedSettings = std::make_unique<juce::PropertiesFile>(defaultSettingsOptions());
        settings = ownedSettings.get();
    }

    if (componentToTrack != nullptr)
    {
        trackedComponent = componentToTrack;
        trackedComponent->addComponentListener(this);
    }

    // An empty stored state, as on first use, falls back to a centred 640 by 480 window.
    const auto position = settings->getValue(positionKey, {});
    if (position.isNotEmpty())
        restoreWindowStateFromString(position);
    else
        centreWithSize(640, 480);

    setVisible(true);
    setAlwaysOnTop(alwaysOnTop);
    setResizable(true, false);
    setContentOwned(new ContentComponent(settings), false);

    // The default deletes the window itself, so a viewer must be created with new.
    onClose = [this] { delete this; };
}

ComponentViewer::~ComponentViewer()
{
    if (trackedComponent != nullptr)
        trackedComponent->removeComponentListener(this);
    saveWindowPosition();
    // The content reads the settings: it goes before them.
    clearContentComponent();
    deleteOwnedSettings();
}

ComponentViewer::ContentComponent* ComponentViewer::getContent() const
{
    return dynamic_cast<ContentComponent*>(getContentComponent());
}

void ComponentViewer::deleteOwnedSettings()
{
    // settings is nulled only when it points at the owned file, so an external settings file stays
    // reachable after this.
    if (ownedSettings != nullptr && settings == ownedSettings.get())
        settings = nullptr;
    ownedSettings.reset();
}

void ComponentViewer::closeButtonPressed()
{
    if (onClose)
        onClose();
}

void ComponentViewer::componentBeingDeleted(juce::Component& component)
{
    if (&component != trackedComponent)
        return;
    component.removeComponentListener(this);
    // The settings go first, so the window's last position is not saved.
    clearContentComponent();
    deleteOwnedSettings();
    // With settings null, the destructor run by delete this skips saving and touches no external
    // file.
    settings = nullptr;
    trackedComponent = nullptr;
    delete this;
}

void ComponentViewer::moved()
{
    juce::DocumentWindow::resized();
    saveWindowPosition();
}

void ComponentViewer::resized()
{
    juce::DocumentWindow::resized();
    saveWindowPosition();
}

void ComponentViewer::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();
    setBackgroundColour(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void ComponentViewer::saveWindowPosition()
{
    if (settings == nullptr)
        return;
    settings->setValue(positionKey, getWindowStateAsString());
    settings->saveIfNeeded();
}
} // namespace tarvo
