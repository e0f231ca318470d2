// The header bar of the framework editor: program selector with add and
// delete, web site and About buttons, and the update and news notices.

#include "editor/AboutText.h"
#include "editor/BrowserLauncher.h"
#include "editor/TarvoAudioProcessorEditor.h"

#ifndef TARVO_WEBSITE_URL
#define TARVO_WEBSITE_URL "https://velquist.example"
#endif

namespace tarvo
{
namespace
{
// This is set on the tooltip window shared through SharedResourcePointer, so it applies to every
// editor holding that window.
constexpr int tooltipDelayMs = 2000;

juce::String websiteAddress()
{
    return TARVO_WEBSITE_URL;
}

juce::String websiteHost()
{
    // Only the domain part of the address goes into the web button's tooltip.
    return juce::URL(websiteAddress()).getDomain();
}
} // namespace

void TarvoAudioProcessorEditor::setUpHeader()
{
    tooltipWindow->setMillisecondsBeforeTipAppears(tooltipDelayMs);

    addAndMakeVisible(programsBox);
    addAndMakeVisible(addButton);
    addAndMakeVisible(deleteButton);
    addAndMakeVisible(helpButton);
    addAndMakeVisible(webButton);
    // The news and update buttons start hidden; only newsReady and updateReady make them visible.
    addChildComponent(newsButton);
    addChildComponent(updateButton);

    programsBox.addListener(this);
    for (auto* button : {&addButton, &deleteButton, &helpButton, &webButton, &newsButton, &updateButton})
        button->addListener(this);

    programsBox.setTooltip("Select Preset");
    addButton.setTooltip("Add Preset");
    deleteButton.setTooltip("Delete Preset");
    helpButton.setTooltip("Help >> About");
    newsButton.setTooltip("News from Velquist");
    webButton.setTooltip("Visit " + websiteHost());
    updateButton.setTooltip("Update avaliable");

    // Clearing posts an asynchronous change message, so comboBoxChanged runs later and reads the
    // selection that refreshPrograms has already set to the current program.
    refreshPrograms();
}

void TarvoAudioProcessorEditor::layOutHeader()
{
    // The selector, add and delete buttons together span from half the width minus 75 to half the
    // width plus 75, so the 150-pixel group is centred.
    programsBox.setBounds(getWidth() / 2 - 75, 30, 100, 20);
    addButton.setBounds(programsBox.getRight() + 5, programsBox.getY(), 20, 20);
    deleteButton.setBounds(addButton.getRight() + 5, programsBox.getY(), 20, 20);
    webButton.setBounds(5, 5, 20, 20);
    newsButton.setBounds(webButton.getBounds().translated(25, 0));
    // The help button is pinned 25 pixels in from the right edge, and the update button sits 25
    // pixels to its left, mirroring the news button beside the web button.
    helpButton.setBounds(getWidth() - 25, 5, 20, 20);
    updateButton.setBounds(helpButton.getBounds().translated(-25, 0));
}

void TarvoAudioProcessorEditor::refreshPrograms()
{
    programsBox.clear(juce::sendNotificationAsync);
    // Item ids are the index plus one, because a ComboBox id of 0 stands for no item.
    for (int i = 0; i < processorRef.getNumPrograms(); ++i)
        programsBox.addItem(processorRef.getProgramName(i), i + 1);
    programsBox.setSelectedItemIndex(processorRef.getCurrentProgram(), juce::dontSendNotification);
    // The first program cannot be deleted from the header, so the delete button is disabled while
    // it is current.
    deleteButton.setEnabled(processorRef.getCurrentProgram() != 0);
}

void TarvoAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &programsBox)
        return;
    const auto index = programsBox.getSelectedItemIndex();
    deleteButton.setEnabled(index != 0);
    // An emptied box (index -1) selects nothing.
    if (index >= 0)
        processorRef.setCurrentProgram(index);
}

void TarvoAudioProcessorEditor::updateReady(juce::String address)
{
    // This may run from inside the constructor, which is why the checkers are created only after
    // setUpHeader has added the button.
    updateAddress = address;
    updateButton.setVisible(true);
}

void TarvoAudioProcessorEditor::newsReady(juce::String address)
{
    newsAddress = address;
    newsButton.setVisible(true);
}

void TarvoAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    if (button == &addButton)
        addProgram();
    else if (button == &deleteButton)
        deleteSelectedProgram();
    else if (button == &helpButton)
        showAbout();
    else if (button == &webButton)
        openInBrowser(websiteAddress());
    else if (button == &updateButton)
        followUpdate();
    else if (button == &newsButton)
        followNews();
}

int TarvoAudioProcessorEditor::runDialog(juce::AlertWindow& dialog)
{
    dialog.setLookAndFeel(&lookAndFeel.get());
    const auto result = dialog.runModalLoop();
    dialog.setLookAndFeel(nullptr);
    return result;
}

void TarvoAudioProcessorEditor::addProgram()
{
    juce::AlertWindow dialog({}, "Create preset", juce::MessageBoxIconType::NoIcon, this);
    dialog.addTextEditor("name", {}, "Name:", false);
    dialog.addButton("OK", 1);
    dialog.addButton("Cancel", 0);
    // The OK button returns 1 and Cancel returns 0.
    if (runDialog(dialog) == 0)
        return;

    // Characters that are not allowed in a file name are removed, and a name that ends up empty is
    // dropped without saving.
    const auto name = juce::File::createLegalFileName(dialog.getTextEditorContents("name"));
    if (name.isEmpty())
        return;
    processorRef.saveProgram(name);
    refreshPrograms();
}

void TarvoAudioProcessorEditor::deleteSelectedProgram()
{
    // The name for the question is read from the selection at the moment the button is pressed.
    const auto name = processorRef.getProgramName(programsBox.getSelectedItemIndex());
    juce::AlertWindow dialog({}, "Delete preset '" + name + "'?", juce::MessageBoxIconType::NoIcon, this);
    dialog.addButton("Yes", 1);
    dialog.addButton("No", 0);
    if (runDialog(dialog) == 0)
        return;

    // Read again: the selection may have changed while the dialog was open.
    const auto index = programsBox.getSelectedItemIndex();
    // The first program is the built-in default and is never deleted from here.
    if (index <= 0)
        return;
    processorRef.deleteProgram(index);
    refreshPrograms();
}

void TarvoAudioProcessorEditor::showAbout()
{
    // The About text is built from the product info, the build date and extraCredits, which is
    // empty unless it has been set.
    const auto text = makeAboutText(processorRef.getProductInfo(), getBuildDate(), extraCredits);
    juce::AlertWindow dialog("---- About ----", text, juce::MessageBoxIconType::NoIcon, this);
    dialog.addButton("OK", 1);
    runDialog(dialog);
}

// A notice whose address could not be opened stays as it is, button and
// settings, so that the user can try again.
void TarvoAudioProcessorEditor::followUpdate()
{
    if (!openInBrowser(updateAddress))
        return;
    updateButton.setVisible(false);
    // The update setting is per product: its key is the product name followed by the suffix.
    // Clearing it stores an empty string rather than removing the key.
    const auto key = processorRef.getProductInfo().name + "_updateUrl";
    processorRef.changeSettings([&](juce::PropertiesFile& settings)
                                { settings.setValue(key, juce::String()); });
}

void TarvoAudioProcessorEditor::followNews()
{
    if (!openInBrowser(newsAddress))
        return;
    newsButton.setVisible(false);
    processorRef.changeSettings(
        [this](juce::PropertiesFile& settings)
        {
            settings.setValue("newsUrl", juce::String());
            // The read list is stored as one '|'-joined string. An empty setting yields an empty
            // list, and this address is appended even if it is already there.
            auto read = juce::StringArray::fromTokens(settings.getValue("readNews", {}), "|", "");
            read.add(newsAddress);
            settings.setValue("readNews", read.joinIntoString("|"));
        });
}
} // namespace tarvo
